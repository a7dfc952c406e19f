# Main window, About box, start-up (engineer "app").
cribanel_add_test(test_app_mainwindow
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mainwindow.cpp
  LIBS cribanel_app
  TIMEOUT 120)
target_include_directories(test_app_mainwindow PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
if(TARGET make-demo-db)
  add_dependencies(test_app_mainwindow make-demo-db)
endif()

# The windows started offscreen on a generated database, "filtrar" pressed,
# the rows checked against the generator's CSV files.
cribanel_add_test(test_app_endtoend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_endtoend.cpp
  LIBS cribanel_app
  TIMEOUT 180)
target_include_directories(test_app_endtoend PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
if(TARGET make-demo-db)
  add_dependencies(test_app_endtoend make-demo-db)
endif()

# Engine work on the worker seen from the windows: status line, commands,
# cancelling a query and an export, closing during a run.
cribanel_add_test(test_app_trabajo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_trabajo.cpp
  LIBS cribanel_app
  TIMEOUT 180)
target_include_directories(test_app_trabajo PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
if(TARGET make-demo-db)
  add_dependencies(test_app_trabajo make-demo-db)
endif()

# Spanish dialogs, titles, calendar and printed date on a machine of another locale.
cribanel_add_test(test_app_idioma
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_idioma.cpp
  LIBS cribanel_app
  TIMEOUT 60)
target_include_directories(test_app_idioma PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
