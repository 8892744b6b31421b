# The taskbar icon's picture, also drawn by the gallery and the drawing benchmarks.
tb_library(NAME tb_service_drawing
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/icon_drawing.cpp ${CMAKE_CURRENT_LIST_DIR}/popup_drawing.cpp
  PUBLIC tb_common tb_gfx tb_resources_service)

# The Tallyvigil program: the service window and the small plain classes around the accounting
# (traffic sources, soft reset, bubbles), and the program itself.
tb_library(NAME tb_service_program
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/battery_readout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/notify_icon_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell_notifier.cpp
    ${CMAKE_CURRENT_LIST_DIR}/soft_reset.cpp
    ${CMAKE_CURRENT_LIST_DIR}/statistics_popup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/traffic_sources.cpp
    ${CMAKE_CURRENT_LIST_DIR}/running_service.cpp
  PUBLIC tb_service_core tb_service_drawing tb_devicesupport tb_common tb_platform_core)

add_executable(Tallyvigil ${CMAKE_CURRENT_LIST_DIR}/tallyvigil_main.cpp)
target_link_libraries(Tallyvigil PRIVATE tb_service_program tb_platform_linux)
# Resident all day; it loads a C++ library (ICU's locale module) only when it first formats.
tb_resident_program(Tallyvigil STATIC_CXX)
