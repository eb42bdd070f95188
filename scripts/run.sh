#!/usr/bin/env bash
# Sets up, builds everything (librvqb.so, the public header, the host program:
# all that cmake --install installs) and runs the host program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRVQB_TESTS=OFF
cmake --build build
./build/rvqb_tool "$@"
