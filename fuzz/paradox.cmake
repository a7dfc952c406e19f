# Paradox reader fuzz target.
if(CRIBANEL_FUZZ)
  # The reader compiled with coverage instrumentation and sanitizers, for libFuzzer.
  file(GLOB _px_fuzz_src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/engine/paradox*.cpp)
  add_executable(fuzz-paradox ${CMAKE_CURRENT_LIST_DIR}/paradox_fuzz.cpp ${_px_fuzz_src}
                 ${CMAKE_SOURCE_DIR}/src/engine/types.cpp)
  target_include_directories(fuzz-paradox PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(fuzz-paradox PRIVATE CRIBANEL_LIBFUZZER)
  target_compile_options(fuzz-paradox PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(fuzz-paradox PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz-paradox PRIVATE Qt6::Core)
else()
  # Replays fuzz/corpus/paradox (saved inputs and crash reproducers).
  cribanel_add_test(fuzz-paradox-replay
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/paradox_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp
    LIBS cribanel_engine
    TIMEOUT 120)
  target_compile_definitions(fuzz-paradox-replay PRIVATE CRIBANEL_FUZZ_CORPUS="${CMAKE_CURRENT_LIST_DIR}/corpus/paradox")
endif()
