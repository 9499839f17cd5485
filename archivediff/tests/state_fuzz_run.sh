#!/bin/sh
# Builds the state-list fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehavior-
# Sanitizer) and runs it for a bounded time from a few seed lists. Any finding fails the run.
#   state_fuzz_run.sh <archivediff source dir> <work dir> <seconds>
# A longer run by hand: state_fuzz_run.sh archivediff /tmp/statefuzz 3600
set -eu
src=$(cd "$1" && pwd)
work=$2
seconds=${3:-15}
mkdir -p "$work/seeds" "$work/corpus"

clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src/src" \
  "$src/tests/state_fuzz_target.cpp" \
  "$src/src/memory.cpp" "$src/src/messages.cpp" "$src/src/line_reader.cpp" \
  "$src/src/fields.cpp" "$src/src/file_info.cpp" "$src/src/filter_table.cpp" \
  "$src/src/filter_list.cpp" "$src/src/state_number.cpp" "$src/src/state_check.cpp" \
  -o "$work/state_fuzz"

# Seeds: filter parts with every entry form, and state lines of every kind, some malformed.
printf '+ /\n- /var\n. /etc\n# note\nchecklist\n/\tMNAD@@@@\t@@@@@@@@\t@@@@@@@@\td\n\\d/\n' \
  > "$work/seeds/directory"
printf 'checklist\n/l\tOOAJ@@@@\t@@@@@@@@\t@@@@@@@@\tl\ttarget\n/f\tDJAH@@@@\tA@\t@@@@@@@@\tANJDCBKF\tB@@@@@@@\n\\\n' \
  > "$work/seeds/link_and_file"
printf 'checklist\n/b\tDJAF@@@@\t@@@@@@@@\t@@@@@@@@\tANJDCBKF\t\n/n\tN\n/o\tO\tMNAD@@@@\n/s\tsmode\n\\d\n' \
  > "$work/seeds/device_and_tags"

cd "$work"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  ./state_fuzz -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=256 \
  -print_final_stats=1 corpus seeds
