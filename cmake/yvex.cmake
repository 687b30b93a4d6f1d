# Shared helpers for the library folders.
#
# yvex_library(<target> [DEPS <targets>...] [PRIVATE_DEPS <targets>...] [SOURCE_DIRS <dirs>...]
#              [PCH <headers>...])
#   A static library from include/ and src/**/*.cpp of the calling folder (or **/*.cpp of each
#   of SOURCE_DIRS), with its tests from tests/**/*_test.cpp as one GoogleTest program.
#   PCH names the heavy headers that most of its sources include: they are parsed once into a
#   precompiled header for the library and once (with GoogleTest's) for its tests.
#   Its cases may share a process (YVEX_TEST_SHARDS): a module's per-thread state is reset
#   before each case by the program's own listener (src/tests/case_state_test.cpp).
#   READER_TESTS <globs under tests/>: the tests that exercise code reading outside bytes, the
#   only ones the readers' sanitizer pass (YVEX_SANITIZE_READERS) builds and runs of this
#   library; without it that pass takes all of them, and with NO_READERS (a library that reads
#   no outside bytes) none. Every test runs in the dev pass whatever these say.
#   ASAN_ONLY_DIRS <folders>: folders of sources that read no outside bytes (screens and menus of
#   our own), compiled in the readers' pass as yvex_readers_pass_asan_only compiles a target.
# Sources are globbed so that adding a module is adding its files.

set(YVEX_WARNINGS -Wall -Wextra -Wpedantic)
# With YVEX_WERROR (CI sets it) a warning in our own code fails the build.
if(YVEX_WERROR)
  list(APPEND YVEX_WARNINGS -Werror)
endif()

# yvex_tool(<target>)
#   A developer tool that no test runs. With YVEX_TOOLS off (the sanitizer pass, whose links are
#   the slowest) it is left out of the default build; its script still builds it by name.
function(yvex_tool target)
  if(NOT YVEX_TOOLS)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# yvex_readers_pass_asan_only(<target>)
#   For a target that reads no outside bytes (the menu runtime, the test kit's fixture writers
#   and servers): in the readers' sanitizer pass it keeps AddressSanitizer but not UBSan, whose
#   checks more than double an optimised compile. The readers themselves and the fuzz targets
#   keep both; --asan-all (YVEX_SANITIZE_READERS off) checks everything with both.
function(yvex_readers_pass_asan_only target)
  if(YVEX_READERS_PASS)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# yvex_gtests(<program> [<VAR=value>...])
#   Registers a GoogleTest program's cases with CTest: one test per case, or with
#   YVEX_TEST_SHARDS = N one test per shard (<program>.shard-<i>-of-<N>), each running its share
#   of the cases in one process. The environment entries are given to every test.
function(yvex_gtests program)
  set(env ${ARGN})
  if(YVEX_TEST_SHARDS GREATER 0)
    math(EXPR last "${YVEX_TEST_SHARDS} - 1")
    foreach(i RANGE ${last})
      set(name ${program}.shard-${i}-of-${YVEX_TEST_SHARDS})
      add_test(NAME ${name} COMMAND ${program})
      set_tests_properties(${name} PROPERTIES ENVIRONMENT
                           "GTEST_TOTAL_SHARDS=${YVEX_TEST_SHARDS};GTEST_SHARD_INDEX=${i};${env}")
    endforeach()
  elseif(env)
    gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST PROPERTIES ENVIRONMENT "${env}")
  else()
    gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# yvex_unity_groups(<target> <sources>...)
#   Most of a Debug source's compile time goes to what it shares with its neighbours (the
#   headers' inline code and templates, instantiated and given debug info once per source).
#   With YVEX_UNITY the sources of one folder of a library or of its tests are compiled together,
#   eight at a time, as one translation unit each, so file-local names and macros must be unique
#   within a folder (a new file shifts the batches). A source with its own compile options
#   (SKIP_UNITY_BUILD_INCLUSION) is compiled alone.
function(yvex_unity_groups target)
  if(NOT YVEX_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set(counts)
  foreach(src ${ARGN})
    get_filename_component(dir ${src} DIRECTORY)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${dir})
    string(MAKE_C_IDENTIFIER "g_${rel}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR batch "${count_${key}} / 8")
    math(EXPR count_${key} "${count_${key}} + 1")
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${key}_${batch})
  endforeach()
endfunction()

# yvex_unity_batch_count(<out-var> <sources>...)
#   The number of translation units yvex_unity_groups makes of the sources (each source alone
#   without YVEX_UNITY).
function(yvex_unity_batch_count out)
  if(NOT YVEX_UNITY)
    list(LENGTH ARGN count)
    set(${out} ${count} PARENT_SCOPE)
    return()
  endif()
  set(dirs)
  foreach(src ${ARGN})
    get_filename_component(dir ${src} DIRECTORY)
    string(MAKE_C_IDENTIFIER "d_${dir}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
      list(APPEND dirs ${key})
    endif()
    math(EXPR count_${key} "${count_${key}} + 1")
  endforeach()
  set(total 0)
  foreach(key ${dirs})
    math(EXPR total "${total} + (${count_${key}} + 7) / 8")
  endforeach()
  set(${out} ${total} PARENT_SCOPE)
endfunction()

# yvex_wrapped_source(<wrapper> <source> <NAME=VALUE>...)
#   Writes <wrapper>: a source that defines the macros, includes <source> and undefines them, so
#   that sources which each define the same names (a fuzz target's entry points, a benchmark's
#   main) can be batched by yvex_unity_groups.
function(yvex_wrapped_source wrapper src)
  set(defines "")
  set(undefines "")
  foreach(macro ${ARGN})
    string(FIND "${macro}" "=" eq)
    string(SUBSTRING "${macro}" 0 ${eq} name)
    math(EXPR after "${eq} + 1")
    string(SUBSTRING "${macro}" ${after} -1 value)
    string(APPEND defines "#define ${name} ${value}\n")
    string(APPEND undefines "#undef ${name}\n")
  endforeach()
  file(RELATIVE_PATH from ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt)
  file(CONFIGURE OUTPUT ${wrapper} @ONLY
       CONTENT "// Generated by ${from}; do not edit.\n${defines}#include \"${src}\"\n${undefines}")
endfunction()

# yvex_asan_only_dirs(<target> <dirs>...)
#   yvex_readers_pass_asan_only for the sources of some folders of a library (each folder's own
#   *.cpp, not its subfolders): with YVEX_UNITY on their batches, which are compiled under the
#   names yvex_unity_groups gives them.
function(yvex_asan_only_dirs target)
  foreach(dir ${ARGN})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    if(NOT dir_sources)
      message(FATAL_ERROR "${target}: ASAN_ONLY_DIRS ${dir} holds no source")
    endif()
    if(YVEX_UNITY)
      list(LENGTH dir_sources count)
      math(EXPR last "(${count} - 1) / 8")
      string(MAKE_C_IDENTIFIER "g_${dir}" key)
      foreach(batch RANGE ${last})
        set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/Unity/unity_${key}_${batch}_cxx.cxx
                                    PROPERTIES COMPILE_OPTIONS -fno-sanitize=undefined)
      endforeach()
    else()
      set_source_files_properties(${dir_sources} PROPERTIES COMPILE_OPTIONS -fno-sanitize=undefined)
    endif()
  endforeach()
endfunction()

function(yvex_library target)
  cmake_parse_arguments(ARG "NO_READERS" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;SOURCE_DIRS;PCH;READER_TESTS;ASAN_ONLY_DIRS" ${ARGN})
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
    if(ARG_PCH AND YVEX_PCH)
      target_precompile_headers(${target} PRIVATE ${ARG_PCH})
    endif()
    yvex_unity_groups(${target} ${sources})
    if(YVEX_READERS_PASS)
      yvex_asan_only_dirs(${target} ${ARG_ASAN_ONLY_DIRS})
    endif()
  else()
    # A library whose first module has not arrived yet.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  if(YVEX_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    if(YVEX_READERS_PASS AND ARG_NO_READERS)
      set(tests)
    elseif(YVEX_READERS_PASS AND ARG_READER_TESTS)
      set(tests)
      foreach(pattern ${ARG_READER_TESTS})
        file(GLOB_RECURSE picked CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${pattern})
        if(NOT picked)
          message(FATAL_ERROR "${target}: READER_TESTS ${pattern} names no test source")
        endif()
        list(APPEND tests ${picked})
      endforeach()
      list(REMOVE_DUPLICATES tests)
    endif()
    if(tests)
      add_executable(${target}-tests ${tests})
      target_compile_options(${target}-tests PRIVATE ${YVEX_WARNINGS})
      target_include_directories(${target}-tests PRIVATE ${private_dirs})
      target_link_libraries(${target}-tests PRIVATE ${target} ${ARG_TEST_DEPS} yvex-testkit GTest::gtest GTest::gmock GTest::gtest_main)
      # A precompiled header pays only when several translation units share it: a test program
      # that is one batch parses its headers once either way (and the header cost 6-9 s more).
      yvex_unity_batch_count(batches ${tests})
      if(YVEX_PCH AND batches GREATER 1)
        target_precompile_headers(${target}-tests PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${ARG_PCH})
      endif()
      yvex_unity_groups(${target}-tests ${tests})
      if(YVEX_ASAN AND NOT YVEX_FUZZ)
        # The sanitizers check the test bodies unoptimised just as well; their run time is the
        # libraries' (still optimised), and their assertion-heavy code compiles twice as fast at -O0.
        target_compile_options(${target}-tests PRIVATE -O0)
      endif()
      if(YVEX_READERS_PASS)
        set_property(GLOBAL APPEND PROPERTY YVEX_READER_TEST_PROGRAMS ${target}-tests)
      endif()
      yvex_gtests(${target}-tests "YVEX_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    endif()
  endif()
endfunction()

# yvex_reader_tests_link_readers_first()
#   In the readers' sanitizer pass the test bodies keep AddressSanitizer but not UBSan (a third
#   to two fifths of their compile), while the readers keep both. An unoptimised test body
#   emits its own copy of every header function it calls (the byte cursor's reads among them),
#   and the linker keeps the first copy it loads: so that the readers' own calls reach their
#   checked copies, each test program loads the readers' libraries whole before its own
#   objects (every program linked nearly all of their members anyway). Called once every
#   library exists.
function(yvex_reader_tests_link_readers_first)
  get_property(programs GLOBAL PROPERTY YVEX_READER_TEST_PROGRAMS)
  set(archives)
  set(libs)
  foreach(lib yvex-base yvex-formats yvex-out yvex-core yvex-render yvex-audio yvex-ui yvex-net yvex-vantry yvex-app)
    if(TARGET ${lib})
      get_target_property(type ${lib} TYPE)
      if(type STREQUAL "STATIC_LIBRARY")
        list(APPEND libs ${lib})
        string(APPEND archives " $<TARGET_FILE:${lib}>")
      endif()
    endif()
  endforeach()
  foreach(program ${programs})
    target_compile_options(${program} PRIVATE -fno-sanitize=undefined)
    target_link_options(${program} PRIVATE "SHELL:LINKER:--whole-archive${archives} LINKER:--no-whole-archive")
    add_dependencies(${program} ${libs})
  endforeach()
endfunction()
