# Project-wide compile settings and the helper that registers a test executable.

add_compile_options(-Wall -Wextra)
if(VQ_WERROR)
  add_compile_options(-Werror)
endif()

if(VQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# vq_add_test(<name> SOURCES <files...> [LIBS <targets...>] [WORKDIR <dir>]
#             [FIXTURES <ctest fixtures...>] [LABELS <labels...>] [ENVIRONMENT <VAR=value...>]
#             [TIMEOUT <seconds>] [NO_MAIN])
# Builds one GoogleTest executable, linked with the shared test helpers (vqtesting), and registers
# each of its tests with CTest. FIXTURES names the CTest fixtures (live services such as slapd) the
# tests require; NO_MAIN leaves main() to the test's own sources.
function(vq_add_test name)
  if(NOT VQ_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "NO_MAIN" "WORKDIR;TIMEOUT" "SOURCES;LIBS;FIXTURES;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set(main GTest::gtest_main)
  if(T_NO_MAIN)
    set(main "")
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} vqtesting GTest::gtest GTest::gmock ${main})
  target_compile_definitions(${name} PRIVATE
    VQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VQ_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(NOT T_WORKDIR)
    set(T_WORKDIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(props "")
  if(T_FIXTURES)
    list(APPEND props FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_TIMEOUT)
    list(APPEND props TIMEOUT ${T_TIMEOUT})
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${T_WORKDIR} DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
  # The environment is set by a file CTest reads after the discovered tests: a list of variables
  # would be split apart on its way through gtest_discover_tests' PROPERTIES.
  list(PREPEND T_ENVIRONMENT "TZ=UTC")
  set(environment_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${environment_file}"
    "if(DEFINED ${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${T_ENVIRONMENT}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${environment_file}")
endfunction()

# vq_without_sanitizers(<target>...)
# Builds the targets without the sanitizers of a VQ_SANITIZE tree: for code that programs built
# without them (Debian's own iconv command) load, which cannot load a sanitized object.
function(vq_without_sanitizers)
  foreach(t IN LISTS ARGN)
    target_compile_options(${t} PRIVATE -fno-sanitize=all)
    target_link_options(${t} PRIVATE -fno-sanitize=all)
  endforeach()
endfunction()
