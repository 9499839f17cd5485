# Java test programs run by the `java` launcher, one JVM per CTest test, against native libraries
# of this project: vq_add_java_test. The pinned JDK, vq_jni and UseJava's add_jar come from
# VqJava.cmake, which VqBuild.cmake includes for the whole tree.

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
#                  [WRAPPER <command...>] [ARGS <arguments...>] [PROGRAMS <targets...>]
#                  [ENVIRONMENT <VAR=value...>] [LABELS ...] [TIMEOUT s])
# Runs `java -Xcheck:jni -Djava.library.path=<folders of the NATIVES> -cp <jar> <CLASS> <ARGS>`
# through cmake/java_run.sh, after the WRAPPER command when one is given (a script that sets up
# what the program needs and then runs the rest of its command line). PROGRAMS are in its
# environment as VQ_PROGRAM_<NAME> (vq_add_command_test). The test fails when the program exits
# non-zero or the JVM's standard error holds a JNI warning. Never under valgrind or
# ThreadSanitizer: the JVM uses signals of its own.
function(vq_add_java_test name)
  if(NOT VQ_TESTS)
    return()
  endif()
  cmake_parse_arguments(J "" "JAR;CLASS;TIMEOUT" "NATIVES;WRAPPER;ARGS;PROGRAMS;ENVIRONMENT;LABELS"
    ${ARGN})
  vq_join_target_paths(library_path TARGET_FILE_DIR ${J_NATIVES})
  add_test(NAME ${name} COMMAND ${J_WRAPPER} sh ${VQ_CMAKE_DIR}/java_run.sh ${Java_JAVA_EXECUTABLE}
    "$<TARGET_PROPERTY:${J_JAR},JAR_FILE>" "${library_path}" ${J_CLASS} ${J_ARGS})
  set(environment "VQ_JAVA_ASAN_RUNTIME=${VQ_JAVA_ASAN_RUNTIME}" ${J_ENVIRONMENT})
  _vq_command_test_properties(${name} "${J_PROGRAMS}" "java;${J_LABELS}" "${environment}")
  if(J_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${J_TIMEOUT})
  endif()
endfunction()
