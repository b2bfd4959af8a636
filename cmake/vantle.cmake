# vantle_component(<name> SOURCES ... DEPS ...)
# One static library per component, `vantle_<name>`, included as <component/header.h> from src/.
function(vantle_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(vantle_${name} STATIC ${ARG_SOURCES})
  target_include_directories(vantle_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vantle_${name} PUBLIC ${ARG_DEPS})
endfunction()

# vantle_test_code(<target>): test programs' own sources are compiled for a quick build, with
# line tables only: most of a cold build is spent optimising GoogleTest bodies that run once.
# The code under test keeps the build type's optimisation and full debug information.
function(vantle_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og> $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

# vantle_test(<name> SOURCES ... DEPS ...)
# One GoogleTest binary per component, registered with ctest test by test.
function(vantle_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(vantle_${name}_test ${ARG_SOURCES})
  target_link_libraries(vantle_${name}_test PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest GTest::gtest_main)
  vantle_test_code(vantle_${name}_test)
  # Fixtures beside the tests, found the same way under ctest and when the binary runs alone.
  target_compile_definitions(vantle_${name}_test PRIVATE
    VANTLE_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
  # SHELL=/bin/false: looking agent programs up asks the login shell for its PATH once per
  # process, which would let the tester's own shell set-up decide what tests find.
  # Each test carries its component as a label, so a run can pick components (ctest -L).
  gtest_discover_tests(vantle_${name}_test DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SHELL=/bin/false" LABELS ${name})
endfunction()

# vantle_folder(<name> DEPS ... [TEST_DEPS ...])
# A component made of every .cpp in the current folder: `*_test.cpp` files form its test binary,
# the rest its library. Several people can add files to one component without editing this list.
function(vantle_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(lib_sources)
  set(test_sources)
  foreach(f ${all})
    if(f MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${f})
    else()
      list(APPEND lib_sources ${f})
    endif()
  endforeach()
  vantle_component(${name} SOURCES ${lib_sources} DEPS ${ARG_DEPS})
  if(test_sources)
    vantle_test(${name} SOURCES ${test_sources} DEPS vantle_${name} ${ARG_TEST_DEPS})
  endif()
endfunction()
