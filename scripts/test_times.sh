#!/usr/bin/env bash
# Writes tests/test_times.txt, the expected seconds of every GoogleTest test,
# from the XML reports of the last run of the test command (build-asan/gtest-xml).
# The build packs tests into CTest batches by these times; run this after
# adding slow tests so that their batches stay short.
#   bash scripts/test_times.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
python3 scripts/gtest_xml.py times "$build/gtest-xml" > tests/test_times.txt.new
mv tests/test_times.txt.new tests/test_times.txt
echo "$(wc -l < tests/test_times.txt) tests in tests/test_times.txt"
