#!/usr/bin/env bash
# Sets up, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRVQB_SANITIZE=ON -DRVQB_TESTS=ON
cmake --build build-asan
cd build-asan
ctest --output-on-failure -j "$(nproc)" --timeout 600
