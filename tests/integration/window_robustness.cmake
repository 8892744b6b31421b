# The window system against programs that misbehave or belong to another user: devicehost, the
# service's stand-in and window_peer in their misbehaving modes.
tb_add_test(NAME window_robustness_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_robustness_test.cpp
  LIBS tb_platform_linux)
target_compile_definitions(window_robustness_test PRIVATE
  TB_DEVICEHOST="$<TARGET_FILE:devicehost>"
  TB_DEVICECTL="$<TARGET_FILE:devicectl>"
  TB_WINDOW_PEER="$<TARGET_FILE:window_peer>")
add_dependencies(window_robustness_test devicehost devicectl window_peer)
