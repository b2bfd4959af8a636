# vantle_component(<name> SOURCES ... DEPS ...)
# One static library per component, `vantle_<name>`, included as <component/header.h> from src/.
function(vantle_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(vantle_${name} STATIC ${ARG_SOURCES})
  target_include_directories(vantle_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vantle_${name} PUBLIC ${ARG_DEPS})
endfunction()

# vantle_test(<name> SOURCES ... DEPS ...)
# One GoogleTest binary per component, registered with ctest test by test.
function(vantle_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(vantle_${name}_test ${ARG_SOURCES})
  target_link_libraries(vantle_${name}_test PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest GTest::gtest_main)
  gtest_discover_tests(vantle_${name}_test
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VANTLE_TESTDATA=${CMAKE_CURRENT_SOURCE_DIR}/testdata")
endfunction()
