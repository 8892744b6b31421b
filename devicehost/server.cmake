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
  ${CMAKE_CURRENT_LIST_DIR}/screen_window_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_programs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_staging.cpp)
target_include_directories(devicehost PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(devicehost PRIVATE tb_window_server tb_platform_linux tb_gfx ${CMAKE_DL_LIBS})
# Resident all day, and at rest it loads no C++ library (the HTML engine comes with a bubble, the
# real window's module with --window).
tb_resident_program(devicehost STATIC_CXX)

# The real window of --window, loaded only then (screen_window_module.h).
add_library(tb_screen_window MODULE
  ${CMAKE_CURRENT_LIST_DIR}/screen_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_window_x11.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_window_module.cpp)
set_target_properties(tb_screen_window PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_include_directories(tb_screen_window PRIVATE ${PROJECT_SOURCE_DIR})
find_package(X11 REQUIRED)  # the real window's X error watch (screen_window_x11.cpp)
target_link_libraries(tb_screen_window PRIVATE tb_platform_linux PkgConfig::TB_SDL2 X11::X11)
target_link_options(tb_screen_window PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL
  -Wl,-Bsymbolic)
target_compile_definitions(devicehost PRIVATE
  TB_SCREEN_WINDOW_MODULE="$<TARGET_FILE:tb_screen_window>")
add_dependencies(devicehost tb_screen_window)
# The stand-in programs are put into every device devicehost opens.
target_link_libraries(devicehost PRIVATE tb_standins)

# devicectl's window, screen and input commands (devicectl_window.cpp) need these.
target_link_libraries(devicectl PRIVATE tb_gfx)
target_link_libraries(devicehost PRIVATE tb_ui)  # the bubbles draw their HTML with the HTML view
