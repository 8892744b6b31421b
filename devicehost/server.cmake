# The window server and the shell (included from devicehost/CMakeLists.txt).
tb_library(NAME tb_window_server
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/window_server.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_server_requests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_server_tree.cpp
  PUBLIC tb_platform_linux)
