#!/bin/bash
# The hello servlet through vq-httpd and the servlet plug-in beside the same server sending a
# static file that holds the servlet's exact reply, in the same run: wrk -t2 -c16 -d10s on each in
# turn, three rounds after a warm-up; prints the median rates and their ratio, and the counter
# servlet with a session cookie beside them. The server runs the sample configuration
# (webserver/examples) with 8 workers and sticky attach. Use a build without sanitizers:
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_TESTS=OFF \
#     -DVQ_SUBSYSTEMS="platform;webserver"
#   ninja -C build/rel servlet_example
#   bench/servlet_vs_static.sh build/rel [seconds] [rounds]
set -eu
# shellcheck source=bench/vq_httpd_start.sh
. "$(dirname "$0")/vq_httpd_start.sh"
build=$(cd "$1" && pwd)
seconds=${2:-10}
rounds=${3:-3}
sample=$build/webserver/examples/vq-httpd.conf
[ -f "$sample" ] || { echo "no $sample: build the target servlet_example" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is missing (scripts/install-packages)" >&2; exit 2; }
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/docs" "$work/run"
printf 'hello x=1\n' > "$work/docs/hello.txt"
# Later lines override the sample's: 8 workers, worker threads kept attached to the JVM.
sed "s|docroot=[^ ]*|docroot=$work/docs|" "$sample" > "$work/vq-httpd.conf"
printf 'Workers 8\nSetting JvmStickyAttach yes\nPortFile port\nErrorLog errors\n' \
  >> "$work/vq-httpd.conf"
vq_httpd_start "$build/platform/webhost/vq-httpd" "$work/vq-httpd.conf" "$work"
server=$vq_httpd_pid
base=http://127.0.0.1:$(cat "$work/port")
servlet=$base/ctx/hello?x=1
static=$base/hello.txt
counter=$base/ctx/counter
# Both roads must give the same bytes, and the counter a session.
for url in "$servlet" "$static"; do
  [ "$(curl -s "$url")" = "hello x=1" ] || { echo "$url does not answer hello x=1" >&2; exit 1; }
done
curl -s -c "$work/jar" "$counter" > /dev/null
id=$(awk '$6 == "JSESSIONID" {print $7}' "$work/jar")
[ -n "$id" ] || { echo "the counter servlet gave no session cookie" >&2; exit 1; }

# Requests per second of one wrk run; a reply other than 2xx or 3xx fails the run.
rate() {
  local out
  out=$(wrk -t2 -c16 -d"$1"s "${@:2}")
  if grep -q 'Non-2xx\|Socket errors' <<< "$out"; then
    echo "$out" >&2
    exit 1
  fi
  awk '/^Requests\/sec:/ {print $2}' <<< "$out"
}
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

rate 3 "$servlet" > /dev/null
rate 3 "$static" > /dev/null
s=() f=() c=()
for _ in $(seq "$rounds"); do
  s+=("$(rate "$seconds" "$servlet")")
  f+=("$(rate "$seconds" "$static")")
  c+=("$(rate "$seconds" -H "Cookie: JSESSIONID=$id" "$counter")")
done
ms=$(median "${s[@]}") mf=$(median "${f[@]}") mc=$(median "${c[@]}")
echo "wrk -t2 -c16 -d${seconds}s, median of $rounds rounds (requests/s); rounds: servlet ${s[*]}; static ${f[*]}; counter ${c[*]}"
echo "hello servlet  /ctx/hello?x=1:   $ms"
echo "static file    /hello.txt:       $mf"
echo "counter servlet with a cookie:   $mc"
awk -v a="$ms" -v b="$mf" -v c="$mc" \
  'BEGIN { printf "ratio servlet / static: %.3f\nratio counter / static: %.3f\n", a / b, c / b }'
