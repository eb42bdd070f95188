#!/usr/bin/env bash
# Runs a command on a busy machine: starts N processes that only burn CPU
# (default 16), runs the command, then stops them by pid. The burners stop by
# themselves after at most MAX seconds (default 3600) even if this script is
# killed, so nothing is left running.
#   bash scripts/busy.sh [-n N] [-t MAX] command [args...]
#   bash scripts/busy.sh -n 16 bash scripts/test.sh
set -euo pipefail
procs=16
max=3600
while [ $# -gt 0 ]; do
  case "$1" in
    -n) procs="$2"; shift 2 ;;
    -t) max="$2"; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: bash scripts/busy.sh [-n N] [-t MAX] command [args...]" >&2; exit 2; }

pids=()
stop() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap stop EXIT INT TERM
for _ in $(seq "$procs"); do
  timeout "$max" sh -c 'while :; do :; done' &
  pids+=($!)
done
echo "busy: $procs burners started (at most ${max} s)" >&2
status=0
"$@" || status=$?
stop
trap - EXIT INT TERM
echo "busy: burners stopped; the command exited with $status" >&2
exit $status
