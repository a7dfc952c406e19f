# Printing: the print-options dialog, the report link, the report renderer and its preview.
cribanel_add_test(test_print
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/printtest.cpp
  LIBS cribanel_output
  TIMEOUT 180)
target_include_directories(test_print PRIVATE ${CMAKE_SOURCE_DIR}/tests)
