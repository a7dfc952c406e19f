# Printing: the print-options dialog, the report link, the report renderer and its preview.
cribanel_add_test(test_print
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/printtest.cpp
  LIBS cribanel_output
  TIMEOUT 180)
target_include_directories(test_print PRIVATE ${CMAKE_SOURCE_DIR}/tests)

# The four grids of a demo run printed through the main window's print command.
cribanel_add_test(test_print_demo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/printdemo_test.cpp
  LIBS cribanel_app
  TIMEOUT 300)

# Printing through a real CUPS queue (a private cupsd with a cups-pdf queue);
# skipped where no such cupsd can run.
cribanel_add_test(test_print_queue
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/printqueue_test.cpp
  LIBS cribanel_app
  TIMEOUT 300
  RUN_WITH ${CMAKE_CURRENT_LIST_DIR}/cups_queue.sh)

# Both run the program on a demo database.
foreach(_t test_print_demo test_print_queue)
  target_include_directories(${_t} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  if(TARGET make-demo-db)
    add_dependencies(${_t} make-demo-db)
  endif()
endforeach()
