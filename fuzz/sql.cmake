# Local SQL front end fuzz target (parser and translator, checked against SQLite).
if(CRIBANEL_FUZZ)
  add_executable(fuzz-sql ${CMAKE_CURRENT_LIST_DIR}/sql_fuzz.cpp
                 ${CMAKE_SOURCE_DIR}/src/engine/localsql.cpp ${CMAKE_SOURCE_DIR}/src/engine/sqllexer.cpp
                 ${CMAKE_SOURCE_DIR}/src/engine/sqlparser.cpp ${CMAKE_SOURCE_DIR}/src/engine/sqlresolve.cpp
                 ${CMAKE_SOURCE_DIR}/src/engine/sqltranslate.cpp ${CMAKE_SOURCE_DIR}/src/engine/sqlexec.cpp
                 ${CMAKE_SOURCE_DIR}/src/engine/resultset.cpp ${CMAKE_SOURCE_DIR}/src/engine/types.cpp
                 ${CMAKE_SOURCE_DIR}/src/engine/memorybudget.cpp)
  target_include_directories(fuzz-sql PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(fuzz-sql PRIVATE CRIBANEL_LIBFUZZER)
  target_compile_options(fuzz-sql PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(fuzz-sql PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz-sql PRIVATE Qt6::Core SQLite::SQLite3)
else()
  # Replays fuzz/corpus/sql (saved inputs and crash reproducers).
  cribanel_add_test(fuzz-sql-replay
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sql_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp
    LIBS cribanel_engine SQLite::SQLite3
    TIMEOUT 120)
  target_compile_definitions(fuzz-sql-replay PRIVATE CRIBANEL_FUZZ_CORPUS="${CMAKE_CURRENT_LIST_DIR}/corpus/sql")
endif()
