#!/usr/bin/env bash
# Builds the Release benchmark tree (its configure step installs the peers with
# bench/install_peers.sh), runs every benchmark program under bench/ and every
# bench/*.sh script (install_peers.sh aside; a program that a script runs with
# its own data is left to the script), then prints one table: operation,
# rvqb, peer, ratio, target (bench/pairs.txt names the pairs).
#
# Usage: scripts/bench.sh [runs, default 1]
# With several runs each program runs that many times and the table gives the
# median of the per-run ratios. Outputs stay in build-bench/bench-results/;
# build-bench/bench-results/times.txt gives each program's wall time and the
# processor time it used (user and system, threads and children included): on
# a busy machine the wall time grows with the load, the processor time much
# less.
#
# Data that programs prepare once (the rendered language corpus, and what a
# program keeps through bench/bench_cache.h in build-bench/bench-cache/) lives
# under build-bench/ and is reused by later runs and later calls. The script
# exits non-zero when a program fails or when a bench/pairs.txt row finds no
# figure.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
runs="${1:-1}"
results="$build/bench-results"

start=$SECONDS
bash "$root/scripts/setup.sh"  # the packages the engine builds with, as the other commands install them
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRVQB_BENCH=ON -DRVQB_TESTS=OFF >/dev/null
# The language corpus renders (once; a finished one is kept) in the
# background while the programs build and the others run: it is many minutes
# of single-threaded groff work. The programs that read it run last in each
# run, after it is done.
corpus="$build/language_corpus"
export RVQB_BENCH_CACHE="$build/bench-cache"
mkdir -p "$RVQB_BENCH_CACHE"
bash "$root/scripts/language_corpus.sh" "$corpus" >/dev/null 2>&1 &
render=$!
trap '[ -n "$render" ] && kill "$render" 2>/dev/null; true' EXIT
cmake --build "$build" --target bench -j"$(nproc)" >/dev/null
echo "built in $((SECONDS - start)) s" >&2

rm -rf "$results"
mkdir -p "$results"
failed=()
to_ms() {  # 1m2.345s -> 62345
  local t="${1%s}" minutes seconds
  minutes="${t%%m*}"
  seconds="${t#*m}"
  seconds="${seconds/,/.}"  # the locale's decimal mark
  echo $(( 10#$minutes * 60000 + 10#${seconds%.*} * 1000 + 10#${seconds#*.} ))
}
children_cpu_ms=0
children_cpu() {  # sets children_cpu_ms: user + system time of this shell's finished children
  local user system file="$results/.times.$BASHPID"
  times >"$file"  # in this shell: a command substitution would count its own children
  { read -r _ _; read -r user system; } <"$file"
  rm -f "$file"
  children_cpu_ms=$(( $(to_ms "$user") + $(to_ms "$system") ))
}
# Runs one program or script in a shell of its own (so that its processor time
# is its own even when others run beside it), appends its wall and processor
# time to times.txt and its name to .failed when it fails.
timed() {  # name run command...
  local name="$1" run="$2"
  shift 2
  (
    t0=$SECONDS
    rc=0
    children_cpu
    cpu0=$children_cpu_ms
    "$@" || rc=$?
    children_cpu
    cpu=$(( children_cpu_ms - cpu0 ))
    printf '%s run %s: %d s wall, %d.%d s cpu\n' "$name" "$run" $((SECONDS - t0)) $((cpu / 1000)) \
      $((cpu % 1000 / 100)) >>"$results/times.txt"
    [ "$rc" -eq 0 ] || echo "$name (run $run)" >>"$results/.failed"
  )
}
run_program() {  # src run
  local name
  name="$(basename "$1" .cpp)"
  echo "run $2/$runs: $name" >&2
  timed "$name" "$2" "$build/bench/$name" --benchmark_out="$results/$name.$2.json" --benchmark_out_format=json \
    >"$results/$name.$2.log" 2>&1
}

# Programs that time threads, servers or clients on loopback, or a peer that
# takes every core, run alone; the others (one thread each, and each pair's two
# sides timed in turn within one program) run a few at a time, which keeps
# the whole table within minutes on an 8-core machine.
jobs_at_once="${RVQB_BENCH_JOBS:-$(( $(nproc) / 2 - 1 ))}"
[ "$jobs_at_once" -ge 1 ] || jobs_at_once=1
alone=()
shared=()
late=()
for src in "$root"/bench/*.cpp; do
  name="$(basename "$src" .cpp)"
  [ -x "$build/bench/$name" ] || continue
  grep -qs -- "/bench/$name\"" "$root"/bench/*.sh && continue  # a script runs it with its own data
  if grep -qs RVQB_LANGUAGE_CORPUS "$src"; then
    late+=("$src")
  elif grep -qsE 'std::thread|pthread_create|->Threads\(|\bsocket\(|RVQB_BENCH_ALONE' "$src"; then
    alone+=("$src")
  else
    shared+=("$src")
  fi
done
for run in $(seq 1 "$runs"); do
  for src in "${alone[@]}"; do
    run_program "$src" "$run"
  done
  pids=()
  for src in "${shared[@]}" "${late[@]}"; do
    if [ -n "$render" ] && grep -qs RVQB_LANGUAGE_CORPUS "$src"; then
      wait "$render" || true
      render=""
    fi
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do
      wait -n || true
    done
    run_program "$src" "$run" &
    pids+=("$!")
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || true
  done
  for script in "$root"/bench/*.sh; do
    name="$(basename "$script")"
    [ "$name" = install_peers.sh ] && continue
    echo "run $run/$runs: $name" >&2
    timed "$name" "$run" bash "$script" "$build" >"$results/$name.$run.txt" 2>&1
  done
done
if [ -s "$results/.failed" ]; then
  while IFS= read -r line; do failed+=("$line"); done <"$results/.failed"
fi

report=0
python3 "$root/bench/report.py" "$root/bench/pairs.txt" "$results" "$runs" || report=$?
echo "whole command: $((SECONDS - start)) s ($runs run(s))" >&2
if [ "$report" -ne 0 ]; then
  failed+=("bench/report.py (rows with no figure)")
fi
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed: %s (output in %s)\n' "${failed[*]}" "$results" >&2
  exit 1
fi
