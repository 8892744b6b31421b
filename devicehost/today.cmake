# The Today screen's item host (included from devicehost/CMakeLists.txt): todayhost, the process
# that loads the Today plug-ins, and the supervisor devicehost runs it under.
add_executable(todayhost
  ${CMAKE_CURRENT_LIST_DIR}/today_host_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/today_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/today_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_file_icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_drawing.cpp)
target_include_directories(todayhost PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(todayhost PRIVATE tb_platform_linux tb_ui tb_gfx)
target_sources(devicehost PRIVATE ${CMAKE_CURRENT_LIST_DIR}/today_supervisor.cpp)
# devicehost starts todayhost from its own folder.
add_dependencies(devicehost todayhost)
