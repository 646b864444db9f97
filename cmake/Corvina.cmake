# corvina_add_test(NAME name SOURCES a_test.cpp ... LIBS lib ... [LABELS label ...])
# Adds one GoogleTest executable and registers its cases with CTest.
function(corvina_add_test)
  if(NOT CORVINA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  include(GoogleTest)
  # A hung case fails after two minutes instead of holding the whole run.
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}" TIMEOUT 120)
endfunction()
