#!/bin/sh
# Runs one Java test program in a JVM of its own with JNI checking on; fails when the program
# fails or the JVM reports a JNI warning. Usage: java_run.sh JAVA CLASS_PATH LIBRARY_PATH CLASS ARGS...
java=$1
class_path=$2
library_path=$3
shift 3
err=$(mktemp) || exit 1
trap 'rm -f "$err"' EXIT
if [ -n "$VQ_JAVA_ASAN_RUNTIME" ]; then
  # The JVM probes memory through SIGSEGV and keeps what it allocates until it ends.
  LD_PRELOAD=$VQ_JAVA_ASAN_RUNTIME
  ASAN_OPTIONS=handle_segv=0:detect_leaks=0:allow_user_segv_handler=1
  export LD_PRELOAD ASAN_OPTIONS
fi
"$java" -Xcheck:jni -Djava.library.path="$library_path" -cp "$class_path" "$@" 2>"$err"
status=$?
cat "$err" >&2
if grep -q -e "WARNING in native method" -e "WARNING: JNI local refs" \
    -e "FATAL ERROR in native method" "$err"; then
  echo "java_run.sh: the JVM reported a JNI fault" >&2
  status=1
fi
exit $status
