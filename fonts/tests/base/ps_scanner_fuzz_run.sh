#!/bin/sh
# Builds the PostScript scanner fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time, seeded with the smaller CMaps of
# poppler-data and the hand-written token file. Any finding fails the run.
#   ps_scanner_fuzz_run.sh <fonts source dir> <work dir> <seconds>
# A longer run by hand: ps_scanner_fuzz_run.sh fonts /tmp/psfuzz 3600
set -eu
src=$(cd "$1" && pwd)
work=$2
seconds=${3:-20}
mkdir -p "$work/seeds" "$work/corpus"

clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src/base/include" -I"$src/tests/base" \
  "$src/tests/base/ps_scanner_fuzz_target.cpp" \
  "$src"/base/crc32.cpp "$src"/base/string.cpp "$src"/base/string_edit.cpp \
  "$src"/base/string_search.cpp "$src"/base/lstring.cpp "$src"/base/regexp.cpp \
  "$src"/base/filename.cpp "$src"/base/file.cpp "$src"/base/ps_scanner.cpp \
  -o "$work/ps_scanner_fuzz"

find /usr/share/poppler/cMap -type f -size -16k -exec cp {} "$work/seeds/" \;
cp "$src/tests/data/ps_tokens.ps" "$work/seeds/"

cd "$work"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  ./ps_scanner_fuzz -max_total_time="$seconds" -max_len=70000 -timeout=10 -rss_limit_mb=1024 \
  -print_final_stats=1 corpus seeds
