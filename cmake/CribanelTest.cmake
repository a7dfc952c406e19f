# cribanel_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [TIMEOUT s] [WRAPPER script])
# Builds one Qt Test executable and registers it with ctest, headless, or run
# by WRAPPER (which may exit 77 for "skipped").
function(cribanel_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;WRAPPER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    CRIBANEL_CORPUS_DIR="${CRIBANEL_CORPUS_DIR}"
    CRIBANEL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    CRIBANEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(T_WRAPPER)
    add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()
