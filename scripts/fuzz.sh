#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer and UBSan) and
# runs each for the given number of seconds (default 60), at most FUZZ_JOBS (3)
# at a time. Each target starts from its seeds, its full working corpus
# build-fuzz/corpus/<target>/ (kept outside the tree, growing run by run) and
# tests/fuzz/corpus/<target>/; what it finds goes to build-fuzz/findings/<target>/,
# and its figures to build-fuzz/logs/<target>.log. Then each target's corpus is
# merged (-merge=1: only inputs that add coverage) back into
# tests/fuzz/corpus/<target>/, capped at FUZZ_CAP_FILES (300) files and
# FUZZ_CAP_KB (2048) KB, smallest inputs first: that is all the test command
# replays, with the crash fixtures. Exits non-zero when any target found a fault.
#   bash scripts/fuzz.sh [seconds] [target...]
#   bash scripts/fuzz.sh 0            only merge and cap the corpora in the tree
set -euo pipefail
cd "$(dirname "$0")/.."
# Absolute paths for everything handed to a target: some targets change into a
# scratch directory, and libFuzzer then saves inputs relative to it.
root="$PWD"
seconds="${1:-60}"
shift || true
jobs="${FUZZ_JOBS:-3}"
cap_files="${FUZZ_CAP_FILES:-300}"
cap_kb="${FUZZ_CAP_KB:-2048}"

bash scripts/setup.sh
bash scripts/install_missing.sh clang libclang-rt-dev

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRVQB_FUZZ=ON -DRVQB_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j "$jobs" --target rvqb_fuzz_targets

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in tests/fuzz/fuzz_*.cpp; do
    name="$(basename "$src" .cpp)"
    targets+=("${name#fuzz_}")
  done
fi

export ASAN_OPTIONS="detect_odr_violation=0:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p build-fuzz/logs
run_one() {
  local t="$1" bin="$root/build-fuzz/tests/fuzz/fuzz_$1"
  local work="$root/build-fuzz/corpus/$t" seeds="$root/build-fuzz/seeds/$t" found="$root/build-fuzz/findings/$t"
  rm -rf "$seeds"
  mkdir -p "$work" "$found" "$seeds"
  timeout 120 "$bin" -write_seeds_to="$seeds" -runs=0 >/dev/null 2>&1 || echo "fuzz: $t wrote no seeds"
  local dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  [ -d "tests/fuzz/corpus/$t" ] && dirs+=("$root/tests/fuzz/corpus/$t")
  local status=0
  mkdir -p "build-fuzz/findings/$t"
  if [ "$seconds" -gt 0 ]; then
    "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -malloc_limit_mb=1024 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$found/" "${dirs[@]}" >"build-fuzz/logs/$t.log" 2>&1 || status=$?
  fi
  merge_one "$t" || true
  echo "$status" >"build-fuzz/status/$t"
}

# Merges the target's corpora into a fresh tests/fuzz/corpus/<t>/ (inputs that
# add coverage beyond the seeds), then drops the largest until the cap holds.
# The seeds themselves are left out: the replay makes them.
merge_one() {
  local t="$1" bin="$root/build-fuzz/tests/fuzz/fuzz_$1"
  local tree="$root/tests/fuzz/corpus/$t" work="$root/build-fuzz/corpus/$t" merged="$root/build-fuzz/merged/$t"
  rm -rf "$merged"
  mkdir -p "$merged" "$work"
  # Inputs already in the output count as covered: the seeds go there first.
  [ -d "build-fuzz/seeds/$t" ] && cp "build-fuzz/seeds/$t"/* "$merged"/ 2>/dev/null || true
  local from=("$work")
  [ -d "$tree" ] && from+=("$tree")
  # A merge restarts past every input that times out: bound the whole of it.
  if ! timeout 900 "$bin" -merge=1 -timeout=10 -rss_limit_mb=4096 -malloc_limit_mb=1024 \
      -artifact_prefix="$root/build-fuzz/findings/$t/" "$merged" "${from[@]}" >"build-fuzz/logs/$t.merge.log" 2>&1; then
    echo "fuzz: merging $t failed (see build-fuzz/logs/$t.merge.log); its corpus is left as it was"
    return 1
  fi
  rm -f "$merged"/seed-*
  # Keep every input of the old tree corpus in the working corpus.
  [ -d "$tree" ] && cp -n "$tree"/* "$work"/ 2>/dev/null || true
  local total=0 count=0
  while read -r size name; do
    if [ "$count" -ge "$cap_files" ] || [ $((total + size)) -gt $((cap_kb * 1024)) ]; then
      rm -f "$merged/$name"
    else
      total=$((total + size))
      count=$((count + 1))
    fi
  done < <(find "$merged" -type f -printf '%s %f\n' | sort -n -k1,1 -k2,2)
  rm -rf "$tree"
  if [ "$count" -gt 0 ]; then
    mkdir -p "$tree"
    cp "$merged"/* "$tree"/
  fi
  echo "fuzz: $t corpus in the tree: $count files, $((total / 1024)) KB"
}
# Each run leaves its exit status in build-fuzz/status/<target>: a finished
# background job may already have been reaped when the loop below would wait for it.
rm -rf build-fuzz/status
mkdir -p build-fuzz/status
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$t" &
done
wait
status=0
for t in "${targets[@]}"; do
  if [ "$(cat "build-fuzz/status/$t" 2>/dev/null || echo 1)" != 0 ]; then
    echo "fuzz: $t found a fault (see build-fuzz/logs/$t.log and build-fuzz/findings/$t/)"
    status=1
  fi
done

printf '%-16s %14s %10s %10s\n' target executions coverage features
for t in "${targets[@]}"; do
  log="build-fuzz/logs/$t.log"
  execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo '?')"
  ft="$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo '?')"
  printf '%-16s %14s %10s %10s\n' "$t" "$execs" "$cov" "$ft"
done
exit $status
