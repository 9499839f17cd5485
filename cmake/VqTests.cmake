# vq_add_test: the one way a GoogleTest executable is built and registered with CTest.

# vq_add_test(<name> SOURCES <files...> [LIBS <targets...>] [WORKDIR <dir>]
#             [FIXTURES <ctest fixtures...>] [RESOURCE_LOCK <names...>] [LABELS <labels...>]
#             [ENVIRONMENT <VAR=value...>] [FAIL_REGEX <patterns...>] [TIMEOUT <seconds>] [NO_MAIN])
# Builds one GoogleTest executable, linked with the shared test helpers (vqtesting), and registers
# each of its tests with CTest. FIXTURES names the CTest fixtures (live services such as slapd) the
# tests require; RESOURCE_LOCK keeps tests that change one such service's shared state from running
# at the same time (CTest's RESOURCE_LOCK); NO_MAIN leaves main() to the test's own sources.
# VQ_TEST_DATA_DIR is the data/ folder of the nearest tests/ folder (the subsystem's tests/data),
# VQ_SOURCE_DIR the repository root.
function(vq_add_test name)
  if(NOT VQ_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "NO_MAIN" "WORKDIR;TIMEOUT" "SOURCES;LIBS;FIXTURES;RESOURCE_LOCK;LABELS;ENVIRONMENT;FAIL_REGEX" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set(main GTest::gtest_main)
  if(T_NO_MAIN)
    set(main "")
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} vqtesting GTest::gtest GTest::gmock ${main})
  # A test whose flags differ from the shared header's (a library's feature macros, say) reads
  # the header itself; the compiler says so, and that is no error.
  target_precompile_headers(${name} REUSE_FROM vq_gtest_pch)
  target_compile_options(${name} PRIVATE -Wno-error=invalid-pch)
  vq_test_debug_info(${name})
  # The fixtures of the nearest tests/ folder: this folder's own when it is (inside) one.
  file(RELATIVE_PATH here ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(here MATCHES "^(.*/)?tests(/.*)?$")
    set(data ${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_1}tests/data)
  else()
    set(data ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
  endif()
  target_compile_definitions(${name} PRIVATE
    VQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VQ_TEST_DATA_DIR="${data}")
  if(NOT T_WORKDIR)
    set(T_WORKDIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # The properties are set by a file CTest reads after the discovered tests: a value holding a
  # list (several variables, fixtures or labels) would be split apart on its way through
  # gtest_discover_tests' PROPERTIES.
  list(PREPEND T_ENVIRONMENT "TZ=UTC")
  set(props "ENVIRONMENT [==[${T_ENVIRONMENT}]==]")
  if(T_FIXTURES)
    string(APPEND props " FIXTURES_REQUIRED [==[${T_FIXTURES}]==]")
  endif()
  if(T_RESOURCE_LOCK)
    string(APPEND props " RESOURCE_LOCK [==[${T_RESOURCE_LOCK}]==]")
  endif()
  if(T_LABELS)
    string(APPEND props " LABELS [==[${T_LABELS}]==]")
  endif()
  if(T_FAIL_REGEX)
    string(APPEND props " FAIL_REGULAR_EXPRESSION [==[${T_FAIL_REGEX}]==]")
  endif()
  if(T_TIMEOUT)
    string(APPEND props " TIMEOUT ${T_TIMEOUT}")
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${T_WORKDIR} DISCOVERY_TIMEOUT 60)
  set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${properties_file}"
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ${props})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
endfunction()

# vq_test_debug_info(<target>): a test program's own sources carry no debug information unless
# VQ_TEST_DEBUG_INFO is on (the libraries they test keep theirs).
function(vq_test_debug_info target)
  if(NOT VQ_TEST_DEBUG_INFO)
    target_compile_options(${target} PRIVATE -g0)
  endif()
endfunction()

# vq_add_layering_check(<name> SOURCE <file> LIBS <targets...> FORBIDDEN <header>)
# Shows that code using LIBS cannot include FORBIDDEN. SOURCE includes FORBIDDEN only when
# VQ_LAYERING_REACH is defined; it is compiled as part of the build without it (so it compiles
# with what LIBS publish), and the test <name> compiles it with it, which must fail because the
# header is not found (label layering).
function(vq_add_layering_check name)
  if(NOT VQ_TESTS OR VQ_SIDE_TREE)
    return()
  endif()
  cmake_parse_arguments(L "" "SOURCE;FORBIDDEN" "LIBS" ${ARGN})
  add_library(${name}_allowed OBJECT ${L_SOURCE})
  target_link_libraries(${name}_allowed PRIVATE ${L_LIBS})
  add_library(${name}_reach OBJECT EXCLUDE_FROM_ALL ${L_SOURCE})
  target_link_libraries(${name}_reach PRIVATE ${L_LIBS})
  target_compile_definitions(${name}_reach PRIVATE VQ_LAYERING_REACH)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${name}_reach)
  string(REPLACE "." "\\." header "${L_FORBIDDEN}")
  set_tests_properties(${name} PROPERTIES LABELS layering RESOURCE_LOCK vq_main_build
    PASS_REGULAR_EXPRESSION "${header}: No such file or directory")
endfunction()
