#!/bin/sh
# Builds the named targets in a tree without sanitizers, for code that a traced program's loader
# puts in an audit namespace, where a sanitizer runtime cannot come first.
#   plain_tree.sh <repository root> <work dir> <subsystems> <targets>
set -eu
root=$(cd "$1" && pwd)
work=$2
subsystems=$3
targets=$(echo "$4" | tr ';' ' ')
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
# shellcheck disable=SC2086
cmake -S "$root" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=OFF -DVQ_WERROR=ON \
  -DVQ_TESTS=OFF -DVQ_SUBSYSTEMS="$subsystems" $launcher >/dev/null
# shellcheck disable=SC2086
cmake --build "$work" --target $targets -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
