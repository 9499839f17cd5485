# The one way each kind of test, and what a test needs, is declared:
#   vq_add_test             a GoogleTest program; each of its tests becomes a CTest test
#   vq_test_programs        the programs (and libraries) a test or a test-support library runs or
#                           loads by path: VQ_PROGRAM_<NAME> definitions, with their dependencies
#   vq_add_command_test     a test that is a command (a peer script over a built program, a check
#                           of a built file) rather than a GoogleTest program
#   vq_add_generated_check  a generator's check that what is committed is what it writes
#   vq_add_service          a service the tests of one ctest run share, started before the first
#                           test that names it and stopped after the last
#   vq_add_preparation      costly preparation (a sample suite, catalogues, locales), made once per
#                           ctest run into the build tree for the tests that name it
#   vq_add_layering_check   a header that code using some libraries must not reach
#   vq_add_bench            a benchmark program (bench/)
# The side trees (ThreadSanitizer, fuzzing, no sanitizer) are in VqSideTrees.cmake, the JVM tests
# in VqJava.cmake and VqJavaPrograms.cmake, the installed consumers in VqInstall.cmake.
#
# Labels say what a test needs beyond the main tree and how long it takes; the quick tier
# (scripts/test --quick) runs every test without one of these.
set(VQ_QUICK_EXCLUDED_LABELS tsan fuzz plain install java jvm ghostscript tmux slow)

# vq_test_programs(<target> <PUBLIC|PRIVATE|INTERFACE> <program targets...>)
# <target> runs or loads the files the program targets build (programs, libraries, plug-ins, jars,
# and the folder a custom target names in its property VQ_TEST_PATH): each becomes the definition
# VQ_PROGRAM_<NAME>="<path>", NAME being the target's name in upper case with every character that
# cannot be in a C name as "_" (vq-httpd: VQ_PROGRAM_VQ_HTTPD), and is built before <target>. A
# test-support library given them PUBLIC or INTERFACE hands them on to every test that links it,
# and vq_add_test records them as the tests' REQUIRED_FILES, which the quick tier compares with
# their last pass.
function(vq_test_programs target scope)
  foreach(program IN LISTS ARGN)
    _vq_program_name(name ${program})
    _vq_program_file(file ${program})
    target_compile_definitions(${target} ${scope} ${name}="${file}")
  endforeach()
  add_dependencies(${target} ${ARGN})
  set_property(TARGET ${target} APPEND PROPERTY VQ_TEST_PROGRAMS ${ARGN})
endfunction()

# The definition (and environment variable) that names <program>'s file.
function(_vq_program_name out program)
  string(MAKE_C_IDENTIFIER "${program}" name)
  string(TOUPPER "${name}" name)
  set(${out} VQ_PROGRAM_${name} PARENT_SCOPE)
endfunction()

# The file (or folder) <program> builds: a jar's file, the path a custom target names in its
# property VQ_TEST_PATH, or the target's file. A program may be declared after the tests that name
# it, so the choice is made once every folder has declared its targets (_vq_finish_program_files).
function(_vq_program_file out program)
  set_property(GLOBAL APPEND PROPERTY VQ_NAMED_PROGRAMS ${program})
  set(${out} "$<TARGET_GENEX_EVAL:${program},$<TARGET_PROPERTY:${program},VQ_TEST_FILE>>"
    PARENT_SCOPE)
endfunction()

function(_vq_finish_program_files)
  get_property(programs GLOBAL PROPERTY VQ_NAMED_PROGRAMS)
  list(REMOVE_DUPLICATES programs)
  foreach(program IN LISTS programs)
    if(NOT TARGET ${program})
      continue()
    endif()
    get_target_property(jar ${program} JAR_FILE)
    get_target_property(path ${program} VQ_TEST_PATH)
    if(jar)
      set(file "${jar}")
    elseif(path)
      set(file "${path}")
    else()
      set(file "$<TARGET_FILE:${program}>")
    endif()
    set_target_properties(${program} PROPERTIES VQ_TEST_FILE "${file}")
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vq_finish_program_files)

# The programs <libraries> hand on (vq_test_programs), through what they link in turn.
function(_vq_linked_programs out)
  set(found)
  set(seen)
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(NOT TARGET "${lib}" OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(programs ${lib} VQ_TEST_PROGRAMS)
    if(programs)
      list(APPEND found ${programs})
    endif()
    get_target_property(links ${lib} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND pending ${links})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# vq_add_test(<name> SOURCES <files...> [LIBS <targets...>] [PROGRAMS <targets...>]
#             [DATA <paths...>] [DEFINITIONS <NAME=value...>] [DEPENDS <targets...>]
#             [WORKDIR <dir>] [FIXTURES <ctest fixtures...>] [RESOURCE_LOCK <names...>]
#             [LABELS <labels...>] [SLOW <test names...>] [CASE_LABELS <label>:<test name>...]
#             [ENVIRONMENT <VAR=value...>] [FAIL_REGEX <patterns...>] [TIMEOUT <seconds>] [NO_MAIN]
#             [PLAIN])
# Builds one GoogleTest executable, linked with the shared test helpers (vqtesting), and registers
# each of its tests with CTest. PROGRAMS are the programs it runs by path (vq_test_programs).
# DATA are files or folders of the source tree the tests read besides their tests/data (a peer's
# script, a generator, a sample configuration), relative to this folder: the tests reach them as
# VQ_SOURCE_DIR "/<path from the root>", and the quick tier compares them with the last pass.
# DEFINITIONS are build settings the sources read (a configured value: a default folder, a
# version, a command, a service's state file), DEPENDS what else must be built first that the
# tests find without a path of their own (generated tables in a folder a library knows).
# FIXTURES names the CTest fixtures the tests require: services (vq_add_service) and preparations
# (vq_add_preparation; the folder of each is the definition VQ_PREPARED_<NAME>). RESOURCE_LOCK
# keeps tests that change one such service's shared state from running at the same time; LABELS
# go on every test of the program, the label slow only on the tests SLOW names (those that take
# more than ten seconds), and each CASE_LABELS label only on the test after it (java on a test that
# starts a JVM as its peer, ghostscript on one that runs Ghostscript). NO_MAIN leaves main() to the
# test's own sources. PLAIN builds the program for a test of vq_add_plain_test, which runs it whole
# (from the tree without sanitizers, or from this one with what it loads from there); its tests are
# not registered one by one.
# VQ_TEST_DATA_DIR is the data/ folder of the nearest tests/ folder (the subsystem's tests/data);
# VQ_SOURCE_DIR, the repository root, and VQ_PYTHON, the interpreter (also in the environment),
# come from vqtesting, so test-support libraries have them too.
function(vq_add_test name)
  if(NOT VQ_TESTS)
    return()
  endif()
  set(lists SOURCES LIBS PROGRAMS DATA DEFINITIONS DEPENDS FIXTURES RESOURCE_LOCK LABELS SLOW
    CASE_LABELS ENVIRONMENT FAIL_REGEX)
  cmake_parse_arguments(T "NO_MAIN;PLAIN" "WORKDIR;TIMEOUT;PREFIX" "${lists}" ${ARGN})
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
  target_compile_definitions(${name} PRIVATE VQ_TEST_DATA_DIR="${data}")
  if(T_PROGRAMS)
    vq_test_programs(${name} PRIVATE ${T_PROGRAMS})
  endif()
  if(T_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  foreach(fixture IN LISTS T_FIXTURES)
    get_property(prepared GLOBAL PROPERTY VQ_PREPARATION_${fixture})
    if(prepared)
      string(TOUPPER "${fixture}" upper)
      target_compile_definitions(${name} PRIVATE VQ_PREPARED_${upper}="${prepared}")
    endif()
  endforeach()
  if(T_PLAIN)
    return()
  endif()
  if(NOT T_WORKDIR)
    set(T_WORKDIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()

  # What the quick tier compares with a test's last pass besides its program.
  _vq_linked_programs(programs ${name} ${T_LIBS})
  set(required)
  foreach(program IN LISTS programs)
    _vq_program_file(file ${program})
    list(APPEND required "${file}")
  endforeach()
  if(EXISTS ${data})
    list(APPEND required ${data})
  endif()
  foreach(path IN LISTS T_DATA)
    get_filename_component(path ${path} ABSOLUTE)
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "vq_add_test(${name}): DATA ${path} does not exist")
    endif()
    list(APPEND required ${path})
  endforeach()

  # The properties are set by a file CTest reads after the discovered tests: a value holding a
  # list (several variables, fixtures or labels) would be split apart on its way through
  # gtest_discover_tests' PROPERTIES.
  list(PREPEND T_ENVIRONMENT "TZ=UTC" "VQ_PYTHON=${VQ_PYTHON}")
  set(props "ENVIRONMENT [==[${T_ENVIRONMENT}]==]")
  if(required)
    string(APPEND props " REQUIRED_FILES [==[${required}]==]")
  endif()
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
  # PREFIX tells apart the cases of a program built twice (the same source in another setting).
  gtest_discover_tests(${name} WORKING_DIRECTORY ${T_WORKDIR} DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${T_PREFIX}")
  set(text "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ${props})\n")
  # The labels of single tests, on top of the program's.
  foreach(test IN LISTS T_SLOW)
    list(APPEND T_CASE_LABELS "slow:${test}")
  endforeach()
  set(cases)
  foreach(entry IN LISTS T_CASE_LABELS)
    if(NOT entry MATCHES "^([a-z]+):(.+)$")
      message(FATAL_ERROR "vq_add_test(${name}): CASE_LABELS ${entry} is not <label>:<test name>")
    endif()
    list(APPEND cases "${CMAKE_MATCH_2}")
    list(APPEND case_labels_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
  endforeach()
  list(REMOVE_DUPLICATES cases)
  foreach(test IN LISTS cases)
    set(labels ${T_LABELS} ${case_labels_${test}})
    string(APPEND text "  list(FIND ${name}_TESTS [==[${test}]==] index)\n"
      "  if(NOT index EQUAL -1)\n"
      "    set_tests_properties([==[${test}]==] PROPERTIES LABELS [==[${labels}]==])\n"
      "  endif()\n")
  endforeach()
  string(APPEND text "endif()\n")
  # Generated, not written: the program paths are generator expressions.
  set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(GENERATE OUTPUT "${properties_file}" CONTENT "${text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
endfunction()

# vq_test_debug_info(<target>): a test program's own sources carry no debug information unless
# VQ_TEST_DEBUG_INFO is on (the libraries they test keep theirs).
function(vq_test_debug_info target)
  if(NOT VQ_TEST_DEBUG_INFO)
    target_compile_options(${target} PRIVATE -g0)
  endif()
endfunction()

# Properties every test that is not a GoogleTest program gets: TZ=UTC and VQ_PYTHON besides
# <environment>, and its <programs> named in the environment (VQ_PROGRAM_<NAME>=<path>) and
# recorded as REQUIRED_FILES.
function(_vq_command_test_properties name programs labels environment)
  set(required)
  foreach(program IN LISTS programs)
    _vq_program_name(variable ${program})
    _vq_program_file(file ${program})
    list(APPEND environment "${variable}=${file}")
    list(APPEND required "${file}")
  endforeach()
  list(PREPEND environment TZ=UTC "VQ_PYTHON=${VQ_PYTHON}")
  # Each list goes in as one quoted value: spread out, its items would be read as properties.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
  if(required)
    set_tests_properties(${name} PROPERTIES REQUIRED_FILES "${required}")
  endif()
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
endfunction()

# vq_add_command_test(<name> COMMAND <command...> [PROGRAMS <targets...>] [WORKDIR <dir>]
#                     [FIXTURES <ctest fixtures...>] [LABELS <labels...>]
#                     [ENVIRONMENT <VAR=value...>] [PASS_REGEX <patterns...>] [TIMEOUT <seconds>]
#                     [COST <n>])
# A test that is one command, passing when it exits 0: a peer script over a built program, a check
# of a built file. Its PROGRAMS are in its environment as VQ_PROGRAM_<NAME>=<path>; the command
# may also name their files with $<TARGET_FILE:...>. With PASS_REGEX it passes when its output
# matches one of the patterns instead, whatever its exit status (a command that must fail, and say
# why). COST starts a long test early in a run.
function(vq_add_command_test name)
  if(NOT VQ_TESTS OR VQ_SIDE_TREE)
    return()
  endif()
  cmake_parse_arguments(C "" "WORKDIR;TIMEOUT;COST"
    "COMMAND;PROGRAMS;FIXTURES;LABELS;ENVIRONMENT;PASS_REGEX" ${ARGN})
  if(NOT C_WORKDIR)
    set(C_WORKDIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${C_COMMAND} WORKING_DIRECTORY ${C_WORKDIR})
  _vq_command_test_properties(${name} "${C_PROGRAMS}" "${C_LABELS}" "${C_ENVIRONMENT}")
  if(C_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${C_FIXTURES}")
  endif()
  if(C_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${C_TIMEOUT})
  endif()
  if(C_COST)
    set_tests_properties(${name} PROPERTIES COST ${C_COST})
  endif()
  if(C_PASS_REGEX)
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${C_PASS_REGEX}")
  endif()
endfunction()

# vq_add_generated_check(<name> GENERATOR <generator.py> [ARGS <arguments...>])
# The generator, run with --check and ARGS, re-checks its rules and that the committed output is
# what it writes from the published sources it reads (label generated).
function(vq_add_generated_check name)
  cmake_parse_arguments(G "" "GENERATOR" "ARGS" ${ARGN})
  get_filename_component(generator ${G_GENERATOR} ABSOLUTE)
  vq_add_command_test(${name} COMMAND ${VQ_PYTHON} ${generator} --check ${G_ARGS}
    LABELS generated)
endfunction()

# vq_add_service(<name> COMMAND <command...> [TIMEOUT <seconds>])
# A service the tests of one ctest run share (slapd, Xvfb): the test <name>_start runs
# `<command> start <state>` before the first test that names the fixture <name> in its FIXTURES,
# and <name>_stop runs `<command> stop <state>` after the last. <state> is the folder
# <build folder>/<name>, set as <name>_STATE for the caller, where the start leaves what the tests
# read (an env file) and the stop removes everything. A start that fails fails the tests that need
# the service; they never skip.
function(vq_add_service name)
  cmake_parse_arguments(S "" "TIMEOUT" "COMMAND" ${ARGN})
  set(state ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(${name}_STATE ${state} PARENT_SCOPE)
  if(NOT VQ_TESTS OR VQ_SIDE_TREE)
    return()
  endif()
  if(NOT S_TIMEOUT)
    set(S_TIMEOUT 120)
  endif()
  foreach(step start stop)
    add_test(NAME ${name}_${step} COMMAND ${S_COMMAND} ${step} ${state})
    _vq_command_test_properties(${name}_${step} "" "" "")
    set_tests_properties(${name}_${step} PROPERTIES TIMEOUT ${S_TIMEOUT})
  endforeach()
  set_tests_properties(${name}_start PROPERTIES FIXTURES_SETUP ${name})
  set_tests_properties(${name}_stop PROPERTIES FIXTURES_CLEANUP ${name})
endfunction()

# vq_add_preparation(<name> COMMAND <command...> [PROGRAMS <targets...>] [TIMEOUT <seconds>])
# Costly preparation that several test programs read (a sample suite, message catalogues, locales,
# a peer's corpus): the test <name> runs <command> once per ctest run, before the first test that
# names the fixture <name> in its FIXTURES, with an empty folder <build folder>/<name> as its last
# argument, which it fills. The tests get the folder as the definition VQ_PREPARED_<NAME> and
# treat what is in it as read-only (a test that changes a prepared file copies it first). A test
# program run by hand reads what the last ctest run left there.
function(vq_add_preparation name)
  cmake_parse_arguments(P "" "TIMEOUT" "COMMAND;PROGRAMS" ${ARGN})
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set_property(GLOBAL PROPERTY VQ_PREPARATION_${name} ${folder})
  if(NOT VQ_TESTS OR VQ_SIDE_TREE)
    return()
  endif()
  if(NOT P_TIMEOUT)
    set(P_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND sh ${VQ_CMAKE_DIR}/prepare.sh ${folder} ${P_COMMAND})
  _vq_command_test_properties(${name} "${P_PROGRAMS}" "" "")
  set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${name} TIMEOUT ${P_TIMEOUT})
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

# vq_add_bench(<name> SOURCES <files...> [LIBS <targets...>] [PROGRAMS <targets...>]
#              [DEPENDS <targets...>] [DEFINITIONS <NAME=value...>])
# One benchmark program of bench/ (built with -DVQ_BENCH=ON, as the test runs do; run by hand).
# PROGRAMS are programs it runs by path (VQ_PROGRAM_<NAME>), DEPENDS what else must be built first
# (a plug-in it loads from its folder, generated tables); VQ_PYTHON names the interpreter.
function(vq_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;PROGRAMS;DEPENDS;DEFINITIONS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  target_compile_definitions(${name} PRIVATE VQ_PYTHON="${VQ_PYTHON}")
  if(B_PROGRAMS)
    vq_test_programs(${name} PRIVATE ${B_PROGRAMS})
  endif()
  if(B_DEPENDS)
    add_dependencies(${name} ${B_DEPENDS})
  endif()
  if(B_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${B_DEFINITIONS})
  endif()
endfunction()

# The labels the quick tier leaves out, for scripts/changed_tests.py.
if(VQ_TESTS AND NOT VQ_SIDE_TREE)
  list(JOIN VQ_QUICK_EXCLUDED_LABELS "\n" excluded)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/quick/excluded-labels CONTENT "${excluded}\n")
endif()
