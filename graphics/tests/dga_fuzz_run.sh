#!/bin/sh
# Builds the graphics library's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) together with the scripted X server and the page writer, writes its
# seeds, and runs it for a bounded time. Any finding fails the run.
#   dga_fuzz_run.sh <repository root> <work dir> <seconds>
# A run of an hour by hand: dga_fuzz_run.sh . /tmp/dgafuzz 3600
set -eu
root=$(cd "$1" && pwd)
work=$2
seconds=${3:-20}
mkdir -p "$work/seeds" "$work/corpus" "$work/obj"

g="$root/graphics"
flags="-g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined"
includes="-I$g/include -I$g/src -I$g/tests/fixture -I$root/platform/sysinfo/include \
  -I$root/platform/fbcontrol/include -I$root/platform/winlock/include"
objs=""
for c in "$root"/platform/sysinfo/src/vq_sysinfo.c "$root"/platform/fbcontrol/src/vq_fbcontrol.c \
         "$root"/platform/winlock/src/vq_winlock.c; do
    o="$work/obj/$(basename "$c").o"
    # shellcheck disable=SC2086
    clang -std=c11 -Werror=implicit-function-declaration $flags -fsanitize=fuzzer-no-link $includes \
        -c "$c" -o "$o"
    objs="$objs $o"
done
for s in "$g"/src/*.cpp "$g"/tests/fixture/fake_x_server.cpp "$g"/tests/fixture/dga_pages.cpp; do
    o="$work/obj/$(basename "$s").o"
    # shellcheck disable=SC2086
    clang++ -std=c++17 $flags -fsanitize=fuzzer-no-link $includes -DVQ_DGA_OLD_SERVER_VENDOR='""' \
        -c "$s" -o "$o"
    objs="$objs $o"
done
# shellcheck disable=SC2086
clang++ -std=c++17 $flags -fsanitize=fuzzer $includes "$g/tests/dga_fuzz_target.cpp" $objs \
    -lX11 -lpthread -o "$work/dga_fuzz"
# shellcheck disable=SC2086
clang++ -std=c++17 $flags -DDGA_FUZZ_SEEDS $includes "$g/tests/dga_fuzz_target.cpp" \
    "$g/tests/fixture/dga_pages.cpp" -o "$work/dga_fuzz_seeds"
"$work/dga_fuzz_seeds" "$work/seeds"

cd "$work"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  ./dga_fuzz -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len=20000 \
  -print_final_stats=1 corpus seeds
