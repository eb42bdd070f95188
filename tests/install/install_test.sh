#!/bin/sh
# Installs the build into a temporary prefix, then builds the categorize
# example as an outside program against it twice (with pkg-config, and with
# find_package) and runs each on the shipped sample.
#   install_test.sh BUILD_DIR SOURCE_DIR C_COMPILER [EXTRA_FLAGS]
set -eu
build=$1 src=$2 cc=$3 flags=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

lib=$(ls "$prefix"/lib*/librvqb.so.5 2>/dev/null || true)
test -n "$lib" || { echo "librvqb.so.5 not installed"; exit 1; }
readelf -d "$lib" | grep -q 'SONAME.*\[librvqb\.so\.5\]' || { echo "no SONAME librvqb.so.5"; exit 1; }
libdir=$(dirname "$lib")

run_sample() {
  (cd "$src/tests/data/categorize" &&
   LD_LIBRARY_PATH=$libdir "$1" rules docs/1-match-report.txt docs/2-weather.html docs/3-recipe.xml \
     docs/4-nothing.txt 2>/dev/null | diff -u expected.txt -)
}

# The example must not see the source tree's headers: only the installed ones.
mkdir "$work/ex" && cp "$src/examples/categorize.c" "$src/examples/host_table.h" "$work/ex/"
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -D_POSIX_C_SOURCE=200809L $flags -o "$work/pc_categorize" "$work/ex/categorize.c" \
  $(pkg-config --cflags --libs rvqb)
run_sample "$work/pc_categorize"

cmake -S "$src/tests/install" -B "$work/outside" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DRVQB_EXAMPLES_DIR="$work/ex" -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/outside" >/dev/null
run_sample "$work/outside/outside_categorize"
