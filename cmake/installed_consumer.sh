#!/bin/sh
# The installed-consumer checks (see vq_add_installed_consumer in VqInstall.cmake).
#   installed_consumer.sh install <build tree> <prefix> [components, comma-separated]
#       installs the tree, or only the components named, into a fresh <prefix>
#   installed_consumer.sh run <prefix> <work dir> <program.c|.cpp> <modules, comma-separated> [args...]
#       builds the C (or C++) program against the installed files through pkg-config and runs it; fails
#       when it fails or when it loads a library of this project from outside <prefix>
set -eu
mode=$1
shift
if [ "$mode" = install ]; then
  rm -rf "$2"
  if [ -z "${3:-}" ]; then
    cmake --install "$1" --prefix "$2" >/dev/null
    exit 0
  fi
  for component in $(printf '%s' "$3" | tr ',' ' '); do
    cmake --install "$1" --prefix "$2" --component "$component" >/dev/null
  done
  exit 0
fi

prefix=$(cd "$1" && pwd)
work=$2
source=$3
modules=$(printf '%s' "$4" | tr ',' ' ')
shift 4
rm -rf "$work"
mkdir -p "$work"
pcdir=$(find "$prefix" -type d -name pkgconfig -path '*/lib*' | head -n 1)
[ -n "$pcdir" ] || { echo "no pkgconfig folder under $prefix" >&2; exit 1; }
export PKG_CONFIG_PATH="$pcdir"
# shellcheck disable=SC2086
cflags=$(pkg-config --cflags $modules)
# shellcheck disable=SC2086
libs=$(pkg-config --libs $modules)
case "$source" in
  *.cpp) compiler="c++ -std=c++17" ;;
  *) compiler="cc -std=c11" ;;
esac
# shellcheck disable=SC2086
$compiler -Wall -Wextra -Werror $cflags "$source" -o "$work/consumer" $libs

# pkg:<module>:<variable> arguments stand for the installed value.
for arg in "$@"; do
  case "$arg" in
    pkg:*:*)
      module=${arg#pkg:}
      variable=${module#*:}
      module=${module%%:*}
      arg=$(pkg-config --variable="$variable" "$module") ;;
  esac
  set -- "$@" "$arg"
  shift
done

libdir=$(pkg-config --variable=libdir "$(echo "$modules" | cut -d' ' -f1)")
unset ASAN_OPTIONS UBSAN_OPTIONS
LD_LIBRARY_PATH="$libdir" LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld" "$work/consumer" "$@"
# Every shared object of this project (a file name the installation holds) that was initialised
# came from the prefix, and one was when the program needs one.
names=$(find "$prefix" -name '*.so*' \( -type f -o -type l \) -printf '%f\n' | sort -u)
ours() {
  while read -r file; do
    if printf '%s\n' "$names" | grep -qxF "${file##*/}"; then echo "$file"; fi
  done
}
loaded=$(cat "$work"/ld.* | sed -n 's/.*calling init: //p' | ours)
needed=$(readelf -d "$work/consumer" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p' | ours)
if [ -z "$loaded" ] && [ -n "$needed" ]; then
  echo "no library of this project was loaded" >&2
  exit 1
fi
status=0
for file in $loaded; do
  case $(readlink -f "$file") in
    "$prefix"/*) ;;
    *) echo "loaded from outside the installation: $file" >&2; status=1 ;;
  esac
done
exit $status
