#!/usr/bin/env bash
# Builds the Release benchmark tree (its configure step installs the peers with
# bench/install_peers.sh), runs every benchmark program under bench/ and every
# bench/*.sh script (install_peers.sh aside; a program that a script runs with
# its own data is left to the script), then prints one table: operation,
# rvqb, peer, ratio, target (bench/pairs.txt names the pairs).
#
# Usage: scripts/bench.sh [runs, default 1]
# With several runs each program runs that many times and the table gives the
# median of the per-run ratios. Outputs stay in build-bench/bench-results/.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
runs="${1:-1}"
results="$build/bench-results"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRVQB_BENCH=ON -DRVQB_TESTS=OFF >/dev/null
cmake --build "$build" --target bench -j3 >/dev/null

rm -rf "$results"
mkdir -p "$results"
failed=()
for run in $(seq 1 "$runs"); do
  for src in "$root"/bench/*.cpp; do
    name="$(basename "$src" .cpp)"
    program="$build/bench/$name"
    [ -x "$program" ] || continue
    grep -qs -- "/bench/$name\"" "$root"/bench/*.sh && continue
    echo "run $run/$runs: $name" >&2
    if ! "$program" --benchmark_out="$results/$name.$run.json" --benchmark_out_format=json \
        >"$results/$name.$run.log" 2>&1; then
      failed+=("$name (run $run)")
    fi
  done
  for script in "$root"/bench/*.sh; do
    name="$(basename "$script")"
    [ "$name" = install_peers.sh ] && continue
    echo "run $run/$runs: $name" >&2
    if ! bash "$script" "$build" >"$results/$name.$run.txt" 2>&1; then
      failed+=("$name (run $run)")
    fi
  done
done

python3 "$root/bench/report.py" "$root/bench/pairs.txt" "$results" "$runs"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed: %s (output in %s)\n' "${failed[*]}" "$results" >&2
  exit 1
fi
