#!/usr/bin/env bash
# Sets up, builds librvqb.so and the host program, and runs the host program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRVQB_TESTS=OFF
cmake --build build --target rvqb_tool
./build/rvqb_tool "$@"
