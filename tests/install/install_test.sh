#!/bin/sh
# Installs the build into a temporary prefix, then builds and runs an outside
# C program against it twice: with pkg-config, and with find_package.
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

export PKG_CONFIG_PATH=$(dirname "$lib")/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cc" $flags -o "$work/pc_host" "$src/tests/install/host.c" $(pkg-config --cflags --libs rvqb)
LD_LIBRARY_PATH=$(dirname "$lib") "$work/pc_host"

cmake -S "$src/tests/install" -B "$work/outside" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/outside" >/dev/null
"$work/outside/outside_host"
