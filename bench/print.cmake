# bench-print: pagination and PDF rendering of a large grid report.
add_executable(bench-print ${CMAKE_CURRENT_LIST_DIR}/printbench.cpp)
target_link_libraries(bench-print PRIVATE cribanel_output)
# print-sample: renders sample reports (summary-like grids) to PDF for a visual check.
add_executable(print-sample ${CMAKE_CURRENT_LIST_DIR}/printsample.cpp)
target_link_libraries(print-sample PRIVATE cribanel_output)
# print-demo: the program on a demo database, its summary tabs printed to PDF.
if(TARGET cribanel_app)
  add_executable(print-demo ${CMAKE_CURRENT_LIST_DIR}/printdemo.cpp)
  target_link_libraries(print-demo PRIVATE cribanel_app)
  target_include_directories(print-demo PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
