#!/usr/bin/env bash
# The full allocation-failure sweeps: builds the test tree as the test command
# does and runs every sweep of tests/oom with every failure point (the test
# command tries a spread sample of them). The sweeps run in as many shards as
# the machine has cores; each shard's output goes to build-asan/oom-logs/.
#   bash scripts/oom.sh [gtest-filter]
set -euo pipefail
cd "$(dirname "$0")/.."
filter="${1:-*}"
bash scripts/setup.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRVQB_SANITIZE=ON -DRVQB_TESTS=ON
cmake --build build-asan --target oom_test
export RVQB_OOM_FULL=1
export ASAN_OPTIONS="detect_odr_violation=0:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1"
shards="$(nproc)"
logs=build-asan/oom-logs
rm -rf "$logs"
mkdir -p "$logs"
start=$(date +%s)
pids=()
for i in $(seq 0 $((shards - 1))); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i build-asan/tests/oom/oom_test --gtest_filter="$filter" \
    >"$logs/shard-$i.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "oom: shard $i failed (see $logs/shard-$i.log)"
    status=1
  fi
done
passed=$(cat "$logs"/shard-*.log | grep -c '^\[       OK \]' || true)
failed=$(cat "$logs"/shard-*.log | grep -c '^\[  FAILED  \].*(' || true)
echo "oom: $(( $(date +%s) - start )) s over $shards shards"
echo "$passed passed, $failed failed"
exit $status
