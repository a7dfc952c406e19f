# Copy, export and the save dialog.
cribanel_add_test(export_writers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_writers_test.cpp ${CMAKE_CURRENT_LIST_DIR}/export_fixture.h
  LIBS cribanel_export
  TIMEOUT 240)
target_include_directories(export_writers_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

cribanel_add_test(export_ui_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_ui_test.cpp ${CMAKE_CURRENT_LIST_DIR}/export_fixture.h
  LIBS cribanel_output
  TIMEOUT 120)
target_include_directories(export_ui_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests)
