# Helpers that keep every folder's build file short.
#
#   tv_library(NAME <target> DIR <folder> DEPS <libs...>)
#     One static library from the folder's *.cpp files. Files below a "gui/"
#     folder are left out: they go to the <target>_gui library (see
#     tv_gui_library), so code that needs no GUI never includes wxWidgets.
#
#   tv_gui_library(NAME <target> DIR <folder> DEPS <libs...>)
#     One static library from <folder>/gui/*.cpp, linked with wxWidgets.
#
#   tv_test(NAME <folder> DEPS <libs...> [GUI])
#     One GoogleTest executable from tests/<folder>/*.cpp, labelled <folder>.
#     GUI tests need a display; ./test.sh gives them Xvfb. Each test runs
#     below tv_test_reaper, which ends what the test leaves running.
#
#   tv_test_pixel_paths(<executable> <gtest filter>)
#     The filter's tests once more for each pixel path below AVX-512, named
#     <test>.avx2, .sse2 and .plain.

set(TV_WARNINGS -Wall -Wextra -Wshadow -Wno-unused-parameter)

function(tv_warnings target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${TV_WARNINGS}>)
endfunction()

# One static library from the given sources (an interface library when there
# are none, so dependents can link it all the same), with the project's
# include folders and, when it compiles anything, the warnings.
function(tv_sources_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(A_SOURCES)
    add_library(${name} STATIC ${A_SOURCES})
    set(vis PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(vis INTERFACE)
  endif()
  target_include_directories(${name} ${vis} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} ${vis} ${A_DEPS})
  if(A_SOURCES)
    tv_warnings(${name})
  endif()
endfunction()

function(tv_library)
  cmake_parse_arguments(A "" "NAME;DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/gui/")
  tv_sources_library(${A_NAME} SOURCES ${srcs} DEPS ${A_DEPS})
endfunction()

function(tv_gui_library)
  cmake_parse_arguments(A "" "NAME;DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/gui/*.cpp)
  tv_sources_library(${A_NAME} SOURCES ${srcs} DEPS tv_wx ${A_DEPS})
endfunction()

function(tv_test)
  cmake_parse_arguments(A "GUI" "NAME" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_NAME}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe test_${A_NAME})
  string(REPLACE "/" "_" exe ${exe})
  add_executable(${exe} ${srcs})
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${exe} PRIVATE ${A_DEPS} tv_testsupport GTest::gtest GTest::gmock)
  tv_warnings(${exe})
  set(label ${A_NAME})
  if(A_GUI)
    list(APPEND label gui)
  endif()
  set_target_properties(${exe} PROPERTIES TV_TEST_LABEL "${label}")
  # Every test process runs below tv_test_reaper, which ends whatever the
  # test leaves running (tests/support/reaper).
  set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR $<TARGET_FILE:tv_test_reaper>)
  add_dependencies(${exe} tv_test_reaper)
  # One variable only: the discovered tests get the first of a list. The test
  # main sets TV_SOURCE_DIR and TV_BIN_DIR; OpenMP threads of parallel test
  # processes sleep instead of spinning between parallel loops.
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES LABELS "${label}" TIMEOUT 300
               ENVIRONMENT "OMP_WAIT_POLICY=PASSIVE")
endfunction()

# The pixel kernels take the widest path the processor has (on a host with
# AVX-512, as CI's, never the AVX2 rows most processors run, nor the plain
# code). TERRAVANE_PIXEL_PATH caps the path at load: the tests run once as
# they are and once capped at each narrower path. On a processor without a
# path its run repeats the widest it has (PixelPath.TheVariableCapsTheProcessorsPath
# says so and skips).
function(tv_test_pixel_paths exe filter)
  get_target_property(label ${exe} TV_TEST_LABEL)
  foreach(path avx2 sse2 plain)
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER "${filter}"
      TEST_SUFFIX .${path}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
      PROPERTIES LABELS "${label}" TIMEOUT 300
                 ENVIRONMENT "TERRAVANE_PIXEL_PATH=${path}"
                 ENVIRONMENT_MODIFICATION "OMP_WAIT_POLICY=set:PASSIVE")
  endforeach()
endfunction()
