// Tagging search data: the data file (load_qlgrep_data), in both of its own
// versions and wrapping extraction data.
//
// The input after the selector byte is the file. Data read is written back,
// loaded again and written again: both forms must be equal. Every data read
// runs over a sentence without a fault, with and without longest-only and
// with the word tagger's tags.
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"
#include "extract/tag_search/qlgrep.h"
#include "extract/tag_search/qlgrep_test_util.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_data_test_util.h"
#include "unicode/unicode_db/case_mapping.h"

namespace {

using qlgrep_test::bundle;

void run(qlgrep_data* d) {
  qlgrep_context* c = new_qlgrep_context_for_data(d);
  qlgrep_workspace* w = new_qlgrep_workspace();
  qlgrep_results* r = new_qlgrep_results();
  if (c && w && r) {
    for (uint32_t mode = 0; mode < 3; mode++) {
      c->longest_only = mode != 1;
      c->use_tagger = mode == 2;
      uint32_t n = run_qlgrep(r, "the red dog saw a big zebra crossing, x", d, c, w);
      d_string* s = new_d_string(16);
      for (uint32_t i = 0; s && i < n; i++) {
        get_text_qlgrep_results(s, i, r);
        get_start_qlgrep_results(i, r);
        get_end_word_qlgrep_results(i, r);
        get_concept_letter_qlgrep_results(r, d, i);
      }
      if (s) free_d_string(s);
    }
  }
  free_qlgrep_results(r, 0);
  free_qlgrep_workspace(w, 0);
  free_qlgrep_context(c, 0);
}

// The own bundle written back as a version 2 file, loaded again and written again.
void check_written_back(qlgrep_data* d) {
  std::vector<uint8_t> once = qlgrep_test::written_back(d, 2);
  qlgrep_data* again = qlgrep_test::load_bytes(once);
  if (!again) {
    fprintf(stderr, "data written back does not load again\n");
    abort();
  }
  if (qlgrep_test::written_back(again, 2) != once) {
    fprintf(stderr, "data written back differs when written again\n");
    abort();
  }
  free_qlgrep_data(again, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if (qlgrep_data* d = qlgrep_test::load_bytes(file)) {
    run(d);
    if (!d->extraction) check_written_back(d);
    free_qlgrep_data(d, 0);
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  bundle b;
  qlgrep_test::make(b, true);
  b.classes = qlgrep_test::classes();
  // The data is read from a file whatever the selector: one seed per form.
  for (uint32_t version : {1u, 2u}) {
    std::vector<uint8_t> bytes = qlgrep_test::file_bytes(b, version);
    out.push_back(std::string(1, '\x80') + std::string(bytes.begin(), bytes.end()));
  }
  qx_data* x = qx_test::sample(nullptr);
  // The large case tables would make every cut of the seed slow.
  release_case_mapping(x->case_mapping, 0);
  x->case_mapping = nullptr;
  out.push_back(std::string(1, '\x80') + fuzz::written([&](FILE* f) {
                  write_header_stream(f, 106, QX_DATA_TAG);
                  write_qx_data(f, x);
                }));
  free_qx_data(x, 0);
}
