# bench-scale: "filtrar" of one year over every campus, "Resumir" and the
# student grid shown, on a 50-campus demo database of 10 million enrolments
# (made under the build directory when missing); per step wall and processor
# time, rows and peak memory, and the memory of the tables loaded. Linux only.
if(TARGET cribanel_app)
  add_executable(bench-scale ${CMAKE_CURRENT_LIST_DIR}/scale.cpp)
  target_include_directories(bench-scale PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  target_link_libraries(bench-scale PRIVATE cribanel_app SQLite::SQLite3)
  target_compile_definitions(bench-scale PRIVATE
    CRIBANEL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    CRIBANEL_BUILD_DIR="${CMAKE_BINARY_DIR}")
  if(TARGET make-demo-db)
    add_dependencies(bench-scale make-demo-db)
  endif()
endif()
