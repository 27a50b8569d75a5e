# The test oracle: the first, straightforward drawing path of the display. The differential
# tests hold the fast paths to it, and the benchmarks measure them against it.
include_guard(GLOBAL)
add_library(skyvale_baseline STATIC ${CMAKE_CURRENT_LIST_DIR}/Baseline.cpp)
target_link_libraries(skyvale_baseline PUBLIC skyvale_show PRIVATE skyvale_warnings)
