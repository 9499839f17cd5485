# shellcheck shell=bash
# Sourced by the shell benchmarks that drive vq-httpd: one way to start it and wait for its port.
# vq_httpd_start PROGRAM CONFIG FOLDER starts PROGRAM -c CONFIG in the background with its output
# in FOLDER/stderr, sets vq_httpd_pid, and waits (60 s at most) until the port file FOLDER/port
# that CONFIG names is written; a server that ends first has its stderr and FOLDER/errors printed
# and ends the benchmark with status 1, as does one that writes none in time (it is stopped).
vq_httpd_start() {
  "$1" -c "$2" > "$3/stderr" 2>&1 &
  vq_httpd_pid=$!
  for _ in $(seq 600); do
    [ -s "$3/port" ] && return 0
    kill -0 "$vq_httpd_pid" 2> /dev/null || { cat "$3/stderr" "$3/errors" >&2; exit 1; }
    sleep 0.1
  done
  echo "vq-httpd wrote no port file in 60 s" >&2
  kill "$vq_httpd_pid" 2> /dev/null
  exit 1
}
