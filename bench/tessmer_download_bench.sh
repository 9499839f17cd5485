#!/bin/bash
# A Java Download of ipag.ttf as a CIDFont (RKSJ-H, printer memory) through libtessmer, timed in
# Java around the call, beside FontForge converting ipag.ttf to Type 42, in the same run; prints
# both and their ratio. The printer is a reader that discards on 127.0.0.1:9100 in a network
# namespace of its own (root). Use a build without sanitizers:
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_SUBSYSTEMS="platform;fonts"
#   ninja -C build/rel tessmer fonts_java_tests tessmer_xlt_tables
#   bench/tessmer_download_bench.sh build/rel [runs]
set -e
if [ -z "$BENCH_NAMESPACE" ]; then
  BENCH_NAMESPACE=1 exec unshare -n "$0" "$@"
fi
build=$(cd "$1" && pwd)
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
jdk=/usr/lib/jvm/java-17-openjdk-amd64
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
work=$(mktemp -d)
trap 'kill $printer 2>/dev/null; rm -rf "$work"' EXIT
ip link set lo up
"${VQ_PYTHON:-/usr/bin/python3}" -c '
import socket, threading
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 9100)); s.listen(16); print("ready", flush=True)
def drain(c):
    while c.recv(1 << 16): pass
    c.close()
while True:
    c, _ = s.accept(); threading.Thread(target=drain, args=(c,), daemon=True).start()
' > "$work/ready" &
printer=$!
until [ -s "$work/ready" ]; do sleep 0.1; done
jar=$build/fonts/tests/java/fonts_java_tests.jar
"$jdk/bin/javac" -d "$work" -cp "$jar" "$here/TessmerDownloadBench.java"
tessmer=$("$jdk/bin/java" -Djava.library.path="$build/fonts" -cp "$work:$jar" \
  TessmerDownloadBench "$build/fonts/xlt" "$runs")
fontforge=
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  fontforge -quiet -lang=ff -c 'Open($1); Generate($2)' "$font" "$work/ipag.t42" >/dev/null 2>&1
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  if [ -z "$fontforge" ] || [ "$ms" -lt "$fontforge" ]; then fontforge=$ms; fi
done
echo "ipag.ttf, best of $runs runs"
echo "Java Download, CIDFont RKSJ-H to memory: $tessmer ms"
echo "FontForge, Type 42:                      $fontforge ms"
awk -v a="$tessmer" -v b="$fontforge" 'BEGIN { printf "ratio Download / FontForge: %.3f\n", a / b }'
