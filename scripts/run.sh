#!/usr/bin/env bash
# Sets up, builds everything (librvqb.so, the public header, the host program:
# all that cmake --install installs) and runs the host program.
# RVQB_JOBS=N (or cmake's own CMAKE_BUILD_PARALLEL_LEVEL) caps the build's
# parallel jobs; unset, the build uses every core.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${RVQB_JOBS:-}" ]; then
  case $RVQB_JOBS in
    '' | *[!0-9]* | 0) echo "run.sh: RVQB_JOBS must be a positive number, not '$RVQB_JOBS'" >&2; exit 2 ;;
  esac
  export CMAKE_BUILD_PARALLEL_LEVEL=$RVQB_JOBS
fi
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRVQB_TESTS=OFF
cmake --build build
./build/rvqb_tool "$@"
