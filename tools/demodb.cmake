# make-demo-db: writes the demo database (Paradox 7 tables) and its CSV truth.
add_executable(make-demo-db
  ${CMAKE_CURRENT_LIST_DIR}/demodb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demodb_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demodb_writer.h)
target_include_directories(make-demo-db PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(make-demo-db PRIVATE cribanel_engine Qt6::Core)
