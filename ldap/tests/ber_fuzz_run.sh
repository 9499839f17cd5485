#!/bin/sh
# Builds the BER fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs it for a bounded time from seeds made by the pyasn1 peer. Any finding fails the run.
#   ber_fuzz_run.sh <ldap source dir> <work dir> <seconds>
# A longer run by hand: ber_fuzz_run.sh ldap /tmp/berfuzz 3600
set -eu
src=$(cd "$1" && pwd)
work=$2
seconds=${3:-20}
mkdir -p "$work/seeds" "$work/corpus"

clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src/include" -I"$src/ber" \
  "$src/tests/ber_fuzz_target.cpp" \
  "$src"/ber/ber_memory.cpp "$src"/ber/ber_values.cpp "$src"/ber/ber_element.cpp \
  "$src"/ber/ber_encode.cpp "$src"/ber/ber_decode.cpp "$src"/ber/ber_scanf.cpp \
  "$src"/ber/ber_sockbuf.cpp "$src"/ber/ber_io.cpp \
  -o "$work/ber_fuzz"

/usr/bin/python3 "$src/tests/data/ber_peer.py" corpus "$work/seeds"

cd "$work"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  ./ber_fuzz -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=256 \
  -print_final_stats=1 corpus seeds
