# bench-grid: a grid over 1,000,000 rows x 20 columns (offscreen): bind and show,
# filter, sort, select; median times and peak memory. Run: build/bin/bench-grid [rows]
add_executable(bench-grid ${CMAKE_CURRENT_LIST_DIR}/grid_bench.cpp)
target_link_libraries(bench-grid PRIVATE cribanel_grid)
