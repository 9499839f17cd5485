# Project-wide compile settings and the helper that registers a test executable.

add_compile_options(-Wall -Wextra)
if(VQ_WERROR)
  add_compile_options(-Werror)
endif()

if(VQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# vq_add_test(<name> SOURCES <files...> [LIBS <targets...>] [WORKDIR <dir>])
# Builds one GoogleTest executable and registers each of its tests with CTest.
function(vq_add_test name)
  if(NOT VQ_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "WORKDIR" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VQ_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(NOT T_WORKDIR)
    set(T_WORKDIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${T_WORKDIR} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TZ=UTC")
endfunction()
