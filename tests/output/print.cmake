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
target_include_directories(test_print_demo PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
if(TARGET make-demo-db)
  add_dependencies(test_print_demo make-demo-db)
endif()

# Printing through a real CUPS queue (a private cupsd with a cups-pdf queue);
# skipped where no such cupsd can run.
cribanel_add_test(test_print_queue
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/printqueue_test.cpp
  LIBS cribanel_app
  TIMEOUT 300
  RUN_WITH ${CMAKE_CURRENT_LIST_DIR}/cups_queue.sh)
target_include_directories(test_print_queue PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
if(TARGET make-demo-db)
  add_dependencies(test_print_queue make-demo-db)
endif()
