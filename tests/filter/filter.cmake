# Tests of the filter window, velt.ini and the query generator.
cribanel_add_test(filter_generador
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_generador.cpp
  LIBS cribanel_filter TIMEOUT 60)
cribanel_add_test(filter_configuracion
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_configuracion.cpp
  LIBS cribanel_filter TIMEOUT 60)
cribanel_add_test(filter_ventana
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_ventana.cpp
  LIBS cribanel_filter TIMEOUT 120)
target_include_directories(filter_ventana PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(filter_ventana make-demo-db)  # the window tests generate a small demo database

# The demo database is dated up to the day it is made: the start-up period finds rows.
cribanel_add_test(filter_demofechas
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_demofechas.cpp
  LIBS cribanel_filter TIMEOUT 120)
add_dependencies(filter_demofechas make-demo-db)
