# Default column widths that follow the content (shared with the printed report).
cribanel_add_test(tst_columnwidth
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_columnwidth.cpp ${CMAKE_CURRENT_LIST_DIR}/vectordataset.h
  LIBS cribanel_grid TIMEOUT 60)
target_include_directories(tst_columnwidth PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
