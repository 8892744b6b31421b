# The traffic driver as a process of a device: scenario and live reports through devicehost.
tb_add_test(NAME netlog_integration_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/netlog_processes_test.cpp
  LIBS tb_netlog tb_platform_linux)
target_compile_definitions(netlog_integration_test PRIVATE
  TB_DEVICEHOST="$<TARGET_FILE:devicehost>"
  TB_NETLOGD="$<TARGET_FILE:netlogd>")
add_dependencies(netlog_integration_test devicehost netlogd)
