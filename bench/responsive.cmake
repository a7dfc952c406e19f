# bench-responsive: how long the main window goes without handling events
# during "filtrar" and an XLSX export on a 20-campus, 300,000-enrolment demo
# database (made under the build directory when missing), the time to the
# result against the synchronous path, and how fast "Cancelar" stops a run.
if(TARGET cribanel_app)
  add_executable(bench-responsive ${CMAKE_CURRENT_LIST_DIR}/responsive.cpp)
  target_link_libraries(bench-responsive PRIVATE cribanel_app)
  target_compile_definitions(bench-responsive PRIVATE
    CRIBANEL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    CRIBANEL_BUILD_DIR="${CMAKE_BINARY_DIR}")
  if(TARGET make-demo-db)
    add_dependencies(bench-responsive make-demo-db)
  endif()
endif()
