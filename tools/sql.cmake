# cribanel-sql: runs one Local SQL query through the engine and prints CSV/TSV.
add_executable(cribanel-sql ${CMAKE_CURRENT_LIST_DIR}/cribanel-sql.cpp)
target_include_directories(cribanel-sql PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(cribanel-sql PRIVATE cribanel_engine Qt6::Core)
