# One GoogleTest executable per test folder: every *_test.cpp in the folder.
# Each test carries its folder's name as a label, so that ctest -L picks folders.
# Every executable links the per-process loopback block (tests/common).
find_package(GTest REQUIRED)
include(GoogleTest)

function(veltrane_test_dir name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_support.cpp)
  add_executable(${name}_tests ${sources} ${helpers})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} veltrane_test_loopback GTest::gtest GTest::gtest_main
                                              Threads::Threads)
  target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name}
    DISCOVERY_TIMEOUT 60)
endfunction()
