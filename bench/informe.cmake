# bench-informe: the whole report (query, "Resumir", report workbook) against
# the query, "Resumir" and the XLSX export of the student grid, on a 20-campus,
# 300,000-enrolment demo database made under the build folder when missing.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/informe_bench.cpp AND TARGET make-demo-db)
  add_executable(bench-informe ${CMAKE_CURRENT_LIST_DIR}/informe_bench.cpp)
  target_link_libraries(bench-informe PRIVATE cribanel_informe)
  target_compile_definitions(bench-informe PRIVATE
    CRIBANEL_BENCH_DEMO_DIR="${CMAKE_BINARY_DIR}/demo-informe"
    CRIBANEL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  add_dependencies(bench-informe make-demo-db)
endif()
