// Allocation failures while index alphabets and index field names are read: a
// clean failure or a complete object at every failure point.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "search/index/core/qix_field_names.h"
#include "search/index/alphabet/qix_alph.h"
#include "oom_sweep.h"
#include "containers/frozen_hash/g_hash.h"

namespace {

using oom::stream_loader;
using oom::sweep;
using oom::written_text;

TEST(OutOfMemory, IndexAlphabetReader) {
  qix_alph* a = new_qix_alph();
  // The alphabet is filled and written out once, then released, so the sweep works from the bytes
  // alone and each load builds its own alphabet from them.
  for (const char* t : {"alpha", "beta", "TITLE_", "xybt-Q", "gamma"}) {
    std::string buf = t;
    lookup_term_qix_alph(a, buf.data(), 1, 0, 1, nullptr);
  }
  std::string bytes = written_text([&](FILE* f) { write_qix_alph_stream(a, f); });
  release_qix_alph(a, 0);
  // The writer takes the alphabet before the file while the loader passes the file first, so a
  // lambda swaps them. The field names writer in the next test already has the loader's order and
  // is passed directly.
  sweep("read_qix_alph", stream_loader<qix_alph>(bytes, read_qix_alph,
                                                 [](FILE* f, qix_alph* x) { write_qix_alph_stream(x, f); },
                                                 [](qix_alph* x) { release_qix_alph(x, 0); }));
}

TEST(OutOfMemory, IndexFieldNamesReader) {
  qix_field_names* n = new_field_names_qix();
  set_g_hash_string(n->text_fields, "title", 0);
  set_g_hash_string(n->text_fields, "body", 1);
  set_g_hash_string(n->int_fields, "year", 0);
  // The counts are set by hand because the names are put straight into the hash tables. They must
  // agree with the entries above: two text fields numbered 0 and 1, and one integer field with a
  // numbering of its own from 0.
  n->text_count = 2;
  n->int_count = 1;
  std::string bytes = written_text([&](FILE* f) { write_field_names_qix(f, n); });
  release_field_names_qix(n, 0);
  sweep("read_field_names_qix",
        stream_loader<qix_field_names>(bytes, read_field_names_qix, write_field_names_qix,
                                       [](qix_field_names* x) { release_field_names_qix(x, 0); }));
}

}  // namespace
