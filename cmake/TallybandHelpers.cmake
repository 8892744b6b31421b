# tb_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [LIBRARY] [LONG] [TIMEOUT seconds])
# One GoogleTest binary registered with CTest, test by test. LIBRARY marks a test of a library
# (no processes, no device): those also run in the sanitizer build. LONG marks a run of minutes
# that mostly waits (the crash loop): label `long`, which scripts/test starts beside the build.
# TIMEOUT replaces the test command's default for each test of the binary. In the sanitizer and
# fuzz build a binary is one CTest test: a process started under AddressSanitizer costs a tenth
# of a second of mapping its shadow memory, more than most library tests take.
#
# The tests' own code is compiled for a quick build, with line tables for the failure's stack:
# it is neither shipped nor measured, and the code under test keeps the build's optimisation.
# Compiling it as the programs are (-O2) took twice as long.
function(tb_add_test)
  cmake_parse_arguments(T "LIBRARY;LONG" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()  # a module whose tests are not written yet
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
  tb_test_compile_options(${T_NAME})
  target_precompile_headers(${T_NAME} REUSE_FROM tb_test_headers)
  set(labels integration)
  if(T_LIBRARY)
    set(labels lib)
    add_dependencies(tb_lib_tests ${T_NAME})
  elseif(T_LONG)
    set(labels long)
  endif()
  if(TB_FUZZ)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES LABELS ${labels}
      ENVIRONMENT "TB_BINARY_DIR=${PROJECT_BINARY_DIR}")
    return()
  endif()
  set(timeout)
  if(T_TIMEOUT)
    set(timeout TIMEOUT ${T_TIMEOUT})
  endif()
  # The list of a binary's tests is written when it is linked, so a run of CTest only reads it:
  # two runs at once (scripts/test starts the crash loop beside the suite) would otherwise both
  # write it and one could read the other's half-written list.
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${labels} ${timeout}
    ENVIRONMENT "TB_BINARY_DIR=${PROJECT_BINARY_DIR}")
  # One ENVIRONMENT entry only: the discovery script splits lists at ';'.
endfunction()

# How a test binary's own sources are compiled: the same for every test, so that all of them use
# one precompiled header (tb_test_headers: GoogleTest and the standard headers the tests use, a
# second of each test file's compile time parsed once).
function(tb_test_compile_options target)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE TB_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(TB_FUZZ)
    # Under the sanitizers the tests' own code needs no coverage, and -O0 halves its compile
    # time there; the libraries under test keep theirs.
    target_compile_options(${target} PRIVATE -O0 -g1 -fno-sanitize=fuzzer-no-link)
  else()
    target_compile_options(${target} PRIVATE -Og -g1)
  endif()
endfunction()

# The program that holds the tests' precompiled header (an empty test binary, never run: a
# precompiled header is only reused by targets of the same kind, and tests are programs).
function(tb_test_headers)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/tb_test_headers.cpp)
  file(WRITE ${source} "")
  add_executable(tb_test_headers ${source})
  tb_test_compile_options(tb_test_headers)
  target_precompile_headers(tb_test_headers PRIVATE
    <gtest/gtest.h>
    <algorithm> <chrono> <cstdio> <cstring> <filesystem> <fstream> <functional> <map> <memory>
    <optional> <sstream> <string> <thread> <vector>)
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

# How the device's resident programs are linked (Tallyvigil, netlogd, devicehost, and Tallyband
# for its command line; docs/architecture.md says why todayhost is not): what a program that runs
# all day keeps resident is mostly code, its own and that of the libraries it maps, each counted
# in every process that maps it. So a resident program
#   - takes SQLite and the zone reader (CCTZ) from their static archives, only the parts it calls
#     (tb_static_or_shared below; every other program, and the libraries the device loads, keep
#     the shared ones, so no process holds two SQLites);
#   - drops unreferenced sections (--gc-sections) and libraries it names but never calls;
#   - is linked by lld, which puts the functions listed in cmake/order/TARGET.txt (those the
#     program runs, from its start through a rest; scripts/resident-order remakes the lists)
#     first and together, and the stubs of calls into libraries (.plt) before them
#     (cmake/resident-text.ld): the kernel maps code in windows around each page that runs (64 KB,
#     or the page cache's whole block), so a function that runs amid code that never does keeps
#     that code resident too;
#   - STATIC_CXX: takes libstdc++ and libgcc from their archives too. For a program that loads
#     no C++ library at rest: one that does (ICU, a plug-in) maps libstdc++.so anyway;
#   - STATIC: links everything statically, libc too (no dynamic loader, no libc.so, no libm.so),
#     its relative relocations packed (RELR: a bitmap in place of 24 bytes each, which the
#     program applies to itself at its start: 125 KB of netlogd that stayed resident). For a
#     program that never loads a library. (A dynamic program's loader takes RELR only with a
#     version mark that lld 14 does not write.)
# The sanitizer and fuzz builds link as usual (their runtimes need the shared libraries).
#
#   tb_resident_program(TARGET [STATIC_CXX | STATIC])
function(tb_resident_program target)
  cmake_parse_arguments(R "STATIC_CXX;STATIC" "" "" ${ARGN})
  if(TB_SANITIZE OR TB_FUZZ)
    return()
  endif()
  find_program(TB_LLD ld.lld)
  if(NOT TB_LLD)
    message(FATAL_ERROR "the resident programs are linked with lld (Debian package lld; "
                        "scripts/setup installs it)")
  endif()
  set_property(TARGET ${target} PROPERTY TB_RESIDENT ON)
  target_link_options(${target} PRIVATE -fuse-ld=lld -Wl,--gc-sections -Wl,--as-needed -Wl,-O1
                                        -Wl,-T,${PROJECT_SOURCE_DIR}/cmake/resident-text.ld)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
               ${PROJECT_SOURCE_DIR}/cmake/resident-text.ld)
  set(order ${PROJECT_SOURCE_DIR}/cmake/order/${target}.txt)
  if(EXISTS ${order})
    # Listed functions this build does not have (renamed, gone) are passed over quietly.
    target_link_options(${target} PRIVATE -Wl,--symbol-ordering-file=${order}
                                          -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
  endif()
  if(R_STATIC)
    target_link_options(${target} PRIVATE -static-pie -Wl,--pack-dyn-relocs=relr)
  elseif(R_STATIC_CXX)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# tb_static_or_shared(NAME name SHARED lib... STATIC lib...): an interface library that links
# STATIC into programs made with tb_resident_program and SHARED into everything else.
function(tb_static_or_shared)
  cmake_parse_arguments(S "" "NAME" "SHARED;STATIC" ${ARGN})
  set(resident "$<BOOL:$<TARGET_PROPERTY:TB_RESIDENT>>")
  add_library(${S_NAME} INTERFACE)
  foreach(lib ${S_STATIC})
    target_link_libraries(${S_NAME} INTERFACE "$<${resident}:${lib}>")
  endforeach()
  foreach(lib ${S_SHARED})
    target_link_libraries(${S_NAME} INTERFACE "$<$<NOT:${resident}>:${lib}>")
  endforeach()
endfunction()

# tb_module(NAME name SOURCES ...): a module a program loads itself (dlopen) with the first use of
# what it holds, behind a C entry point: only the entry point leaves it, and its copies of the
# project's code bind to themselves.
function(tb_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES" ${ARGN})
  add_library(${M_NAME} MODULE ${M_SOURCES})
  set_target_properties(${M_NAME} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${M_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${M_NAME} PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic)
  if(NOT TB_FUZZ)  # clang's sanitizer runtimes come with the program that loads the module
    target_link_options(${M_NAME} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
