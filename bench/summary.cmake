# bench-summary: "Resumir" over 1,000,000 student rows against a plain
# std::unordered_map loop and a pandas script; the in-memory table's appends
# and locate-and-edit against std::unordered_map.
add_executable(bench-summary ${CMAKE_CURRENT_LIST_DIR}/summary_bench.cpp)
target_link_libraries(bench-summary PRIVATE cribanel_summary cribanel_engine Qt6::Core)
target_compile_definitions(bench-summary PRIVATE CRIBANEL_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}")
