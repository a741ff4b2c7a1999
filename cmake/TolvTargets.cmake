# Shared rules for every target of the project.

# Under libFuzzer every library is instrumented for coverage, not only the fuzz programs.
if(TOLV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TOLV_SANITIZE)
  add_compile_options(-fsanitize=${TOLV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TOLV_SANITIZE})
endif()

# lld links the test programs, each holding the whole core, several times faster than the
# default linker; used when it is installed (scripts/bootstrap installs it).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TOLV_HAVE_LLD)
if(TOLV_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# A compiler launcher (a compile cache) caches whole compiles and cannot reuse a precompiled
# header: with one set, every source reads its headers itself.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()

# The standard headers nearly every source of ours includes, compiled once per target that
# uses them (target_precompile_headers) instead of once per source.
set(TOLV_PCH_STD <algorithm> <atomic> <chrono> <condition_variable> <deque> <functional> <map>
    <memory> <mutex> <optional> <set> <string> <unordered_map> <vector>)

# Our own code builds clean under these; third-party and generated code does not get them.
function(tolv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# While a module is being written its CMakeLists may name a source that is not there yet; a
# working tree then leaves that one program out of the build (an unbuilt stand-in target keeps
# the module's other commands valid) instead of failing to configure. CI (CI set in the
# environment) treats it as the error it is.
function(tolv_sources_present out)
  set(ok TRUE)
  foreach(src ${ARGN})
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(NOT EXISTS ${src})
      if(DEFINED ENV{CI})
        message(FATAL_ERROR "missing source ${src}")
      endif()
      message(WARNING "skipping a program: missing source ${src}")
      set(ok FALSE)
    endif()
  endforeach()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

# tolv_test(NAME name LABEL unit|scene|e2e SOURCES ... LIBS ... [TIMEOUT s] [RESOURCES])
# One GoogleTest program, registered as one ctest test per case. RESOURCES: it reads the
# generated pictures and the text resources of the build, so those are made first. The shared
# helpers are libraries of tests/support (tolv_test_support, tolv_test_net, tolv_test_server).
function(tolv_test)
  cmake_parse_arguments(T "RESOURCES" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  tolv_sources_present(present ${T_SOURCES})
  if(NOT present)
    add_executable(${T_NAME} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/missing_source.cpp)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  tolv_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} PkgConfig::GTEST PkgConfig::GMOCK Threads::Threads)
  if(NOT TARGET tolv_gtest_main)
    add_library(tolv_gtest_main STATIC ${PROJECT_SOURCE_DIR}/tests/gtest_main.cpp)
    target_link_libraries(tolv_gtest_main PUBLIC PkgConfig::GTEST)
  endif()
  target_link_libraries(${T_NAME} PRIVATE tolv_gtest_main)
  # Shares the test programs' precompiled headers once every target is known.
  set_property(GLOBAL APPEND PROPERTY TOLV_TEST_PROGRAMS ${T_NAME})
  get_property(deferred GLOBAL PROPERTY TOLV_TEST_PCH_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY TOLV_TEST_PCH_DEFERRED ON)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tolv_share_test_pch)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE TOLV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               TOLV_RES_DIR="${TOLV_RES_DIR}")
  if(T_RESOURCES)
    foreach(dep tolv_assets tolv_res)
      if(TARGET ${dep})
        add_dependencies(${T_NAME} ${dep})
      endif()
    endforeach()
  endif()
  include(GoogleTest)
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
               # One variable per property: a list here would be split into property names.
               ENVIRONMENT "SDL_VIDEODRIVER=dummy"
               ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy"
    DISCOVERY_TIMEOUT 60)
endfunction()

# tolv_client_test(target): a test program that starts the real client program (tolv) as a child
# process through tests/e2e/room/ClientProcess, with the program's path and the build folder.
function(tolv_client_test target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/e2e/room/ClientProcess.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/e2e/room)
  target_compile_definitions(${target} PRIVATE TOLV_CLIENT_BIN="$<TARGET_FILE:tolv>"
                                               TOLV_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(${target} tolv)
endfunction()

# The system macros (-D_...) that the libraries `target` links hand on to it, in `out`.
function(tolv_system_macros target out)
  set(found)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    set(props INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_DEFINITIONS INTERFACE_LINK_LIBRARIES)
    if(t STREQUAL target)
      set(props COMPILE_OPTIONS COMPILE_DEFINITIONS LINK_LIBRARIES)
    endif()
    foreach(prop ${props})
      get_target_property(values ${t} ${prop})
      if(NOT values)
        continue()
      endif()
      foreach(v ${values})
        # A static library's private dependencies hand on nothing to compile with.
        if(v MATCHES "^\\$<LINK_ONLY:")
          continue()
        endif()
        # $<LINK_LIBRARY:feature,lib>: the library inside
        string(REGEX REPLACE "^\\$<[A-Z_]+:([^,>]*,)?([^>]*)>$" "\\2" v "${v}")
        if(prop MATCHES "LINK_LIBRARIES")
          list(APPEND todo ${v})
        elseif(v MATCHES "^(-D)?(_[A-Za-z0-9_]+)")
          list(APPEND found ${CMAKE_MATCH_2})
        endif()
      endforeach()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every test program reuses one set of precompiled headers (GoogleTest, the schema's code, the
# standard library) made by a program built with the same flags. A set is only usable with the
# system macros it was made with: a program whose libraries bring others (SDL_mixer's
# _XOPEN_SOURCE) keeps to plain headers, and the rest are compiled as the SDL programs are
# (_REENTRANT, which changes nothing for g++ and clang).
function(tolv_share_test_pch)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  add_executable(tolv_test_pch EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/gtest_main.cpp)
  tolv_warnings(tolv_test_pch)
  target_link_libraries(tolv_test_pch PRIVATE PkgConfig::GTEST tolvproto)
  target_compile_definitions(tolv_test_pch PRIVATE _REENTRANT)
  target_precompile_headers(tolv_test_pch PRIVATE ${TOLV_PCH_STD} <filesystem> <fstream>
                            <iostream> <sstream> <thread> <gtest/gtest.h> [["common.pb.h"]]
                            [["terminal.pb.h"]])
  get_property(programs GLOBAL PROPERTY TOLV_TEST_PROGRAMS)
  foreach(t ${programs})
    tolv_system_macros(${t} macros)
    list(REMOVE_ITEM macros _REENTRANT)
    if(NOT macros)
      target_compile_definitions(${t} PRIVATE _REENTRANT)
      target_precompile_headers(${t} REUSE_FROM tolv_test_pch)
    endif()
  endforeach()
endfunction()

# tolv_bench(NAME name SOURCES ... LIBS ...)
# Benchmarks are built by default and run with `ctest -L bench`; they report and never fail a build.
function(tolv_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  tolv_sources_present(present ${B_SOURCES})
  if(NOT present)
    add_executable(${B_NAME} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/missing_source.cpp)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  tolv_warnings(${B_NAME})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} PkgConfig::BENCHMARK Threads::Threads)
  target_compile_definitions(${B_NAME} PRIVATE TOLV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               TOLV_RES_DIR="${TOLV_RES_DIR}")
  add_test(NAME ${B_NAME} COMMAND ${B_NAME} --benchmark_counters_tabular=true)
  set_tests_properties(${B_NAME} PROPERTIES LABELS bench TIMEOUT 600)
endfunction()

# tolv_fuzz(NAME name SOURCES ... LIBS ... CORPUS dir)
# The target defines LLVMFuzzerTestOneInput. Under TOLV_FUZZ it is a libFuzzer program that
# fuzzes for a bounded time; otherwise it is linked with a replay driver and ctest runs it
# over its seed corpus as a regression test.
function(tolv_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  tolv_sources_present(present ${F_SOURCES})
  if(NOT present)
    add_executable(${F_NAME} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/missing_source.cpp)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  tolv_warnings(${F_NAME})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  if(TOLV_FUZZ)
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    # libFuzzer writes new inputs into its first corpus folder: keep that one in the build tree
    # and read the committed seeds from the second.
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus)
    file(MAKE_DIRECTORY ${work})
    add_test(NAME ${F_NAME} COMMAND ${F_NAME} -max_total_time=60 -timeout=10 ${work} ${F_CORPUS})
  else()
    target_sources(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${F_CORPUS})
  endif()
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()
