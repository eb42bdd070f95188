#!/bin/sh
# Regenerates the published header include/rvqb/rvqb.h from the slot list and
# the engine's declarations (after adding a slot, changing an operation's
# signature or its comment, or a constant of tools/devkit/constants.list). No
# build tree needed: it compiles the generator (a few seconds) and runs it.
#   tools/devkit/update_header.sh            writes include/rvqb/rvqb.h
#   tools/devkit/update_header.sh -strict    also lists the operations whose
#                                            declaration has no comment
#   tools/devkit/update_header.sh -comments=tools/devkit/comments_pending.list
#                                            also checks that each comment
#                                            stands alone (rvqb_header_comments)
#   tools/devkit/update_header.sh -write-pending=tools/devkit/comments_pending.list
#                                            rewrites that list from the faults
#                                            found (after a merge; review its diff)
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
${CXX:-c++} -std=c++20 -O1 -o "$tmp/gen_header" "$src/tools/devkit/gen_header.cpp"
mkdir -p "$src/include/rvqb"
"$tmp/gen_header" "$@" "$src/src" "$src/tools/devkit/prologue.h" "$src/tools/devkit/constants.list" \
  "$src/include/rvqb/rvqb.h"
echo "include/rvqb/rvqb.h updated"
