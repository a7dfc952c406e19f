# The engine against hostile files and queries: special files, shared and
# huge blobs, memory and temporary storage (Linux: pipes and devices).
if(UNIX)
  cribanel_add_test(tst_engine_limits
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_limits.cpp
    LIBS cribanel_engine demodb_writer SQLite::SQLite3)
endif()
