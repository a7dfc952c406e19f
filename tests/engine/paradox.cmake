# Paradox reader and demo-database generator.
cribanel_add_test(paradox-test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/paradox_test.cpp
  LIBS cribanel_engine demodb_writer
  TIMEOUT 240)
add_dependencies(paradox-test make-demo-db)
if(TARGET PkgConfig::PXLIB)
  target_link_libraries(paradox-test PRIVATE PkgConfig::PXLIB)
  target_compile_definitions(paradox-test PRIVATE CRIBANEL_HAVE_PXLIB)
endif()
