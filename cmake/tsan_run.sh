#!/bin/sh
# Builds one test program with ThreadSanitizer in a build tree of its own (the sanitizer cannot
# share a build with AddressSanitizer) and runs it; any report fails the run. Tests of one
# subsystem share one such tree, so its libraries are built once.
#   tsan_run.sh <repository root> <work dir> <subsystems> <target> <program path inside the work dir>
set -eu
root=$(cd "$1" && pwd)
work=$2
subsystems=$3
target=$4
program=$5
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
# shellcheck disable=SC2086
cmake -S "$root" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=thread -O1" -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DVQ_SUBSYSTEMS="$subsystems" $launcher >/dev/null
cmake --build "$work" --target "$target" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
unset ASAN_OPTIONS
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$work/$program"
