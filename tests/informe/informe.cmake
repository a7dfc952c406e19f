# Chart numbers, the charts window, the report workbook and PDF, cribanel-informe.
cribanel_add_test(tst_graficas
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_graficas.cpp ${CMAKE_CURRENT_LIST_DIR}/demoinforme.h
  LIBS cribanel_informe
  TIMEOUT 180)
target_include_directories(tst_graficas PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests)
if(TARGET make-demo-db)
  add_dependencies(tst_graficas make-demo-db)
endif()
cribanel_add_test(tst_argumentos SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_argumentos.cpp LIBS cribanel_informe)
cribanel_add_test(tst_libroinforme
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_libroinforme.cpp ${CMAKE_CURRENT_LIST_DIR}/demoinforme.h
  LIBS cribanel_app
  TIMEOUT 300)
target_include_directories(tst_libroinforme PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
add_dependencies(tst_libroinforme cribanel-informe)
if(TARGET make-demo-db)
  add_dependencies(tst_libroinforme make-demo-db)
endif()
