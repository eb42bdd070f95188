#!/usr/bin/env bash
# Sets up, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test; then prints the ten slowest tests and the total time.
# GoogleTest programs run as batches of tests (tests/gtest_batches.cmake);
# each batch leaves an XML report under build-asan/gtest-xml.
# The allocation-failure sweeps try a sample of their failure points here
# (scripts/oom.sh tries them all); the fuzz replays read the merged corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
bash scripts/setup.sh
# ccache (installed by the set-up) keys on paths relative to the checkout, so
# another clone of the tree reuses what this one compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRVQB_SANITIZE=ON -DRVQB_TESTS=ON
cmake --build build-asan
# The library without sanitizers that the index path's check under valgrind runs.
cmake --build build-asan --target rvqb_plain
built=$(date +%s)
cd build-asan
rm -rf gtest-xml
status=0
ctest --output-on-failure -j "$(nproc)" --timeout 300 2>&1 | tee ctest.log || status=$?
end=$(date +%s)
echo
echo "Slowest tests:"
python3 ../scripts/gtest_xml.py slowest gtest-xml 10 || true
echo "Slowest CTest entries (batches, fuzz replays, commands):"
grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' ctest.log | sed -E 's/^.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec.*$/\2 \1/' |
  sort -rn | awk 'NR <= 10 { printf "  %8.1f s  %s\n", $1, $2 }' || true
echo "Build $((built - start)) s, tests $((end - built)) s, total $((end - start)) s."
python3 ../scripts/gtest_xml.py summary gtest-xml || true
grep -E '^[0-9]+% tests passed' ctest.log | tail -1 || true
exit $status
