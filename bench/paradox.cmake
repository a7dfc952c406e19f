# bench-paradox: our Paradox reader against pxlib on a 1,000,000-row, 20-field table.
add_executable(bench-paradox ${CMAKE_CURRENT_LIST_DIR}/paradox_bench.cpp)
target_link_libraries(bench-paradox PRIVATE cribanel_engine Qt6::Core)
target_compile_definitions(bench-paradox PRIVATE CRIBANEL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
add_dependencies(bench-paradox make-demo-db)
if(TARGET PkgConfig::PXLIB)
  target_link_libraries(bench-paradox PRIVATE PkgConfig::PXLIB)
  target_compile_definitions(bench-paradox PRIVATE CRIBANEL_HAVE_PXLIB)
endif()
