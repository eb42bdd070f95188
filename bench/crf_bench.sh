#!/usr/bin/env bash
# CRF tagging beside crfsuite: builds and runs crf_tag_bench (which also writes
# the attribute lists of its data), then the peer bench/crf_peer.js on the same
# lists, and prints both rates and the ratio of our time per token to the
# peer's. The peer (npm package crfsuite 1.0.1, its Node binding built from the
# bundled sources) is installed under the benchmark build directory; without
# node, npm or the package the peer is skipped with a note.
#
# Usage: bench/crf_bench.sh [build directory, default build-bench]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
work="$build/crf_bench"
peer="$build/crf_peer"
mkdir -p "$work"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRVQB_BENCH=ON -DRVQB_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target crf_tag_bench -j3 >/dev/null

data="$work/crf_data.txt"
CRF_BENCH_DATA="$data" "$build/bench/crf_tag_bench" --benchmark_format=json >"$work/crf_tag_bench.json"
ours=$(sed -n 's/.*"items_per_second": \([0-9.e+]*\).*/\1/p' "$work/crf_tag_bench.json" | head -1)
printf 'rvqb tag_crf: %.0f tokens/s\n' "$ours"

# The peer: installed once, its native binding built from source.
binding() { ls "$peer"/node_modules/crfsuite/lib/binding/*/crfsuite.node 2>/dev/null | head -1; }
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "note: node or npm missing, peer skipped"
  exit 0
fi
if [ -z "$(binding)" ]; then
  mkdir -p "$peer"
  (cd "$peer" && npm install --no-save --ignore-scripts --no-audit --no-fund crfsuite@1.0.1 >install.log 2>&1) || true
  if [ -d "$peer/node_modules/crfsuite" ]; then
    nodedir=()
    [ -f /usr/include/node/node.h ] && nodedir=(--nodedir=/usr)
    (cd "$peer/node_modules/crfsuite" &&
      ../.bin/node-pre-gyp install --fallback-to-build --build-from-source "${nodedir[@]}" >"$peer/build.log" 2>&1) || true
  fi
fi
if [ -z "$(binding)" ]; then
  echo "note: the crfsuite package could not be installed or built (see $peer), peer skipped"
  exit 0
fi

peer_out=$(node "$root/bench/crf_peer.js" "$data" "$work" "$peer/node_modules")
echo "$peer_out"
theirs=$(echo "$peer_out" | sed -n 's/^peer_tokens_per_second=\([0-9.]*\)$/\1/p')
awk -v o="$ours" -v p="$theirs" 'BEGIN {
  printf "crfsuite tag: %.0f tokens/s\n", p;
  printf "time per token, rvqb / crfsuite: %.2f (target at most 1.5)\n", p / o;
}'
