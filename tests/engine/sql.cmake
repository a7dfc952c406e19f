# Local SQL engine: dialect rules, queries over Paradox tables, conformance on the demo database.
cribanel_add_test(tst_sql_dialect
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sql_dialect.cpp
  LIBS cribanel_engine SQLite::SQLite3)
cribanel_add_test(tst_sql_conformance
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sql_conformance.cpp
  LIBS cribanel_engine)
if(TARGET make-demo-db)
  add_dependencies(tst_sql_conformance make-demo-db)
endif()
cribanel_add_test(tst_sql_query
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sql_query.cpp
  LIBS cribanel_engine)
if(TARGET make-demo-db)
  add_dependencies(tst_sql_query make-demo-db)
endif()
target_include_directories(tst_sql_conformance PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# Tables held in memory: equality against SQLite's own tables, fields read,
# outer joins the WHERE clause undoes, errors of tables read at once.
cribanel_add_test(tst_sql_memtables
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/memtables.cpp
  LIBS cribanel_engine demodb_writer SQLite::SQLite3)
