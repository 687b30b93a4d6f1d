# Shared helpers for the library folders.
#
# yvex_library(<target> [DEPS <targets>...] [PRIVATE_DEPS <targets>...] [SOURCE_DIRS <dirs>...])
#   A static library from include/ and src/**/*.cpp of the calling folder (or **/*.cpp of each
#   of SOURCE_DIRS), with its tests from tests/**/*_test.cpp as one GoogleTest program.
# Sources are globbed so that adding a module is adding its files.

set(YVEX_WARNINGS -Wall -Wextra -Wpedantic)

function(yvex_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;SOURCE_DIRS" ${ARGN})
  if(NOT ARG_SOURCE_DIRS)
    set(ARG_SOURCE_DIRS src)
  endif()
  set(sources)
  set(private_dirs)
  foreach(dir ${ARG_SOURCE_DIRS})
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
    list(APPEND private_dirs ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                           PRIVATE ${private_dirs})
    target_compile_options(${target} PRIVATE ${YVEX_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    # A library whose first module has not arrived yet.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  if(YVEX_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    if(tests)
      add_executable(${target}-tests ${tests})
      target_compile_options(${target}-tests PRIVATE ${YVEX_WARNINGS})
      target_include_directories(${target}-tests PRIVATE ${private_dirs})
      target_link_libraries(${target}-tests PRIVATE ${target} ${ARG_TEST_DEPS} yvex-testkit GTest::gtest GTest::gmock GTest::gtest_main)
      gtest_discover_tests(${target}-tests DISCOVERY_MODE PRE_TEST
                           PROPERTIES ENVIRONMENT "YVEX_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    endif()
  endif()
endfunction()
