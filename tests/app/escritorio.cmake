# The windows under a real window manager: openbox on a virtual display,
# started by con-openbox.sh (skipped where Xvfb, openbox or xprop is missing).
cribanel_add_test(test_app_escritorio
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_escritorio.cpp
  LIBS cribanel_app
  TIMEOUT 120
  RUN_WITH ${CMAKE_CURRENT_LIST_DIR}/con-openbox.sh)
target_include_directories(test_app_escritorio PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
