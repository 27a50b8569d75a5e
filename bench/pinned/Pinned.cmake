# The engine as it stood before its latest round of speed work (image/ and show/ copied here
# unchanged), kept only as the benchmarks' yardstick: scripts/bench times today's engine against
# it in one process, and each front end's benchmark runs a build of that front end on it beside
# the shipped one. Never installed, never tested: its frames are the golden table's by history.
#
#   skyvale_pinned       the copy under its own names (StartDisplay, ComposeFrame, ...), for a
#                        front end linked against it in place of skyvale_show
#   skyvale_pinned_ns    the same sources inside namespace pinned (bench/PinnedEngine.h), so that
#                        it links into one program beside today's engine
include_guard(GLOBAL)
set(pinned_root ${CMAKE_CURRENT_LIST_DIR})
set(pinned_sources image/DibImage.cpp image/SmallDisc.cpp image/WalkedDisc.cpp show/Random.cpp
                   show/Geometry.cpp show/Trig.cpp show/Stars.cpp show/Trails.cpp show/Bursts.cpp
                   show/Display.cpp)

# Its own folder comes first on the include path, so "show/Stars.h" is the copy's; the face a
# front end includes is the project's show/Display.h, which the copy's equals.
set(plain_sources ${pinned_sources})
list(TRANSFORM plain_sources PREPEND ${pinned_root}/)
add_library(skyvale_pinned STATIC EXCLUDE_FROM_ALL ${plain_sources})
target_include_directories(skyvale_pinned PRIVATE ${pinned_root})
target_link_libraries(skyvale_pinned PRIVATE skyvale_warnings)

if(NOT EMSCRIPTEN AND NOT WIN32)
  # One wrapper per source: the standard headers first, outside the namespace, then the source
  # inside it (its own includes of the standard headers then add nothing).
  set(wrapped_sources)
  foreach(source ${pinned_sources})
    string(REPLACE "/" "_" name ${source})
    set(wrapper ${CMAKE_BINARY_DIR}/pinned_ns/${name})
    file(CONFIGURE OUTPUT ${wrapper} CONTENT
         "#include \"bench/PinnedEngine.h\"\nnamespace pinned {\n#include \"${source}\"\n}\n")
    list(APPEND wrapped_sources ${wrapper})
  endforeach()
  add_library(skyvale_pinned_ns STATIC EXCLUDE_FROM_ALL ${wrapped_sources})
  target_include_directories(skyvale_pinned_ns PRIVATE ${pinned_root} ${PROJECT_SOURCE_DIR})
  target_link_libraries(skyvale_pinned_ns PRIVATE skyvale_warnings)
endif()
