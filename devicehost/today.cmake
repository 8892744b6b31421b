# The Today screen (included from devicehost/CMakeLists.txt): the screen itself is devicehost's;
# each plug-in runs in todayhost, a process of its own under devicehost's supervisor.
add_executable(todayhost
  ${CMAKE_CURRENT_LIST_DIR}/today_host_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/today_item_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/today_entries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/today_drawing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_file_icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_drawing.cpp)
target_include_directories(todayhost PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(todayhost PRIVATE tb_platform_linux tb_ui tb_gfx)
target_sources(devicehost PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/today_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/today_selection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/today_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/today_entries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/today_drawing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/today_supervisor.cpp)
# devicehost starts todayhost from its own folder.
add_dependencies(devicehost todayhost)
