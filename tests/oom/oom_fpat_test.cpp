// Allocation failures while pattern dictionaries and their value tables are
// read: a clean failure or a complete dictionary at every failure point.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "oom_sweep.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_test_util.h"

namespace {

using oom::stream_loader;
using oom::sweep;

template <class Write>
std::string form_of(Write write) {
  FILE* f = tmpfile();
  write(f);
  release_file_cookies(f);
  std::string s = (fflush(f), rewind(f), read_rest(f));
  fclose(f);
  return s;
}

TEST(OutOfMemory, PatternDictionaryReaders) {
  fpat* d = fpat_test::full_dictionary({"he", "she", "his", "hers"});
  fpat* direct = fpat_test::full_dictionary({"ers", "us"});
  fpat_test::to_direct(direct, true);
  fpat* c = fpat_test::container_of({d, direct});
  sweep("read_fpat", stream_loader<fpat>(form_of([&](FILE* f) { write_fpat(f, c); }), read_fpat,
                                         [](FILE* f, fpat* x) { write_fpat(f, x); },
                                         [](fpat* x) { free_fpat(x, 0); }));
  fpat_values* v = fpat_test::sample_values(true);
  sweep("read_fpat_values",
        stream_loader<fpat_values>(form_of([&](FILE* f) { write_fpat_values(f, v); }), read_fpat_values,
                                   [](FILE* f, fpat_values* x) { write_fpat_values(f, x); },
                                   [](fpat_values* x) { free_fpat_values(x, 0); }));
  free_fpat_values(v, 0);
  free_fpat(c, 0);
}

}  // namespace
