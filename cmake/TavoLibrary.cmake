# tavo_library(<target> [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...])
#
# One static library per folder: sources under src/, public headers under include/,
# GoogleTest cases under tests/ (one executable registered with CTest) and
# Google Benchmark cases under bench/ (built only with TAVO_BUILD_BENCH).
function(tavo_library target)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  if(NOT sources)
    return()  # a library joins the build with its first source file
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target}
    PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
    PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  # tests/programs/ holds whole programs that a test starts, each with its own main.
  list(FILTER tests EXCLUDE REGEX "/tests/programs/")
  if(tests AND BUILD_TESTING)
    add_executable(${target}_tests ${tests})
    target_include_directories(${target}_tests PRIVATE
      "${CMAKE_CURRENT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    target_compile_options(${target}_tests PRIVATE -Wall -Wextra -Werror)
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} tavo_testing GTest::gtest_main GTest::gmock)
    target_compile_definitions(${target}_tests PRIVATE
      TAVO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
      TAVO_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # The heavy headers nearly every test includes, compiled once per test executable.
    target_precompile_headers(${target}_tests PRIVATE
      <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <fmt/format.h>)
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX "${target}.")
  endif()

  file(GLOB_RECURSE benches CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp")
  # bench/programs/ holds whole programs that a benchmark starts, each with its own main.
  list(FILTER benches EXCLUDE REGEX "/bench/programs/")
  if(benches AND TAVO_BUILD_BENCH)
    add_executable(${target}_bench ${benches})
    target_compile_options(${target}_bench PRIVATE -Wall -Wextra -Werror)
    target_link_libraries(${target}_bench PRIVATE ${target} ${ARG_TEST_DEPS} tavo_testing benchmark::benchmark_main)
  endif()
endfunction()
