# The first drawing path of the display, shared by the benchmarks and the differential tests.
include_guard(GLOBAL)
add_library(skyvale_baseline STATIC ${CMAKE_CURRENT_LIST_DIR}/Baseline.cpp)
target_link_libraries(skyvale_baseline PUBLIC skyvale_show PRIVATE skyvale_warnings)
