# The window system across real processes: devicehost, a service and a requester.
add_executable(window_peer ${CMAKE_CURRENT_LIST_DIR}/window_peer_main.cpp)
target_include_directories(window_peer PRIVATE ${PROJECT_SOURCE_DIR})
# The platform's view of the window tree finds the service window, as every program does.
target_link_libraries(window_peer PRIVATE tb_common tb_platform_linux)

tb_add_test(NAME window_integration_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_processes_test.cpp
  LIBS tb_platform_linux)
target_compile_definitions(window_integration_test PRIVATE
  TB_DEVICEHOST="$<TARGET_FILE:devicehost>"
  TB_DEVICECTL="$<TARGET_FILE:devicectl>"
  TB_WINDOW_PEER="$<TARGET_FILE:window_peer>")
add_dependencies(window_integration_test devicehost devicectl window_peer)
