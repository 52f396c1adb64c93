# Warnings are errors on our own code only; third-party headers come in as SYSTEM. Development
# and CI keep them errors; a packager building with another compiler may turn that off.
option(VANTREL_WERROR "Treat compiler warnings in Vantrel's own code as errors" ON)
function(vantrel_warnings target)
  set(werror "")
  if(VANTREL_WERROR)
    set(werror -Werror)
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra ${werror} -Wno-missing-field-initializers)
endfunction()

# Which test programs a plain `cmake --build` makes, by label. scripts/test builds the unit and ui
# tests in a tree instrumented with sanitizers and the rest in the plain tree, so each program is
# compiled once; a test program left out here can still be built by its target name.
set(VANTREL_TEST_LABELS "unit;ui;integration;e2e;package" CACHE STRING
    "Labels of the tests whose programs the default build makes (a list: unit;ui;integration;e2e;package)")
function(vantrel_test_program target label)
  if(NOT label IN_LIST VANTREL_TEST_LABELS)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()

# Registers a GoogleTest binary with CTest under one label.
function(vantrel_test name label)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  vantrel_warnings(${name})
  # vantrel_test_support brings the test main, GoogleTest, GoogleMock and the engine's test doubles.
  target_link_libraries(${name} PRIVATE ${T_LIBS} vantrel_test_support)
  vantrel_test_program(${name} ${label})
  if(NOT label IN_LIST VANTREL_TEST_LABELS)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # An instrumented program lists its tests when CTest runs, under the sanitizer options of the
  # test run, rather than right after linking.
  set(discovery POST_BUILD)
  if(VANTREL_SANITIZE)
    set(discovery PRE_TEST)
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE ${discovery})
endfunction()

# gtkmm's headers are most of what a screen's source costs to compile (about 2.5 s of parsing
# each), so the targets with many such sources parse them once, into a precompiled header.
# -DVANTREL_PCH=OFF compiles every source on its own (to check that each includes what it uses).
option(VANTREL_PCH "Precompile gtkmm's headers for the UI library and the larger UI test programs" ON)
function(vantrel_gtkmm_pch target)
  if(VANTREL_PCH)
    target_precompile_headers(${target} PRIVATE <gtkmm.h> <functional> <memory> <optional> <string>
                                                <string_view> <vector>)
  endif()
endfunction()
