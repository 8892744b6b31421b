# The window server and the shell (included from devicehost/CMakeLists.txt).
tb_library(NAME tb_window_server
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/window_server.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_server_requests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_server_tree.cpp
  PUBLIC tb_platform_linux)

pkg_check_modules(TB_SDL2 REQUIRED IMPORTED_TARGET sdl2)
add_executable(devicehost
  ${CMAKE_CURRENT_LIST_DIR}/devicehost_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_drawing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_bubbles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_window_x11.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_programs.cpp)
target_include_directories(devicehost PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(devicehost PRIVATE tb_window_server tb_platform_linux tb_gfx PkgConfig::TB_SDL2)
find_package(X11 REQUIRED)  # the real window's X error watch (screen_window_x11.cpp)
target_link_libraries(devicehost PRIVATE X11::X11)
# The stand-in programs are put into every device devicehost opens.
target_link_libraries(devicehost PRIVATE tb_standins)

# devicectl's window, screen and input commands (devicectl_window.cpp) need these.
target_link_libraries(devicectl PRIVATE tb_gfx)
target_link_libraries(devicehost PRIVATE tb_ui)  # the bubbles draw their HTML with the HTML view
