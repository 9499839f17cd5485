#!/bin/sh
# Configures and builds one side tree (see VqSideTrees.cmake): the tests of the tree then run its
# programs. Configuring again is cheap, and ccache keeps rebuilds of unchanged code short.
#   side_tree.sh <repository root> <tree> <tsan|fuzz|plain> <subsystems, comma-separated, or all>
#                <warnings as errors: ON|OFF> <parallel jobs> <targets...>
set -eu
root=$(cd "$1" && pwd)
tree=$2
kind=$3
subsystems=$4
werror=$5
jobs=$6
shift 6
[ "$subsystems" = all ] && subsystems=""
subsystems=$(printf '%s' "$subsystems" | tr ',' ';')

set -- "$@"
targets="$*"
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
# Debug information costs more compile time than anything else: a tree gets the least its reports
# need (line tables for ThreadSanitizer and fuzzer reports, none where nothing is reported).
case "$kind" in
  tsan)
    debug="-g1"
    flags="-fsanitize=thread -O1"
    set -- -DVQ_TESTS=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread ;;
  fuzz)
    debug="-gline-tables-only"
    flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -O1"
    set -- -DVQ_TESTS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" ;;
  plain)
    debug=""
    set -- -DVQ_TESTS=ON ;;
  *)
    echo "side_tree.sh: unknown kind $kind" >&2
    exit 2 ;;
esac
# shellcheck disable=SC2086
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=OFF \
  -DCMAKE_C_FLAGS_DEBUG="$debug" -DCMAKE_CXX_FLAGS_DEBUG="$debug" \
  -DVQ_WERROR="$werror" -DVQ_SIDE_TREE="$kind" -DVQ_SUBSYSTEMS="$subsystems" $launcher "$@" >/dev/null
# shellcheck disable=SC2086
cmake --build "$tree" --target $targets -j "$jobs"
