#!/bin/sh
# Installs the build as the README says (after the build scripts/run.sh
# makes: the default target, everything install needs) into a temporary
# prefix, checks that the kit is all there, builds the installed categorize
# example as an outside program twice (with pkg-config, and with
# find_package) and runs each on the installed sample, and runs the installed
# host program against the installed library.
#   install_test.sh BUILD_DIR SOURCE_DIR C_COMPILER [EXTRA_FLAGS]
set -eu
build=$1 src=$2 cc=$3 flags=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The documented build is the default target, not a chosen one: a target left
# out of it would leave cmake --install without its files.
grep -q '^cmake --build build$' "$src/scripts/run.sh" ||
  { echo "scripts/run.sh does not build the default target"; exit 1; }

prefix=$(readlink -f "$work")/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

lib=$(ls "$prefix"/lib*/librvqb.so.5 2>/dev/null || true)
test -n "$lib" || { echo "librvqb.so.5 not installed"; exit 1; }
readelf -d "$lib" | grep -q 'SONAME.*\[librvqb\.so\.5\]' || { echo "no SONAME librvqb.so.5"; exit 1; }
libdir=$(dirname "$lib")
doc=$prefix/share/doc/rvqb
sample=$prefix/share/rvqb/categorize
for f in "$prefix/include/rvqb/rvqb.h" "$libdir/pkgconfig/rvqb.pc" "$libdir/cmake/rvqb/rvqbConfig.cmake" \
         "$libdir/cmake/rvqb/rvqbConfigVersion.cmake" "$prefix/bin/rvqb_tool" "$doc/examples/host_table.h" \
         "$doc/examples/tokenize.c" "$doc/examples/categorize.c" "$doc/examples/rules.c" \
         "$doc/categorization-rules.md" "$doc/host-kit.md" "$sample/rules" "$sample/expected.txt" \
         "$prefix/bin/rvqb_langmodel" "$prefix/share/rvqb/language_corpus.sh" "$prefix/bin/rvqb_index" \
         "$prefix/share/rvqb/index/default.tkzo" "$prefix/share/rvqb/index/default.sent_tkzo" \
         "$prefix/share/rvqb/index/body.fields" "$doc/examples/data/qa/requests" "$doc/examples/data/search/weather.txt" \
         "$prefix/bin/rvqb_speller" "$doc/spelling.md"; do
  test -f "$f" || { echo "not installed: ${f#$prefix/}"; exit 1; }
done

# run_sample PROGRAM [ENV...]: the program on the installed sample, in an
# environment without LD_LIBRARY_PATH unless one is given.
# What a host needs to know is in the installed files: the lock file that
# deleting an index leaves, said beside the operation in the header and on the
# index page, and the search option keys on the page that points at them.
grep -q 'except "<prefix>.lock"' "$prefix/include/rvqb/rvqb.h" ||
  { echo "the header does not say that delete_index_qix_handle leaves <prefix>.lock"; exit 1; }
grep -q '<prefix>.lock' "$doc/index-and-search.md" || { echo "index-and-search.md does not name <prefix>.lock"; exit 1; }
grep -q '^## Search option keys' "$doc/index-and-search.md" &&
  grep -q '^| `query.string` |' "$doc/index-and-search.md" ||
  { echo "index-and-search.md does not list the search option keys"; exit 1; }

run_sample() {
  program=$1
  shift
  (cd "$sample" &&
   env -u LD_LIBRARY_PATH "$@" "$program" rules docs/1-match-report.txt docs/2-weather.html docs/3-recipe.xml \
     docs/4-nothing.txt 2>/dev/null | diff -u expected.txt -)
}

# The installed example, built where it sees only the installed headers.
mkdir "$work/ex" && cp "$doc/examples/categorize.c" "$doc/examples/host_table.h" "$work/ex/"
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -D_POSIX_C_SOURCE=200809L $flags -o "$work/pc_categorize" "$work/ex/categorize.c" \
  $(pkg-config --cflags --libs rvqb)
# From this non-system prefix a pkg-config build finds the library by one of
# the two means host-kit.md gives: LD_LIBRARY_PATH when it runs, or the run
# path recorded with -Wl,-rpath. Without either it does not start.
if run_sample "$work/pc_categorize" >/dev/null 2>&1; then
  echo "a pkg-config build found $lib without being told where"; exit 1
fi
run_sample "$work/pc_categorize" LD_LIBRARY_PATH="$libdir"
for means in 'LD_LIBRARY_PATH=DIR/lib ./host' '-Wl,-rpath,$(pkg-config --variable=libdir rvqb)'; do
  grep -qF -- "$means" "$doc/host-kit.md" || { echo "host-kit.md does not say $means"; exit 1; }
done
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -D_POSIX_C_SOURCE=200809L $flags -o "$work/pc_rpath_categorize" "$work/ex/categorize.c" \
  $(pkg-config --cflags --libs rvqb) -Wl,-rpath,$(pkg-config --variable=libdir rvqb)
run_sample "$work/pc_rpath_categorize"

cmake -S "$src/tests/install" -B "$work/outside" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DRVQB_EXAMPLES_DIR="$work/ex" -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/outside" >/dev/null
# The CMake package's build finds the library through the run path CMake records.
run_sample "$work/outside/outside_categorize"

# The installed host program loads the installed library and runs the
# installed sample.
"$prefix/bin/rvqb_tool" > "$work/report.txt" 2>&1 || { cat "$work/report.txt"; exit 1; }
# (It names the file the SONAME link leads to.)
grep -qx "library: $(readlink -f "$lib")" "$work/report.txt" ||
  { echo "rvqb_tool did not load $lib:"; grep '^library' "$work/report.txt"; exit 1; }
grep -q "^categorize $sample/rules over 4 sample documents:" "$work/report.txt" ||
  { echo "rvqb_tool did not run the installed sample"; exit 1; }
(cd "$sample" && "$prefix/bin/rvqb_tool" categorize rules docs/1-match-report.txt docs/2-weather.html \
   docs/3-recipe.xml docs/4-nothing.txt 2>/dev/null | diff -u expected.txt -)
