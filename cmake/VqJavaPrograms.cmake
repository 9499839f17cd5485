# Java test programs run by the `java` launcher, one JVM per CTest test, against native libraries
# of this project. The JDK is Debian's OpenJDK 17, pinned by folder because a machine may carry
# other JDKs that FindJava/FindJNI would otherwise prefer. Gives vq_jni (jni.h), UseJava's add_jar
# and vq_add_java_test.
if(NOT DEFINED VQ_JAVA_HOME)
  set(VQ_JAVA_HOME /usr/lib/jvm/java-17-openjdk-amd64 CACHE PATH "The JDK the build uses")
endif()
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
if(NOT JAVA_INCLUDE_PATH MATCHES "^${VQ_JAVA_HOME}/")
  message(FATAL_ERROR "jni.h was found outside ${VQ_JAVA_HOME}: ${JAVA_INCLUDE_PATH}")
endif()
if(NOT TARGET vq_jni)
  add_library(vq_jni INTERFACE)
  target_include_directories(vq_jni SYSTEM INTERFACE ${JAVA_INCLUDE_PATH} ${JAVA_INCLUDE_PATH2})
endif()

# The JVM is not built with AddressSanitizer: in the sanitizer build the runner preloads its
# runtime, so a native library built with it can be loaded and its faults are still reported.
# The C++ runtime is preloaded with it, so that the sanitizer finds the exception functions it
# wraps when it starts (the launcher itself does not use C++).
set(VQ_JAVA_ASAN_RUNTIME "")
if(VQ_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE asan OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
    OUTPUT_VARIABLE cxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(VQ_JAVA_ASAN_RUNTIME "${asan} ${cxx}")
endif()

# vq_add_java_test(<name> JAR <jar target> CLASS <main class> [NATIVES <library targets...>]
#                  [WRAPPER <command...>] [ARGS <arguments...>] [ENVIRONMENT <VAR=value...>]
#                  [LABELS ...] [TIMEOUT s])
# Runs `java -Xcheck:jni -Djava.library.path=<folders of the NATIVES> -cp <jar> <CLASS> <ARGS>`
# through cmake/java_run.sh, after the WRAPPER command when one is given (a script that sets up
# what the program needs and then runs the rest of its command line). The test fails when the
# program exits non-zero or the JVM's standard error holds a JNI warning. Never under valgrind or
# ThreadSanitizer: the JVM uses signals of its own.
function(vq_add_java_test name)
  if(NOT VQ_TESTS)
    return()
  endif()
  cmake_parse_arguments(J "" "JAR;CLASS;TIMEOUT" "NATIVES;WRAPPER;ARGS;ENVIRONMENT;LABELS" ${ARGN})
  set(library_path "")
  foreach(lib IN LISTS J_NATIVES)
    if(library_path)
      string(APPEND library_path ":")
    endif()
    string(APPEND library_path "$<TARGET_FILE_DIR:${lib}>")
  endforeach()
  add_test(NAME ${name} COMMAND ${J_WRAPPER} sh ${VQ_CMAKE_DIR}/java_run.sh ${Java_JAVA_EXECUTABLE}
    "$<TARGET_PROPERTY:${J_JAR},JAR_FILE>" "${library_path}" ${J_CLASS} ${J_ARGS})
  set(environment TZ=UTC "VQ_JAVA_ASAN_RUNTIME=${VQ_JAVA_ASAN_RUNTIME}" ${J_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" LABELS "java;${J_LABELS}")
  if(J_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${J_TIMEOUT})
  endif()
endfunction()
