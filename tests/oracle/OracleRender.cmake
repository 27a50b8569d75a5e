# The renderer itself with its every frame drawn by the oracle: the benchmarks time the whole
# process against skyvale-render's on the same command line, and a failed golden row of the
# render tests is compared with its picture. tools/Render.cpp is compiled unchanged; only its
# call of the display's tick is routed to the oracle's (see OracleTick.cpp).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/Baseline.cmake)
add_executable(skyvale-render-oracle ${PROJECT_SOURCE_DIR}/tools/Render.cpp
                                     ${PROJECT_SOURCE_DIR}/tools/OutputFile.cpp
                                     ${PROJECT_SOURCE_DIR}/tools/PictureFiles.cpp
                                     ${PROJECT_SOURCE_DIR}/tools/PngFile.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/OracleTick.cpp)
set_source_files_properties(${PROJECT_SOURCE_DIR}/tools/Render.cpp TARGET_DIRECTORY
                            skyvale-render-oracle PROPERTIES COMPILE_DEFINITIONS
                            "ComposeFrame=OracleComposeFrame")
target_link_libraries(skyvale-render-oracle PRIVATE skyvale_baseline skyvale_render_args
                                                    skyvale_show skyvale_stb_png skyvale_warnings)
