# bench-export: each export format over 1,000,000 rows x 20 columns (65,535 for
# XLS), time and peak memory, against sqlite3 -csv and plain libxlsxwriter.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp)
  add_executable(bench-export ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp)
  target_link_libraries(bench-export PRIVATE cribanel_export SQLite::SQLite3 PkgConfig::XLSXWRITER)
endif()
