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
# GTKMM_PCH: the program precompiles gtkmm's headers of its own (worth it for many UI sources);
# every other program reuses the tree's one precompiled header of GoogleTest, GoogleMock and
# nlohmann/json (vantrel_test_pch, below).
function(vantrel_test name label)
  cmake_parse_arguments(T "GTKMM_PCH" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  vantrel_warnings(${name})
  if(T_GTKMM_PCH)
    vantrel_gtkmm_pch(${name})
  elseif(VANTREL_PCH)
    vantrel_test_pch_target()
    target_precompile_headers(${name} REUSE_FROM vantrel_test_pch)
    # Threads on in every test program, as in the header they share (most get it from GLib's flags).
    target_compile_options(${name} PRIVATE -pthread)
  endif()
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

# Headers that most sources of a target include and that cost seconds to parse each time (gtkmm's,
# about 2.5 s; nlohmann/json, about 2 s) are parsed once per target, into a precompiled header.
# Worth it only for targets with many such sources. -DVANTREL_PCH=OFF compiles every source on its
# own (to check that each includes what it uses).
option(VANTREL_PCH "Precompile the heaviest common headers of the larger targets" ON)
function(vantrel_pch target)
  if(VANTREL_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN} <functional> <memory> <optional> <string>
                                                <string_view> <vector>)
  endif()
endfunction()
function(vantrel_gtkmm_pch target)
  vantrel_pch(${target} <gtkmm.h> <nlohmann/json.hpp>)
endfunction()

# The test programs' shared precompiled header: GoogleTest, GoogleMock and nlohmann/json take about
# 5 s to parse in every test source, and most test programs have only one to three sources, too few
# for a header of their own. It is built once per tree, with the same flags as the test programs
# (the compiler refuses it otherwise).
function(vantrel_test_pch_target)
  if(TARGET vantrel_test_pch)
    return()
  endif()
  set(anchor ${CMAKE_BINARY_DIR}/vantrel_test_pch.cc)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "// Compiled only to build the test programs' precompiled header.\n")
  endif()
  add_library(vantrel_test_pch STATIC ${anchor})
  vantrel_warnings(vantrel_test_pch)
  target_link_libraries(vantrel_test_pch PRIVATE GTest::gtest GTest::gmock nlohmann_json::nlohmann_json)
  target_compile_options(vantrel_test_pch PRIVATE -pthread)
  vantrel_pch(vantrel_test_pch <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp>)
endfunction()
