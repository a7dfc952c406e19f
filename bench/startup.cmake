# bench-startup: start-up to a usable main window with the campus catalogue
# loaded, on the default demo database (6 campuses), offscreen; median of
# several fresh processes.
add_executable(bench-startup ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
target_link_libraries(bench-startup PRIVATE cribanel_app)
if(TARGET make-demo-db)
  add_dependencies(bench-startup make-demo-db)
endif()
# startup-shots: pictures of the main and filter windows after a filter run.
add_executable(startup-shots ${CMAKE_CURRENT_LIST_DIR}/startup_shots.cpp)
target_link_libraries(startup-shots PRIVATE cribanel_app)
