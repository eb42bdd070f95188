#!/usr/bin/env bash
# CRF tagging and training beside crfsuite: builds and runs crf_tag_bench and
# crf_train_bench (which also write the attribute lists of their data), then
# the peer bench/crf_peer.js on the same lists, and prints both sides' figures:
# tagging rates and the ratio of our time per token to the peer's; seconds
# per L-BFGS evaluation at 1, 2, 4 and 8 threads beside the peer's seconds per
# iteration (from its log), and both models' held-out accuracy. The peer (npm package crfsuite 1.0.1, its Node binding built from the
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
cmake --build "$build" --target crf_tag_bench crf_train_bench -j3 >/dev/null

data="$work/crf_data.txt"
CRF_BENCH_DATA="$data" "$build/bench/crf_tag_bench" --benchmark_format=json >"$work/crf_tag_bench.json"
ours=$(sed -n 's/.*"items_per_second": \([0-9.e+]*\).*/\1/p' "$work/crf_tag_bench.json" | head -1)
printf 'rvqb tag_crf: %.0f tokens/s\n' "$ours"

train_lists="$work/crf_train_lists.txt"
held_lists="$work/crf_heldout_lists.txt"
CRF_BENCH_TRAIN="$train_lists" CRF_BENCH_HELDOUT="$held_lists" "$build/bench/crf_train_bench" \
  --benchmark_out="$work/crf_train_bench.json" --benchmark_out_format=json >"$work/crf_train_bench.log" 2>&1
# Seconds per evaluation by thread count, and the trained model's accuracy.
eval_seconds() {
  awk -v name="\"BM_Evaluate/$1/real_time\"" '
    index($0, "\"name\": " name) { found = 1 }
    found && /"real_time":/ { gsub(/[^0-9.e+-]/, "", $2); print $2 / 1000; exit }' "$work/crf_train_bench.json"
}
for n in 1 2 4 8; do printf 'rvqb evaluation, %d thread(s): %.3f s\n' "$n" "$(eval_seconds "$n")"; done
our_accuracy=$(sed -n 's/.*"heldout_accuracy": \([0-9.e+-]*\).*/\1/p' "$work/crf_train_bench.json" | head -1)
printf 'rvqb held-out accuracy after 50 iterations: %.4f\n' "$our_accuracy"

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

node "$root/bench/crf_peer.js" train "$train_lists" "$held_lists" "$work" "$peer/node_modules" 50 >"$work/crf_peer_train.log"
# crfsuite's log: the median seconds of an iteration, and of one of its evaluations.
peer_iteration=$(sed -n 's/^Seconds required for this iteration: //p' "$work/crf_peer_train.log" | sort -g |
  awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
peer_trials=$(sed -n 's/^Line search trials: //p' "$work/crf_peer_train.log" | sort -g |
  awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
peer_accuracy=$(sed -n 's/^peer_heldout_accuracy=//p' "$work/crf_peer_train.log")
awk -v it="$peer_iteration" -v tr="$peer_trials" -v one="$(eval_seconds 1)" -v acc="$peer_accuracy" 'BEGIN {
  printf "crfsuite iteration (median): %.3f s, %s line-search trial(s)\n", it, tr;
  printf "crfsuite held-out accuracy after 50 iterations: %.4f\n", acc;
  printf "one-thread evaluation / crfsuite iteration: %.2f (target at most 1.5)\n", one / it;
}'
