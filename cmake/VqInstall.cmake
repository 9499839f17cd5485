# Installation as a Debian user expects it: `cmake --install <build> --prefix <dir>` puts
# programs, libraries (shared ones with their sonames, static forms where they are deliverables),
# each library's published headers and a pkg-config file per published library under the
# GNUInstallDirs paths. The pkg-config files locate the prefix from their own folder, so one
# configured build can be installed under any prefix.
include(GNUInstallDirs)

# Every installed target; `cmake --install` needs them built (the installed-consumer checks build
# this in the tree without sanitizers).
if(NOT TARGET vq_installable)
  add_custom_target(vq_installable)
endif()

# The soname version of the shared libraries unless one says otherwise.
set(VQ_SOVERSION 1)

# vq_install_library(<target> [STATIC <static target>] [SOVERSION <n>] [DESTINATION <dir>]
#   [EXPORTS <version script> [TEST_EXPORTS <version script>] [TEST_SOURCES <files...>]]
#   [HEADERS <files...>] [HEADER_DIR <folder under include/>]
#   [PKGCONFIG <module> DESCRIPTION <text> [REQUIRES <modules...>] [LIBS <flags...>]
#    [LIBS_PRIVATE <flags...>] [CFLAGS <flags...>] [VARIABLES <name=value...>]])
# Installs <target>: a shared library as lib<name>.so.<SOVERSION> (default VQ_SOVERSION), with
# that soname and the development link, or, with DESTINATION (a plug-in opened by file name), as
# the plain file in that folder; a static library into the library folder. STATIC installs the
# static form of the same library beside it under the same name (lib<name>.a). HEADERS go to
# include/<HEADER_DIR>, which is what the pkg-config file's Cflags name. LIBS are flags every
# consumer needs (for a library with no shared form in the library folder, what it links itself);
# CFLAGS what its headers need beyond their folder (jni.h); VARIABLES become pkg-config variables
# (their values may use ${prefix}, ${libdir} and ${includedir}).
# A shared library exports only what its version script EXPORTS lists (kept beside the library:
# the names of its installed headers, or those its loader looks up); the install test checks the
# installed file against that list. TEST_EXPORTS names what the library's tests reach beyond it,
# and TEST_SOURCES the test seams that define some of it: in a build with tests (or fuzz targets)
# the library of the tree is that test build, and the installed file is the same objects without
# the seams, linked again under the library's name with EXPORTS alone.
function(vq_install_library target)
  cmake_parse_arguments(L ""
    "STATIC;SOVERSION;DESTINATION;HEADER_DIR;PKGCONFIG;DESCRIPTION;EXPORTS;TEST_EXPORTS"
    "HEADERS;REQUIRES;LIBS;LIBS_PRIVATE;CFLAGS;VARIABLES;TEST_SOURCES" ${ARGN})
  get_target_property(type ${target} TYPE)
  get_target_property(output ${target} OUTPUT_NAME)
  if(NOT output)
    set(output ${target})
  endif()
  set(tree_target ${target})
  if(type STREQUAL "SHARED_LIBRARY")
    _vq_library_exports(${target} ${output} "${L_EXPORTS}" "${L_TEST_EXPORTS}" "${L_TEST_SOURCES}")
    set(target ${VQ_INSTALLED_TARGET})
  endif()
  add_dependencies(vq_installable ${target})

  if(type STREQUAL "SHARED_LIBRARY" AND L_DESTINATION)
    install(TARGETS ${target} LIBRARY DESTINATION ${L_DESTINATION} NAMELINK_SKIP)
  elseif(type STREQUAL "SHARED_LIBRARY")
    if(NOT L_SOVERSION)
      set(L_SOVERSION ${VQ_SOVERSION})
    endif()
    set_target_properties(${tree_target} ${target} PROPERTIES VERSION ${L_SOVERSION}.0.0
      SOVERSION ${L_SOVERSION})
    install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  elseif(type STREQUAL "STATIC_LIBRARY")
    install(TARGETS ${target} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  else()
    message(FATAL_ERROR "vq_install_library(${target}): not a library (${type})")
  endif()
  if(L_STATIC)
    set_target_properties(${L_STATIC} PROPERTIES OUTPUT_NAME ${output})
    install(TARGETS ${L_STATIC} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    add_dependencies(vq_installable ${L_STATIC})
  endif()

  set(includedir ${CMAKE_INSTALL_INCLUDEDIR})
  if(L_HEADER_DIR)
    string(APPEND includedir /${L_HEADER_DIR})
  endif()
  if(L_HEADERS)
    install(FILES ${L_HEADERS} DESTINATION ${includedir})
    # Every library that installs headers installs a pkg-config file (the install test checks).
    set(pc_file -)
    if(L_PKGCONFIG)
      set(pc_file ${CMAKE_INSTALL_LIBDIR}/pkgconfig/${L_PKGCONFIG}.pc)
    endif()
    set_property(GLOBAL APPEND PROPERTY VQ_INSTALLED_MANIFEST "headers ${tree_target} ${pc_file}")
  endif()

  if(L_PKGCONFIG)
    # What an installed consumer of the module needs installed (see vq_add_installed_consumer).
    set_property(GLOBAL PROPERTY VQ_PKG_${L_PKGCONFIG}_COMPONENT
      ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME})
    set_property(GLOBAL PROPERTY VQ_PKG_${L_PKGCONFIG}_REQUIRES "${L_REQUIRES}")
    set_property(GLOBAL PROPERTY VQ_PKG_${L_PKGCONFIG}_TARGET ${tree_target})
    set(cflags "-I\${includedir}")
    if(L_HEADER_DIR)
      string(APPEND cflags "/${L_HEADER_DIR}")
    endif()
    foreach(flag IN LISTS L_CFLAGS)
      string(APPEND cflags " ${flag}")
    endforeach()
    _vq_pkgconfig_prefix(prefix)
    list(JOIN L_REQUIRES ", " requires)
    list(JOIN L_LIBS " " libs)
    list(JOIN L_LIBS_PRIVATE " " libs_private)
    set(text "prefix=${prefix}\nexec_prefix=\${prefix}\n")
    string(APPEND text "libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n")
    string(APPEND text "includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\n")
    foreach(variable IN LISTS L_VARIABLES)
      string(APPEND text "${variable}\n")
    endforeach()
    string(APPEND text "\nName: ${L_PKGCONFIG}\nDescription: ${L_DESCRIPTION}\n")
    string(APPEND text "Version: ${PROJECT_VERSION}\n")
    if(requires)
      string(APPEND text "Requires: ${requires}\n")
    endif()
    string(STRIP "-L\${libdir} -l${output} ${libs}" libs)
    string(APPEND text "Libs: ${libs}\n")
    if(libs_private)
      string(APPEND text "Libs.private: ${libs_private}\n")
    endif()
    string(APPEND text "Cflags: ${cflags}\n")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${L_PKGCONFIG}.pc "${text}")
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${L_PKGCONFIG}.pc
      DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endif()
endfunction()

# Links the shared library <target> with its version script and records the script as the list
# of names its installed file <output> may export. Sets VQ_INSTALLED_TARGET in the caller to the
# target whose file is installed: <target>, or <target>_installed beside a test build.
macro(_vq_library_exports target output exports test_exports test_sources)
  set(VQ_INSTALLED_TARGET ${target})
  if(NOT "${exports}" STREQUAL "")
    get_filename_component(_vq_exports "${exports}" ABSOLUTE)
    get_target_property(_vq_prefix ${target} PREFIX)
    if(NOT DEFINED _vq_prefix OR _vq_prefix MATCHES "NOTFOUND$")
      set(_vq_prefix ${CMAKE_SHARED_LIBRARY_PREFIX})
    endif()
    set_property(GLOBAL APPEND PROPERTY VQ_INSTALLED_MANIFEST
      "shared ${_vq_prefix}${output} ${_vq_exports}")
    # The fuzz tree builds without tests but with fuzz targets, which reach the same seams.
    if((VQ_TESTS OR VQ_SIDE_TREE STREQUAL "fuzz")
        AND NOT "${test_exports}${test_sources}" STREQUAL "")
      _vq_installed_build(${target} ${output} "${test_sources}")
      set(VQ_INSTALLED_TARGET ${target}_installed)
      _vq_test_script(_vq_tree_exports ${target} ${_vq_exports} "${test_exports}")
      _vq_link_exports(${target} ${_vq_tree_exports})
    endif()
    _vq_link_exports(${VQ_INSTALLED_TARGET} ${_vq_exports})
  endif()
endmacro()

function(_vq_link_exports target script)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# <target>_installed: the objects of <target> other than the TEST_SOURCES' ones, linked as the
# file <target> makes, with what <target> links, in the folder installed/.
function(_vq_installed_build target output test_sources)
  set(objects $<TARGET_OBJECTS:${target}>)
  # Objects of object libraries the target is made of.
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "^\\$<TARGET_OBJECTS:")
  set(shared_objects ${sources})
  if(test_sources)
    target_sources(${target} PRIVATE ${test_sources})
    set(names)
    foreach(source IN LISTS test_sources)
      get_filename_component(name ${source} NAME)
      string(REPLACE "." "\\." name ${name})
      list(APPEND names "/${name}\\.o$")
    endforeach()
    list(JOIN names "|" pattern)
    set(objects "$<FILTER:${objects},EXCLUDE,${pattern}>")
  endif()
  add_library(${target}_installed SHARED ${objects} ${shared_objects})
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(libs)
    target_link_libraries(${target}_installed PRIVATE ${libs})
  endif()
  get_target_property(options ${target} LINK_OPTIONS)
  if(options)
    target_link_options(${target}_installed PRIVATE ${options})
  endif()
  set_target_properties(${target}_installed PROPERTIES OUTPUT_NAME ${output}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/installed)
endfunction()

# The version script of a test build: the global names of <test script> (a script of its own,
# with a global part only) added to those of <script>.
function(_vq_test_script out target script test_script)
  set(combined ${CMAKE_CURRENT_BINARY_DIR}/${target}.tests.map)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  file(READ ${script} text)
  if(NOT "${test_script}" STREQUAL "")
    get_filename_component(test_script "${test_script}" ABSOLUTE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${test_script})
    file(READ ${test_script} extra)
    string(FIND "${extra}" "global:" start)
    string(FIND "${extra}" "}" end REVERSE)
    math(EXPR start "${start} + 7")
    math(EXPR length "${end} - ${start}")
    string(SUBSTRING "${extra}" ${start} ${length} extra)
    string(REPLACE "  local:" "${extra}  local:" text "${text}")
  endif()
  file(WRITE ${combined} "${text}")
  set(${out} ${combined} PARENT_SCOPE)
endfunction()

# vq_install_program(<targets...>): programs into bin/.
function(vq_install_program)
  foreach(target IN LISTS ARGN)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    add_dependencies(vq_installable ${target})
  endforeach()
endfunction()

# The prefix as a pkg-config file finds it: relative to the file's own folder.
function(_vq_pkgconfig_prefix out)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(${out} "${CMAKE_INSTALL_PREFIX}" PARENT_SCOPE)
    return()
  endif()
  file(RELATIVE_PATH up "/p/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/p")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(${out} "\${pcfiledir}/${up}" PARENT_SCOPE)
endfunction()

# vq_add_installed_consumer(<name> SOURCE <file.c|file.cpp> PKGCONFIG <modules...>
#   [ARGS <arguments...>])
# Installs, from the tree without sanitizers, what the consumers need into <build>/installed (once
# per run, fixture vq_installed): the install components (one per subsystem folder) of the modules
# they name and of the modules those require. It then compiles the C (or, for a .cpp file,
# C++17) program SOURCE with the flags `pkg-config --cflags --libs <modules>` give, against the
# installed files only, and runs it with ARGS; an argument pkg:<module>:<variable> stands for
# that pkg-config variable. The test fails when the program fails or any library of this project
# it loads lies outside the prefix. Test vq_install_everything installs the whole main tree once
# more, so every install rule runs.
function(vq_add_installed_consumer name)
  _vq_registers_side_tests(registers)
  if(NOT registers)
    return()
  endif()
  cmake_parse_arguments(C "" "SOURCE" "PKGCONFIG;ARGS" ${ARGN})
  set(modules ${C_PKGCONFIG})
  foreach(arg IN LISTS C_ARGS)
    if(arg MATCHES "^pkg:([^:]+):")
      list(APPEND modules ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VQ_INSTALLED_CONSUMER_MODULES ${modules})
  # The lint reads the program through the published headers of its modules' libraries.
  set(libs)
  foreach(module IN LISTS modules)
    get_property(target GLOBAL PROPERTY VQ_PKG_${module}_TARGET)
    list(APPEND libs ${target})
  endforeach()
  _vq_lint_only(${name} SOURCES ${C_SOURCE} LIBS ${libs})
  get_filename_component(source ${C_SOURCE} ABSOLUTE)
  string(REPLACE ";" "," modules "${C_PKGCONFIG}")
  add_test(NAME ${name} COMMAND sh ${VQ_CMAKE_DIR}/installed_consumer.sh run
    ${CMAKE_BINARY_DIR}/installed ${CMAKE_CURRENT_BINARY_DIR}/${name} ${source} ${modules} ${C_ARGS})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED vq_installed LABELS install
    TIMEOUT 300)
endfunction()

# Once every folder has registered its consumers (called by the side trees' setup): the plain tree
# builds the installed targets of the components they need, and the fixture installs those.
function(_vq_finish_installed_consumers)
  get_property(pending GLOBAL PROPERTY VQ_INSTALLED_CONSUMER_MODULES)
  if(NOT pending)
    return()
  endif()
  set(seen)
  set(components)
  while(pending)
    list(POP_FRONT pending module)
    if(module IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${module})
    get_property(component GLOBAL PROPERTY VQ_PKG_${module}_COMPONENT)
    if(NOT component)
      continue() # a module of the system's, such as x11
    endif()
    get_property(requires GLOBAL PROPERTY VQ_PKG_${module}_REQUIRES)
    list(APPEND components ${component})
    list(APPEND pending ${requires})
  endwhile()
  list(REMOVE_DUPLICATES components)
  list(SORT components)

  # A target's install rules are in the component of its subsystem folder.
  get_target_property(installable vq_installable MANUALLY_ADDED_DEPENDENCIES)
  if(NOT installable)
    set(installable)
  endif()
  set(targets)
  foreach(target IN LISTS installable)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    string(REGEX REPLACE "/.*" "" folder "${rel}")
    if(folder IN_LIST components)
      list(APPEND targets ${target})
    endif()
  endforeach()
  _vq_tree_use(plain plain "${VQ_SUBSYSTEMS}" ${targets})

  string(REPLACE ";" "," components "${components}")
  add_test(NAME vq_install_prefix COMMAND sh ${VQ_CMAKE_DIR}/installed_consumer.sh install
    ${VQ_PLAIN_TREE_DIR} ${CMAKE_BINARY_DIR}/installed ${components})
  set_tests_properties(vq_install_prefix PROPERTIES FIXTURES_SETUP vq_installed
    FIXTURES_REQUIRED vq_tree_plain LABELS install TIMEOUT 300)
  add_test(NAME vq_install_everything COMMAND sh ${VQ_CMAKE_DIR}/installed_consumer.sh install
    ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/installed_everything)
  set_tests_properties(vq_install_everything PROPERTIES LABELS install TIMEOUT 300
    FIXTURES_SETUP vq_installed_everything)

  # What the whole installation shows: each shared library only the names of its list, and a
  # pkg-config file for each library that installs headers.
  get_property(manifest GLOBAL PROPERTY VQ_INSTALLED_MANIFEST)
  list(JOIN manifest "\n" manifest)
  file(WRITE ${CMAKE_BINARY_DIR}/installed_manifest.txt "${manifest}\n")
  add_test(NAME vq_installed_exports COMMAND ${VQ_PYTHON} ${VQ_CMAKE_DIR}/installed_exports.py
    ${CMAKE_BINARY_DIR}/installed_everything ${CMAKE_BINARY_DIR}/installed_manifest.txt)
  set_tests_properties(vq_installed_exports PROPERTIES LABELS install
    FIXTURES_REQUIRED vq_installed_everything)
endfunction()
