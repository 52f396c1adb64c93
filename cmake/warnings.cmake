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

# Registers a GoogleTest binary with CTest under one label.
function(vantrel_test name label)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  vantrel_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vantrel_engine_testing GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()
