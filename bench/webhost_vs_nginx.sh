#!/bin/bash
# vq-httpd beside nginx (Debian's nginx-light) serving the same 1 KiB file from the same folder on
# this machine, in one run; each server on a loopback port of its own with its own configuration
# in a temporary folder, both with the same number of workers (worker processes for nginx). Prints
# each figure of both and the ratio to nginx, with its goal:
# - requests per second on a new connection each time (wrk -t2 -c32 -H 'Connection: close'),
#   goal at least 0.5;
# - requests per second on kept connections (wrk -t2 -c32), goal at least 0.7;
#   both the median of --rounds rounds of --seconds, the servers taking turns, after a warm-up,
#   with the server's processor time (user and system, every process) per request beside them;
# - resident memory (VmRSS; nginx's master and workers added up) per idle connection, with --idle
#   connections held open, goal at most 4 times nginx's plus 16 KiB;
# - the largest number of idle connections held while a new client (curl, its own connection)
#   still gets its answer within 1 s: --steps in turn, then three halvings between the last step
#   held and the first one not held; goal 10,000.
# The two idle figures are taken for connections that send nothing and for kept connections that
# have had the file once and wait for their next request.
# Both descriptor limits are raised to 65,536 (prlimit, root) for the servers and the clients, or
# to the hard limit where it may not be raised.
# Idle connections come from bench/idle_connections.py, which resets them when done, so no
# TIME_WAIT is left on the loopback ports. Use a build without sanitizers:
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_TESTS=OFF \
#     -DVQ_SUBSYSTEMS=platform
#   ninja -C build/release vq-httpd
#   bench/webhost_vs_nginx.sh [--build DIR | --httpd FILE] [--seconds N] [--rounds N]
#     [--workers N] [--idle N] [--steps "N N ..."]
set -eu
# shellcheck source=bench/vq_httpd_start.sh
. "$(dirname "$0")/vq_httpd_start.sh"
here=$(cd "$(dirname "$0")" && pwd)
build=$(dirname "$here")/build/release
httpd=
seconds=10
rounds=3
workers=4
idle=2000
steps="1000 2000 4000 6000 8000 10000"
usage() { sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2 ;;
    --httpd) httpd=$2 ;;
    --seconds) seconds=$2 ;;
    --rounds) rounds=$2 ;;
    --workers) workers=$2 ;;
    --idle) idle=$2 ;;
    --steps) steps=$2 ;;
    *) usage ;;
  esac
  [ $# -ge 2 ] || usage
  shift 2
done
httpd=${httpd:-$build/platform/webhost/vq-httpd}
py=${VQ_PYTHON:-/usr/bin/python3}
nginx_bin=/usr/sbin/nginx
[ -x "$httpd" ] || { echo "no $httpd: build the target vq-httpd (see --help)" >&2; exit 2; }
missing() { echo "$1 is missing (scripts/install-packages)" >&2; exit 2; }
[ -x "$nginx_bin" ] || missing nginx
for tool in wrk curl ss prlimit "$py"; do
  command -v "$tool" > /dev/null || missing "$tool"
done
# Both descriptor limits to 65,536; where the hard limit may not be raised (no CAP_SYS_RESOURCE,
# as in some containers), both to the hard limit, which the report names.
limit=65536
if ! prlimit --pid $$ --nofile=$limit:$limit 2> /dev/null; then
  limit=$(ulimit -Hn)
  prlimit --pid $$ --nofile="$limit:$limit"
fi

work=$(mktemp -d)
chmod 755 "$work"
vq='' ng='' IDLE_PID=''
stop() {
  local p
  for p in $IDLE_PID $vq $ng; do kill "$p" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM
mkdir -p "$work/docs" "$work/vq" "$work/nginx/tmp"
yes 'The same bytes from either server, 1 KiB in all. ' | head -c 1024 > "$work/docs/page.html"

# vq-httpd: the sample's static-file objects, a port of its own choosing.
cat > "$work/vq/vq-httpd.conf" << EOF
ServerName localhost
Listen 127.0.0.1:0
PortFile port
Workers $workers
ErrorLog errors
VirtualServer id=bench docroot=$work/docs default=yes
Object name=default
NameTrans fn=document-root
Service fn=send-file
EOF
vq_httpd_start "$httpd" "$work/vq/vq-httpd.conf" "$work/vq"
vq=$vq_httpd_pid
vq_port=$(cat "$work/vq/port")

# nginx: Debian's defaults for static files (sendfile, tcp_nopush), no access log, kept
# connections not cut after 1,000 requests, room for every idle connection in any one worker.
free_port() {
  "$py" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
ng_port=$(free_port)
cat > "$work/nginx/nginx.conf" << EOF
daemon off;
worker_processes $workers;
worker_rlimit_nofile $limit;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections $limit; }
http {
  include /etc/nginx/mime.types;
  sendfile on;
  tcp_nopush on;
  access_log off;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  server { listen 127.0.0.1:$ng_port; root $work/docs; }
}
EOF
"$nginx_bin" -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" \
  > "$work/nginx/stderr" 2>&1 &
ng=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$ng_port/page.html" && break
  kill -0 "$ng" 2> /dev/null || { cat "$work/nginx/stderr" "$work/nginx/error.log" >&2; exit 1; }
  sleep 0.1
done
url_vq=http://127.0.0.1:$vq_port/page.html
url_ng=http://127.0.0.1:$ng_port/page.html
for url in "$url_vq" "$url_ng"; do
  curl -sf "$url" | cmp -s - "$work/docs/page.html" ||
    { echo "$url does not answer the file" >&2; exit 1; }
done

pids() { # the server's processes: vq-httpd, or nginx's master and its workers
  if [ "$1" = vq ]; then
    echo "$vq"
  else
    echo "$ng $(cat "/proc/$ng/task/$ng/children" 2> /dev/null)"
  fi
}
total() { # a figure summed over the server's processes: awk program $3 on /proc/<pid>/$2
  local p v sum=0
  for p in $(pids "$1"); do
    v=$(awk "$3" "/proc/$p/$2" 2> /dev/null) || v=0
    sum=$((sum + ${v:-0}))
  done
  echo "$sum"
}
# VmRSS in KiB (0 for a process that has ended); the awk programs are meant in single quotes.
# shellcheck disable=SC2016
rss() { total "$1" status '/^VmRSS:/ {print $2}'; }
# Processor time, user and system, in clock ticks.
# shellcheck disable=SC2016
ticks() { total "$1" stat '{print $14 + $15}'; }
port_of() { if [ "$1" = vq ]; then echo "$vq_port"; else echo "$ng_port"; fi; }
alive() { if [ "$1" = vq ]; then kill -0 "$vq" 2> /dev/null; else kill -0 "$ng" 2> /dev/null; fi; }

hz=$(getconf CLK_TCK)

# One wrk run on a server, on new connections (Connection: close) or kept ones: adds its
# requests per second to rates and the server's processor time per request (µs) to cost. A reply
# other than 2xx or 3xx fails the run; socket errors are reported.
declare -A rates cost
turn() {
  local who=$1 kind=$2 before out n header=()
  [ "$kind" = new ] && header=(-H 'Connection: close')
  before=$(ticks "$who")
  out=$(wrk -t2 -c32 -d"$3"s "${header[@]}" "http://127.0.0.1:$(port_of "$who")/page.html")
  if grep -q 'Non-2xx' <<< "$out"; then
    echo "$out" >&2
    exit 1
  fi
  grep 'Socket errors' <<< "$out" | sed "s|^|$who, $kind connections: |" >&2 || true
  n=$(awk '/ requests in / {print $1}' <<< "$out")
  rates[$who.$kind]+=" $(awk '/^Requests\/sec:/ {print $2}' <<< "$out")"
  cost[$who.$kind]+=" $((($(ticks "$who") - before) * 1000000 / hz / (n > 0 ? n : 1)))"
}
median() { # of a list of numbers separated by blanks
  tr -s ' ' '\n' <<< "$1" | grep . | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

# One step of idle connections of a kind (open: they send nothing; kept: they have had the file
# once): opens n to the server, waits until its listener has taken them all, counts those still
# held, measures the server's growth in resident memory and asks for the file on a new
# connection; sets held, grown (KiB) and answer (curl's status and time).
idle_step() {
  local who=$1 kind=$2 n=$3 port before line q request=()
  port=$(port_of "$who")
  [ "$kind" = kept ] && request=(--request /page.html)
  before=$(rss "$who")
  coproc IDLE { exec "$py" "$here/idle_connections.py" "$port" "$n" "${request[@]}" --seconds 30; }
  read -r -t 60 line <&"${IDLE[0]}" || line="idle none"
  for _ in $(seq 200); do # at most 20 s for the listener's queue to empty
    q=$(ss -Hltn "sport = :$port" | awk '{print $2; exit}')
    [ "${q:-0}" = 0 ] && break
    sleep 0.1
  done
  sleep 1
  echo count >&"${IDLE[1]}"
  read -r -t 10 held <&"${IDLE[0]}" || held="held 0"
  held=${held#held }
  grown=$(($(rss "$who") - before))
  answer=$(curl -s -o /dev/null -m 1 -w '%{http_code} %{time_total}' \
    "http://127.0.0.1:$port/page.html" || true)
  echo close >&"${IDLE[1]}"
  wait "$IDLE_PID" || true
  IDLE_PID=''
  for _ in $(seq 100); do # at most 10 s for the server to let the connections go
    [ "$(ss -Htn state established "sport = :$port" | wc -l)" -lt 10 ] && break
    sleep 0.1
  done
  sleep 1
  echo "  $who, $n idle connections, $kind ($line): $held held, resident +$grown KiB," \
    "new client: ${answer:-none}" >&2
}

# Whether the server held n idle connections of a kind and still answered a new client within 1 s.
holds() {
  alive "$1" || return 1
  idle_step "$1" "$2" "$3"
  [ "$held" -eq "$3" ] && [ "${answer%% *}" = 200 ] && alive "$1"
}

# The largest number of idle connections held with a new client answered: --steps, then three
# halvings of the gap between the last held and the first not held (in hundreds); sets most.
largest() {
  local who=$1 kind=$2 n low=0 high='' mid
  for n in $steps; do
    if holds "$who" "$kind" "$n"; then low=$n; else high=$n; break; fi
  done
  if [ -n "$high" ]; then
    for _ in 1 2 3; do
      mid=$(((low + high) / 2))
      mid=$((mid - mid % 100))
      [ "$mid" -le "$low" ] && break
      if holds "$who" "$kind" "$mid"; then low=$mid; else high=$mid; fi
    done
  fi
  most=$low
}

load_before=$(uptime)
echo "vq-httpd $httpd; $("$nginx_bin" -v 2>&1); $workers workers each; a 1,024-byte file;" \
  "descriptor limits $limit" >&2
echo "load before: $load_before" >&2

# Memory per idle connection, servers fresh.
declare -A held_at grown_at most_of
for kind in open kept; do
  for who in vq nginx; do
    idle_step "$who" "$kind" "$idle"
    held_at[$who.$kind]=$held grown_at[$who.$kind]=$grown
  done
done

# Request rates, the servers taking turns after a warm-up.
for who in vq nginx; do
  turn "$who" new 2
  turn "$who" kept 2
done
rates=() cost=()
for _ in $(seq "$rounds"); do
  for kind in new kept; do
    turn vq "$kind" "$seconds"
    turn nginx "$kind" "$seconds"
  done
done
for kind in new kept; do
  echo "rounds, $kind connections, requests/s:" \
    "vq-httpd${rates[vq.$kind]}; nginx${rates[nginx.$kind]}" >&2
  echo "rounds, $kind connections, µs of server processor a request:" \
    "vq-httpd${cost[vq.$kind]}; nginx${cost[nginx.$kind]}" >&2
done

# Idle connections held.
for kind in open kept; do
  for who in vq nginx; do
    largest "$who" "$kind"
    most_of[$who.$kind]=$most
  done
done
if ! alive vq; then
  echo "vq-httpd has ended; the end of its error log:" >&2
  tail -5 "$work/vq/errors" >&2
fi

echo "load after: $(uptime)"
# The idle figures of a kind: held and grown for vq-httpd and nginx, then the most each held.
figures() {
  echo "${held_at[vq.$1]} ${grown_at[vq.$1]} ${held_at[nginx.$1]} ${grown_at[nginx.$1]}" \
    "${most_of[vq.$1]} ${most_of[nginx.$1]}"
}
echo "measure | vq-httpd | nginx | ratio | goal"
awk -v vn="$(median "${rates[vq.new]}")" -v nn="$(median "${rates[nginx.new]}")" \
  -v vk="$(median "${rates[vq.kept]}")" -v nk="$(median "${rates[nginx.kept]}")" \
  -v cvn="$(median "${cost[vq.new]}")" -v cnn="$(median "${cost[nginx.new]}")" \
  -v cvk="$(median "${cost[vq.kept]}")" -v cnk="$(median "${cost[nginx.kept]}")" \
  -v s="$seconds" -v r="$rounds" -v n="$idle" \
  -v idle="$(figures open)" -v kept="$(figures kept)" '
  function verdict(ok) { return ok ? "met" : "not met" }
  function memory(what, f, v, m) {
    v = f[1] ? f[2] / f[1] : 0
    m = f[3] ? f[4] / f[3] : 0
    if (m < 0) m = 0
    printf "resident KiB per idle connection (%s), %d opened (held: %d and %d)", what, n, f[1], f[3]
    printf " | %.2f | %.2f | %s", v, m, (m > 0 ? sprintf("%.2f", v / m) : "-")
    printf " | <= 4 x nginx + 16 = %.2f, %s\n", 4 * m + 16, verdict(f[1] == n && v <= 4 * m + 16)
  }
  function most(what, f) {
    printf "idle connections held (%s), a new client answered within 1 s", what
    printf " | %d | %d", f[5], f[6]
    printf " | %.3f | 10000, %s\n", (f[6] ? f[5] / f[6] : 0), verdict(f[5] >= 10000)
  }
  BEGIN {
    printf "requests/s, new connections (wrk -t2 -c32 -d%ss -H '\''Connection: close'\''", s
    printf ", median of %d)", r
    printf " | %.0f | %.0f | %.3f | >= 0.5, %s\n", vn, nn, vn / nn, verdict(vn / nn >= 0.5)
    printf "requests/s, kept connections (wrk -t2 -c32 -d%ss, median of %d)", s, r
    printf " | %.0f | %.0f | %.3f | >= 0.7, %s\n", vk, nk, vk / nk, verdict(vk / nk >= 0.7)
    printf "server processor µs a request, new connections | %d | %d | %.2f | -\n", cvn, cnn,
      cvn / (cnn > 0 ? cnn : 1)
    printf "server processor µs a request, kept connections | %d | %d | %.2f | -\n", cvk, cnk,
      cvk / (cnk > 0 ? cnk : 1)
    split(idle, a, " ")
    split(kept, b, " ")
    memory("sending nothing", a)
    memory("kept, after one request", b)
    most("sending nothing", a)
    most("kept, after one request", b)
  }'
