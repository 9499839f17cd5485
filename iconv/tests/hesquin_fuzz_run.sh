#!/bin/sh
# Builds the _icv_iconv fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs it for a bounded time from a few seeds of its own. Any finding fails the run.
#   hesquin_fuzz_run.sh <iconv source dir> <work dir> <seconds>
# A longer run by hand: hesquin_fuzz_run.sh iconv /tmp/hesquinfuzz 3600
set -eu
src=$(cd "$1" && pwd)
work=$2
seconds=${3:-20}
mkdir -p "$work/seeds" "$work/corpus"

clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src/include" -I"$src/src" \
  "$src/tests/hesquin_fuzz_target.cpp" \
  "$src/src/hesquin.cpp" "$src/src/hkscs_table.cpp" "$src/src/utf8_tables.cpp" \
  -o "$work/hesquin_fuzz"

# Seeds: an 8-byte seed, then text with Chinese, ASCII, substitutes, a bad byte and a cut end.
printf '\001\002\003\004\005\006\007\010\344\270\255\346\226\207 abc \342\202\254 \360\240\200\200' > "$work/seeds/text"
printf '\011\000\000\000\000\000\000\000A\343\200\200\355\240\200B\343\200' > "$work/seeds/bad"

cd "$work"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  ./hesquin_fuzz -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=256 \
  -print_final_stats=1 corpus seeds
