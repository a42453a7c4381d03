# One GoogleTest executable per test folder: every *_test.cpp in the folder.
# Each test carries its folder's name as a label, so that ctest -L picks folders.
# Every executable links the per-process loopback block (tests/common) where
# the platform has one.
# A cross build has no GoogleTest for its target: it is built from Debian's
# sources (googletest package) with the rest.
if(CMAKE_CROSSCOMPILING)
  set(VELTRANE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for a cross build")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VELTRANE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# On Windows, WINDOWS_SOURCES names the folder's test files that need no
# POSIX call; a folder keeps the cases that do (file modes, symbolic links,
# pseudo-terminals, forked children) in *_posix_test.cpp files. Cases of the
# Windows units alone live in *_windows_test.cpp files, which only Windows
# builds.
function(veltrane_test_dir name)
  cmake_parse_arguments(ARG "" "" "LIBS;WINDOWS_SOURCES" ${ARGN})
  if(WIN32)
    list(TRANSFORM ARG_WINDOWS_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    list(FILTER sources EXCLUDE REGEX "_windows_test\\.cpp$")
  endif()
  if(NOT sources)
    return()
  endif()
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_support.cpp)
  add_executable(${name}_tests ${sources} ${helpers})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(TARGET veltrane_test_loopback)
    target_link_libraries(${name}_tests PRIVATE veltrane_test_loopback)
  endif()
  target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  # A cross-built executable runs elsewhere (scripts/test-windows.sh runs the
  # Windows ones under Wine), so its cases are not listed at build time. Its
  # own files are built without optimisation or debug information: neither
  # matters to a run under Wine, and together they halve their build time
  # (the engine it tests is built as the programs are).
  if(CMAKE_CROSSCOMPILING)
    target_compile_options(${name}_tests PRIVATE -O0 -g0)
  else()
    gtest_discover_tests(${name}_tests
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
