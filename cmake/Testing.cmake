# GoogleTest from the system (Debian's libgtest-dev) and a helper that declares one test binary.
find_package(GTest REQUIRED)
include(GoogleTest)

# vesto_add_test(NAME [LABEL label] SOURCES... LIBS...) builds NAME from SOURCES and registers its
# cases, under ctest's label `label` when one is given ("unit": see tests/CMakeLists.txt).
function(vesto_add_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main vesto_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set(labels)
  if(ARG_LABEL)
    set(labels LABELS ${ARG_LABEL})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120 ${labels})
endfunction()
