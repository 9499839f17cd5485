# The JDK that Java-facing code builds against and runs in: Debian's OpenJDK 17, pinned by folder
# because a machine may carry other JDKs that FindJava/FindJNI would otherwise prefer. Gives the
# targets vq_jni (jni.h) and vq_jvm (jni.h and libjvm, with an rpath to its folder), UseJava's
# add_jar for the Java sources, and vq_add_jvm_test for test programs that create the JVM in their
# own process.
set(VQ_JVM_TEST_MAIN ${CMAKE_SOURCE_DIR}/platform/javahost/tests/support/vqjvm_main.cpp)
set(VQ_JAVA_HOME /usr/lib/jvm/java-17-openjdk-amd64 CACHE PATH "The JDK the build uses")
set(JAVA_HOME ${VQ_JAVA_HOME})
set(ENV{JAVA_HOME} ${VQ_JAVA_HOME})
set(Java_JAVAC_EXECUTABLE ${VQ_JAVA_HOME}/bin/javac CACHE FILEPATH "javac of the pinned JDK" FORCE)
set(Java_JAVA_EXECUTABLE ${VQ_JAVA_HOME}/bin/java CACHE FILEPATH "java of the pinned JDK" FORCE)
set(Java_JAR_EXECUTABLE ${VQ_JAVA_HOME}/bin/jar CACHE FILEPATH "jar of the pinned JDK" FORCE)
find_package(Java 17 REQUIRED COMPONENTS Runtime Development)
if(NOT Java_VERSION_MAJOR EQUAL 17)
  message(FATAL_ERROR "The JDK in ${VQ_JAVA_HOME} is ${Java_VERSION}, not 17")
endif()
find_package(JNI REQUIRED)
include(UseJava)
foreach(found ${JAVA_JVM_LIBRARY} ${JAVA_INCLUDE_PATH})
  if(NOT found MATCHES "^${VQ_JAVA_HOME}/")
    message(FATAL_ERROR "The JNI files were found outside ${VQ_JAVA_HOME}: ${found}")
  endif()
endforeach()
get_filename_component(VQ_JVM_LIBRARY_DIR ${JAVA_JVM_LIBRARY} DIRECTORY)
# What a program built elsewhere adds to include jni.h (pkg-config files of the JNI libraries).
set(VQ_JNI_CFLAGS -I${JAVA_INCLUDE_PATH} -I${JAVA_INCLUDE_PATH2})
set(CMAKE_JAVA_COMPILE_FLAGS --release 17 -encoding UTF-8 -Xlint:all -Werror)

if(NOT TARGET vq_jni)
  add_library(vq_jni INTERFACE)
  target_include_directories(vq_jni SYSTEM INTERFACE ${JAVA_INCLUDE_PATH} ${JAVA_INCLUDE_PATH2})
  add_library(vq_jvm INTERFACE)
  target_link_libraries(vq_jvm INTERFACE vq_jni ${JAVA_JVM_LIBRARY})
  target_link_options(vq_jvm INTERFACE "LINKER:-rpath,${VQ_JVM_LIBRARY_DIR}")
endif()

# vq_join_target_paths(<out> <TARGET_FILE|TARGET_FILE_DIR> <targets...>): the targets' files or
# folders, ':'-separated, as a java.library.path or a list of native files.
function(vq_join_target_paths out kind)
  set(paths "")
  foreach(target IN LISTS ARGN)
    list(APPEND paths "$<${kind}:${target}>")
  endforeach()
  list(JOIN paths ":" joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# Texts the JVM prints under -Xcheck:jni when native code misuses JNI; any of them fails a test.
set(VQ_JNI_CHECK_FAILURES
  "WARNING in native method" "WARNING: JNI local refs" "FATAL ERROR in native method")

# vq_add_jvm_test(<name> SOURCES <files...> [LIBS <targets...>] [JAVA <Java test drivers...>]
#                 [JARS <jar targets...>] [NATIVES <library targets...>]
#                 [JVM_OPTIONS <options...>] [PROGRAMS <targets...>] [DATA <paths...>]
#                 [DEFINITIONS <NAME=value...>] [DEPENDS <targets...>]
#                 [ENVIRONMENT <VAR=value...>] [LABELS <labels...>] [SLOW <test names...>]
#                 [CASE_LABELS <label>:<test>...] [TIMEOUT <seconds>] [JAVA_FIRST])
# A GoogleTest program (through vq_add_test) that creates the JVM in its own process with
# vqtest::jvmEnv() (platform/javahost/tests/support/vqjvm_test.h): the servlet-engine stand-in jar,
# the jar <name>_java built from the JAVA sources (against the stand-in jar) and the JARS on the
# class path, the folders of the NATIVES on java.library.path, -Xcheck:jni and the JVM_OPTIONS.
# VQ_JVM_NATIVE_FILES names the NATIVES' files, ':'-separated. Every test case runs in a process of
# its own, since a JVM cannot be made twice in one process. The JVM's own allocations outlive the
# process, so LeakSanitizer is told to pass over libjvm; a -Xcheck:jni warning fails the test. The
# program's main (vqjvm_main.cpp) makes the leak check itself and ends without running static
# destructors under the JVM's threads. Never for ThreadSanitizer or death tests. JAVA_FIRST puts the
# JAVA sources' jar before the stand-in jar, so that its classes shadow the engine's. PROGRAMS,
# DATA, DEFINITIONS, DEPENDS, LABELS, SLOW and CASE_LABELS are vq_add_test's; every test is
# labelled jvm.
function(vq_add_jvm_test name)
  if(NOT VQ_TESTS)
    return()
  endif()
  set(lists SOURCES LIBS JAVA JARS NATIVES JVM_OPTIONS PROGRAMS DATA DEFINITIONS DEPENDS
    ENVIRONMENT LABELS SLOW CASE_LABELS)
  cmake_parse_arguments(J "JAVA_FIRST" "TIMEOUT" "${lists}" ${ARGN})
  if(J_JAVA)
    add_jar(${name}_java SOURCES ${J_JAVA} INCLUDE_JARS servletengine OUTPUT_NAME ${name})
    list(PREPEND J_JARS ${name}_java)
  endif()
  set(timeout "")
  if(J_TIMEOUT)
    set(timeout TIMEOUT ${J_TIMEOUT})
  endif()
  vq_add_test(${name} SOURCES ${J_SOURCES} ${VQ_JVM_TEST_MAIN} NO_MAIN
    LIBS ${J_LIBS} vqjvm_test_support PROGRAMS ${J_PROGRAMS} DATA ${J_DATA}
    DEFINITIONS ${J_DEFINITIONS} DEPENDS ${J_DEPENDS} LABELS jvm ${J_LABELS}
    SLOW ${J_SLOW} CASE_LABELS ${J_CASE_LABELS}
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${VQ_CMAKE_DIR}/lsan_jvm.supp" ${J_ENVIRONMENT}
    FAIL_REGEX ${VQ_JNI_CHECK_FAILURES} ${timeout})
  set(class_path "$<TARGET_PROPERTY:servletengine,JAR_FILE>")
  foreach(jar IN LISTS J_JARS)
    if(J_JAVA_FIRST AND jar STREQUAL "${name}_java")
      string(PREPEND class_path "$<TARGET_PROPERTY:${jar},JAR_FILE>:")
    else()
      string(APPEND class_path ":$<TARGET_PROPERTY:${jar},JAR_FILE>")
    endif()
  endforeach()
  vq_join_target_paths(library_path TARGET_FILE_DIR ${J_NATIVES})
  vq_join_target_paths(native_files TARGET_FILE ${J_NATIVES})
  list(JOIN J_JVM_OPTIONS "\\n" options)
  target_compile_definitions(${name} PRIVATE VQ_JVM_CLASS_PATH="${class_path}"
    VQ_JVM_LIBRARY_PATH="${library_path}" VQ_JVM_NATIVE_FILES="${native_files}"
    VQ_JVM_OPTIONS="${options}")
  add_dependencies(${name} servletengine ${J_JARS} ${J_NATIVES})
endfunction()
