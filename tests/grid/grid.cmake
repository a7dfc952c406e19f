# Grid: filter conditions, display text, index arrays, the data-set model and the grid widget.
cribanel_add_test(tst_gridfilter
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_gridfilter.cpp ${CMAKE_CURRENT_LIST_DIR}/vectordataset.h
  LIBS cribanel_grid TIMEOUT 60)
target_include_directories(tst_gridfilter PRIVATE ${CMAKE_SOURCE_DIR}/tests)

cribanel_add_test(tst_datagrid
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_datagrid.cpp ${CMAKE_CURRENT_LIST_DIR}/vectordataset.h
  LIBS cribanel_grid TIMEOUT 120)
target_include_directories(tst_datagrid PRIVATE ${CMAKE_SOURCE_DIR}/tests)
