# Build trees beside the main one, for code the main tree's flags cannot build or run:
#   tsan   ThreadSanitizer (it cannot share a build with AddressSanitizer), one tree over the
#          subsystems its tests name, so each library is built once for all of them;
#   fuzz   libFuzzer targets, all in one clang tree;
#   plain  no sanitizer at all, for code that Debian's own programs (iconv, ...) or an audit
#          namespace load, where a sanitizer runtime cannot follow; the installed-consumer checks
#          install from it too.
# Every tree is configured and built by one CTest setup test (fixture vq_tree_<id>) that builds
# every target its tests named, through ccache when it is installed; the tests then run programs
# from the tree. The trees live under <build>/trees/ and build beside each other where the cores
# allow.

# Set on the command line of a side tree only; a side tree registers no side-tree tests itself.
set(VQ_SIDE_TREE "" CACHE STRING "Internal: which side tree this build is (tsan, fuzz, plain)")
set(VQ_TREES_DIR ${CMAKE_BINARY_DIR}/trees)
set(VQ_PLAIN_TREE_DIR ${VQ_TREES_DIR}/plain)
set(VQ_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# True when this build registers tests that use side trees.
macro(_vq_registers_side_tests out)
  if(VQ_TESTS AND NOT VQ_SIDE_TREE)
    set(${out} TRUE)
  else()
    set(${out} FALSE)
  endif()
endmacro()

# Notes that tree <id> (of <kind>) must build <targets>, and configure at least <subsystems> (all
# of them when a use names none).
function(_vq_tree_use id kind subsystems)
  get_property(trees GLOBAL PROPERTY VQ_TREES)
  string(REPLACE ";" "," subsystems "${subsystems}")
  if(NOT id IN_LIST trees)
    set_property(GLOBAL APPEND PROPERTY VQ_TREES ${id})
    set_property(GLOBAL PROPERTY VQ_TREE_${id}_KIND ${kind})
    set_property(GLOBAL PROPERTY VQ_TREE_${id}_SUBSYSTEMS "${subsystems}")
  else()
    get_property(known GLOBAL PROPERTY VQ_TREE_${id}_SUBSYSTEMS)
    if(known AND subsystems)
      string(REPLACE "," ";" union "${known},${subsystems}")
      list(REMOVE_DUPLICATES union)
      string(REPLACE ";" "," union "${union}")
      set_property(GLOBAL PROPERTY VQ_TREE_${id}_SUBSYSTEMS "${union}")
    else()
      set_property(GLOBAL PROPERTY VQ_TREE_${id}_SUBSYSTEMS "")
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY VQ_TREE_${id}_TARGETS ${ARGN})
endfunction()

# The path, in side tree <id>, of the file target <target> builds in the main tree.
function(_vq_tree_file out id target)
  get_target_property(bindir ${target} BINARY_DIR)
  file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${bindir})
  set(${out} "${VQ_TREES_DIR}/${id}/${rel}/$<TARGET_FILE_NAME:${target}>" PARENT_SCOPE)
endfunction()

# The setup test of every tree, registered once all folders have named their targets.
function(_vq_finish_side_trees)
  _vq_finish_installed_consumers()
  get_property(trees GLOBAL PROPERTY VQ_TREES)
  # The trees build beside each other, each on its share of the cores, when every share holds two
  # cores at least; on fewer cores they build one at a time, each on all of them. The cores are
  # those this configuration runs on (scripts/test configures before every run).
  list(LENGTH trees count)
  execute_process(COMMAND nproc OUTPUT_VARIABLE cores OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT cores MATCHES "^[0-9]+$")
    set(cores 2)
  endif()
  set(jobs ${cores})
  set(lock RESOURCE_LOCK vq_side_tree_build)
  if(count GREATER 0)
    math(EXPR share "${cores} / ${count}")
    if(share GREATER_EQUAL 2)
      set(jobs ${share})
      set(lock "")
    endif()
  endif()
  foreach(id IN LISTS trees)
    get_property(kind GLOBAL PROPERTY VQ_TREE_${id}_KIND)
    get_property(subsystems GLOBAL PROPERTY VQ_TREE_${id}_SUBSYSTEMS)
    get_property(targets GLOBAL PROPERTY VQ_TREE_${id}_TARGETS)
    list(REMOVE_DUPLICATES targets)
    if(NOT subsystems)
      set(subsystems all)
    endif()
    set(werror OFF)
    if(VQ_WERROR AND kind STREQUAL "plain")
      set(werror ON)
    endif()
    add_test(NAME vq_tree_${id}
      COMMAND sh ${VQ_CMAKE_DIR}/side_tree.sh ${CMAKE_SOURCE_DIR} ${VQ_TREES_DIR}/${id} ${kind}
              ${subsystems} ${werror} ${jobs} ${targets})
    # The trees start first (highest COST), with the other tests running beside them in the time
    # those wait on services and peers; each tree's tests can start as soon as it is built.
    set_tests_properties(vq_tree_${id} PROPERTIES FIXTURES_SETUP vq_tree_${id} LABELS ${kind}
      TIMEOUT 3600 COST 10000 ENVIRONMENT "VQ_PYTHON=${VQ_PYTHON}" ${lock})
  endforeach()
endfunction()
_vq_registers_side_tests(_vq_side)
if(_vq_side)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vq_finish_side_trees)
endif()

# vq_add_tsan_test(<test target> SUBSYSTEMS <folders...> [NAME <test name>] [TIMEOUT <seconds>]
#                  [FIXTURES <ctest fixtures...>])
# Runs the GoogleTest program <test target> (declared before, with vq_add_test) once more, built
# with ThreadSanitizer in the tree of the listed subsystem folders; any report fails the test. The
# test is named <target without _test>_tsan unless NAME says otherwise, and labelled tsan.
function(vq_add_tsan_test target)
  _vq_registers_side_tests(registers)
  if(NOT registers)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SUBSYSTEMS;FIXTURES" ${ARGN})
  if(NOT T_SUBSYSTEMS)
    message(FATAL_ERROR "vq_add_tsan_test(${target}): SUBSYSTEMS is required")
  endif()
  if(NOT T_NAME)
    string(REGEX REPLACE "_test$" "" T_NAME ${target})
    string(APPEND T_NAME _tsan)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set(id tsan)
  _vq_tree_use(${id} tsan "${T_SUBSYSTEMS}" ${target})
  _vq_tree_file(program ${id} ${target})
  add_test(NAME ${T_NAME} COMMAND ${CMAKE_COMMAND} -E env --unset=ASAN_OPTIONS --unset=UBSAN_OPTIONS
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ${program})
  set_tests_properties(${T_NAME} PROPERTIES LABELS tsan TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "TZ=UTC;VQ_PYTHON=${VQ_PYTHON}" FIXTURES_REQUIRED "vq_tree_${id};${T_FIXTURES}")
endfunction()

# _vq_lint_only(<name> SOURCES <files...> LIBS <targets...>): the SOURCES as an object library
# <name>_lint that nothing builds, so that the compile commands scripts/lint reads hold them with
# the include folders and definitions of LIBS (sources the main tree never compiles: the fuzz
# targets, the installed consumers).
function(_vq_lint_only name)
  cmake_parse_arguments(O "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name}_lint OBJECT EXCLUDE_FROM_ALL ${O_SOURCES})
  target_link_libraries(${name}_lint PRIVATE ${O_LIBS})
endfunction()

# vq_add_fuzz_test(<name> SOURCES <files...> [LIBS <targets...>] [SECONDS <n>] [TIMEOUT <s>]
#                  [SEEDS <folders...>] [SEED_COMMAND <command...>])
# A libFuzzer target <name>, built by clang in the fuzz tree (fuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer on it and on the libraries it links), and a test <name> (label fuzz)
# that runs it for SECONDS (default 5) from the SEEDS folders and what SEED_COMMAND writes into
# the folder given as its last argument. Any finding fails the test. The corpus is kept in
# <build folder>/<name>/corpus, so a longer run by hand continues from it (see CONTRIBUTING.md).
function(vq_add_fuzz_test name)
  cmake_parse_arguments(F "" "SECONDS;TIMEOUT" "SOURCES;LIBS;SEEDS;SEED_COMMAND" ${ARGN})
  if(VQ_SIDE_TREE STREQUAL "fuzz")
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    return()
  endif()
  _vq_registers_side_tests(registers)
  if(NOT registers)
    return()
  endif()
  _vq_lint_only(${name} SOURCES ${F_SOURCES} LIBS ${F_LIBS})
  if(NOT F_SECONDS)
    set(F_SECONDS 5)
  endif()
  if(NOT F_TIMEOUT)
    set(F_TIMEOUT 300)
  endif()
  _vq_tree_use(fuzz fuzz "${VQ_SUBSYSTEMS}" ${name})
  file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  set(seed_args ${F_SEEDS})
  if(F_SEED_COMMAND)
    list(APPEND seed_args -- ${F_SEED_COMMAND})
  endif()
  add_test(NAME ${name} COMMAND sh ${VQ_CMAKE_DIR}/fuzz_run.sh ${VQ_TREES_DIR}/fuzz/${rel}/${name}
    ${CMAKE_CURRENT_BINARY_DIR}/${name} ${F_SECONDS} ${seed_args})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${F_TIMEOUT}
    FIXTURES_REQUIRED vq_tree_fuzz ENVIRONMENT "VQ_PYTHON=${VQ_PYTHON}")
endfunction()

# vq_plain_file(<variable> <target>): the path of <target>'s file in the tree without sanitizers,
# for the COMMAND or ENVIRONMENT of vq_add_plain_test.
function(vq_plain_file out target)
  _vq_tree_file(path plain ${target})
  set(${out} ${path} PARENT_SCOPE)
endfunction()

# vq_add_plain_test(<name> TARGETS <targets...> COMMAND <command...> [WORKDIR <dir>]
#                   [FIXTURES <ctest fixtures...>] [LABELS <labels...>]
#                   [ENVIRONMENT <VAR=value...>] [TIMEOUT <seconds>])
# A test whose code must be built without sanitizers (loaded by a Debian program or into an audit
# namespace): TARGETS are built in the plain tree (configured with the tests on, so test programs
# may be among them) and COMMAND runs, naming their files through vq_plain_file. Label plain.
function(vq_add_plain_test name)
  _vq_registers_side_tests(registers)
  if(NOT registers)
    return()
  endif()
  cmake_parse_arguments(P "" "WORKDIR;TIMEOUT" "TARGETS;COMMAND;FIXTURES;LABELS;ENVIRONMENT" ${ARGN})
  _vq_tree_use(plain plain "${VQ_SUBSYSTEMS}" ${P_TARGETS})
  if(NOT P_WORKDIR)
    set(P_WORKDIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${P_COMMAND} WORKING_DIRECTORY ${P_WORKDIR})
  # Each list goes in as one quoted value: spread out, its items would be read as properties.
  list(PREPEND P_LABELS plain)
  list(PREPEND P_ENVIRONMENT TZ=UTC "VQ_PYTHON=${VQ_PYTHON}")
  list(PREPEND P_FIXTURES vq_tree_plain)
  set_tests_properties(${name} PROPERTIES LABELS "${P_LABELS}" ENVIRONMENT "${P_ENVIRONMENT}"
    FIXTURES_REQUIRED "${P_FIXTURES}")
  if(P_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${P_TIMEOUT})
  endif()
endfunction()
