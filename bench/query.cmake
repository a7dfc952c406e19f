# bench-query: the student query of every campus on a large demo database,
# cold and warm, against the sqlite3 program on the same tables.
add_executable(bench-query ${CMAKE_CURRENT_LIST_DIR}/query.cpp)
target_include_directories(bench-query PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(bench-query PRIVATE cribanel_filter cribanel_engine Qt6::Core)
target_compile_definitions(bench-query PRIVATE CRIBANEL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
                                               CRIBANEL_BENCH_DATA_DIR="${CMAKE_BINARY_DIR}/bench-data")
add_dependencies(bench-query make-demo-db)
