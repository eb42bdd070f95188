#!/bin/sh
# Regenerates the published header include/rvqb/rvqb.h from the slot list and
# the engine's declarations (after adding a slot or changing an operation's
# signature), through the build tree given (default build-asan).
#   tools/devkit/update_header.sh [BUILD_DIR]
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build-asan}
cmake --build "$build" --target rvqb_public_header
mkdir -p "$src/include/rvqb"
cp "$build/include/rvqb/rvqb.h" "$src/include/rvqb/rvqb.h"
echo "include/rvqb/rvqb.h updated"
