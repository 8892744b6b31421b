# tb_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [LIBRARY] [TIMEOUT seconds])
# One GoogleTest binary registered with CTest, test by test. LIBRARY marks a test of a library
# (no processes, no device): those also run in the sanitizer build. TIMEOUT replaces the test
# command's default for each test of the binary (long runs such as the crash loop).
function(tb_add_test)
  cmake_parse_arguments(T "LIBRARY" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()  # a module whose tests are not written yet
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  set(labels integration)
  if(T_LIBRARY)
    set(labels lib)
    add_dependencies(tb_lib_tests ${T_NAME})
  endif()
  set(timeout)
  if(T_TIMEOUT)
    set(timeout TIMEOUT ${T_TIMEOUT})
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${labels} ${timeout}
    ENVIRONMENT "TB_BINARY_DIR=${PROJECT_BINARY_DIR}")
  # One ENVIRONMENT entry only: the discovery script splits lists at ';'.
  target_compile_definitions(${T_NAME} PRIVATE TB_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# tb_library(name SOURCES ... DEPS ...): a static library of the project, includes from the top.
function(tb_library)
  cmake_parse_arguments(L "" "NAME" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(NOT L_SOURCES)
    # Headers only so far: an interface library, so that dependants link already.
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${L_NAME} INTERFACE ${L_PUBLIC})
    return()
  endif()
  add_library(${L_NAME} STATIC ${L_SOURCES})
  target_include_directories(${L_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${L_NAME} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
endfunction()
