#!/bin/bash
# Runs a command in a network namespace of its own (root, as CI runs), where the natives' fixed
# printer port 127.0.0.1:9100 is free. Usage: printer_run.sh MODE [printer options] -- command...
#   ctrl-d, marker, gs   loopback up and fake_printer.py in that mode on 9100, recording into the
#                        folder named by PRINTER_RECORD for the command
#   none                 loopback up, nothing listening
#   down                 loopback down
if [ -z "$PRINTER_RUN_NAMESPACE" ]; then
  PRINTER_RUN_NAMESPACE=1 exec unshare -n "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
mode=$1
shift
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  options+=("$1")
  shift
done
shift
if [ "$mode" != down ]; then
  ip link set lo up || { echo "printer_run.sh: cannot bring loopback up" >&2; exit 1; }
fi
record=$(mktemp -d) || exit 1
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$record"
}
trap cleanup EXIT
case $mode in
  ctrl-d|marker|gs)
    "${VQ_PYTHON:-/usr/bin/python3}" "$here/../fixture/fake_printer.py" "$mode" "$record" --port 9100 "${options[@]}" \
      >"$record/port" &
    pid=$!
    for _ in $(seq 100); do
      [ -s "$record/port" ] && break
      sleep 0.1
    done
    if [ ! -s "$record/port" ]; then
      echo "printer_run.sh: the printer did not start" >&2
      exit 1
    fi
    rm -f "$record/port"
    ;;
  none|down) ;;
  *) echo "printer_run.sh: unknown mode $mode" >&2; exit 1 ;;
esac
PRINTER_RECORD=$record "$@"
status=$?
exit $status
