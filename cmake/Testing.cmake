# GoogleTest is built from the sources that Debian's googletest package installs, with this
# build's own compiler and flags (so the sanitizer and the mingw builds get a matching copy).
set(TARNWICK_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${TARNWICK_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

if(CMAKE_CROSSCOMPILING AND WIN32)
  # Windows test executables run under Wine, with a prefix inside this build tree.
  set(TARNWICK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh ${TARNWICK_WINEPREFIX})
endif()

# tarnwick_add_test_suite(NAME SOURCES... [LIBS libs...])
# One executable per suite and one CTest entry per executable: under Wine every process start
# costs about a second, so test cases are not split into processes of their own.
function(tarnwick_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest_main ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# tarnwick_read_hostile_names(TARGET): the suite reads the one table of hostile names
# (tests/data/hostile_names.tsv) through tests/common/hostile_names.h, from the source tree.
function(tarnwick_read_hostile_names target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/hostile_names.cpp)
  target_compile_definitions(${target} PRIVATE
    HOSTILE_NAMES_FILE="${PROJECT_SOURCE_DIR}/tests/data/hostile_names.tsv")
endfunction()
