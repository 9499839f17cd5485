#!/bin/sh
# Runs a libFuzzer target of the fuzz tree for a bounded time; any finding fails the run. The
# corpus grows in <work>/corpus across runs; seeds come from folders and from a command that
# writes them into the folder given as its last argument.
#   fuzz_run.sh <program> <work dir> <seconds> [<seed folder>...] [-- <seed command...>]
set -eu
program=$1
work=$2
seconds=$3
shift 3
mkdir -p "$work/corpus" "$work/seeds"
dirs="corpus"
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  dirs="$dirs $1"
  shift
done
if [ $# -gt 0 ]; then
  shift
  "$@" "$work/seeds"
  dirs="$dirs seeds"
fi
cd "$work"
unset TSAN_OPTIONS
# shellcheck disable=SC2086
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  "$program" -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=256 \
  -print_final_stats=1 $dirs
