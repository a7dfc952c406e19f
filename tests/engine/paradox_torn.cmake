# Tables rewritten in place while they are read: a writer process (Linux only)
# and the reader, the retries and the message.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(paradox-rewriter ${CMAKE_CURRENT_LIST_DIR}/paradox_rewriter.cpp)
  target_link_libraries(paradox-rewriter PRIVATE Qt6::Core)
  cribanel_add_test(paradox-torn-test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/paradox_torn.cpp
    LIBS cribanel_engine demodb_writer
    TIMEOUT 240)
  add_dependencies(paradox-torn-test paradox-rewriter)
endif()
