#!/bin/sh
# Builds the lock and error-state tests with ThreadSanitizer in a build tree of their own (the
# sanitizer cannot share a build with AddressSanitizer) and runs them; any report fails the run.
#   ldap_thread_tsan.sh <repository root> <work dir>
set -eu
root=$(cd "$1" && pwd)
work=$2
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
# shellcheck disable=SC2086
cmake -S "$root" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=thread -O1" -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DVQ_SUBSYSTEMS="platform;ldap" $launcher >/dev/null
cmake --build "$work" --target ldap_thread_test -j 4 >/dev/null
unset ASAN_OPTIONS
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$work/ldap/ldap_thread_test"
