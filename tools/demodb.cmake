# make-demo-db: writes the demo database (Paradox 7 tables) and its CSV truth.
# Its Paradox writer is a library of its own: the tests write their fixtures with it.
add_library(demodb_writer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/demodb_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demodb_writer.h)
target_include_directories(demodb_writer PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(demodb_writer PUBLIC cribanel_engine Qt6::Core)
add_executable(make-demo-db ${CMAKE_CURRENT_LIST_DIR}/demodb.cpp)
target_link_libraries(make-demo-db PRIVATE demodb_writer)
