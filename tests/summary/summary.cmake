# In-memory tables, the summary tables, the age-and-schooling matrix and the run.
cribanel_add_test(tst_memtable
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_memtable.cpp
  LIBS cribanel_summary
  TIMEOUT 60)
cribanel_add_test(tst_resumir
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_resumir.cpp ${CMAKE_CURRENT_LIST_DIR}/filasalumnos.h
  LIBS cribanel_summary
  TIMEOUT 60)
target_include_directories(tst_resumir PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests)
