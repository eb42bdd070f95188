// Index files: read from a memory stream, or loaded as <prefix>.idx of a
// file set with a small fixed .toc and .ctx beside it; the first document's
// values are read through the accessors, the index is written again (write,
// read, write gives the same bytes) and released.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/index/load/qix_load.h"
#include "search/index/load/qix_load_fixture.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_loader.h"
#include "harness.h"
#include "record_check.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

using fuzz::fault;

// Volatile, so the store at the end of use_first_document must be kept, and with it the sum and
// the reads that feed it.
volatile uint64_t sink;

// The per-term and skip arrays are walked over their full stated counts, so a count larger than
// its array shows up as a read outside it.
void use_first_document(qix* x) {
  uint64_t sum = get_doc_count_qix(x) + get_vdoc_count_qix(x) + get_index_flag_qix(x);
  for (uint64_t t = 0; t < x->term_count; t++) sum += x->term_doc_freq[t] + x->term_postings[t];
  for (uint64_t s = 0; s < x->skip_length; s++) sum += x->skips[s];
  // Document 0 exists only when the count is above zero; an index without documents still has its
  // term and skip arrays walked above.
  if (get_doc_count_qix(x) > 0) {
    d_string* out = new_d_string(64);
    int_array* terms = new_int_array(8);
    if (out && terms) {
      const char* url = get_doc_url_qix(x, 0);
      sum += url ? strlen(url) : 0;
      get_doc_info_qix(out, x, 0);
      get_doc_info_field_qix(out, x, 0, "lang");
      sum += out->len;
      const uint32_t* ids = nullptr;
      uint32_t n = get_doc_bool_terms_qix(x, 0, &ids);
      for (uint32_t i = 0; i < n; i++) sum += ids[i];
      sum += get_doc_bool_terms_patched_qix(terms, x, 0);
      uint32_t count = 0;
      const char* payload = get_doc_payload_qix(x, 0, &count);
      // The cast keeps a signed char from lowering the sum: a byte 0xFF adds 255, not -1.
      sum += count + (payload ? (uint8_t)payload[0] : 0);
      if (get_vdoc_count_qix(x) > 0) sum += get_vdoc_table_a_qix(x, 0);
      update_date_summary_qix(x);
    }
    free_d_string(out);
    free_array(terms);
  }
  sink = sum;
}

std::string written(qix* x) {
  return fuzz::written([x](FILE* f) { write_index_file_stream_qix(f, x); });
}

// What the reader accepted is written; reading that gives the same bytes again.
void check_round_trip(qix* x) {
  // The input itself is not the yardstick, only the two written forms are compared, so an accepted
  // input may differ from what the writer gives for it.
  std::string first = written(x);
  FILE* f = fuzz::open_bytes((const uint8_t*)first.data(), first.size(), false);
  qix* back = new_qix();
  if (!back) abort();
  if (!read_index_file_qix(f, back)) fault("an index file written by the writer was refused");
  fuzz::close_bytes(f);
  if (written(back) != first) fault("an index file read back writes other bytes");
  rm_qix(back, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  qix* x = nullptr;
  // The selector byte picks the route, file set or stream; in both the index bytes start at data +
  // 1.
  if (fuzz::regular_file(data[0])) {
    std::string prefix = std::string(fuzz::scratch_dir()) + "/in";
    // The .toc and .ctx stay the same for every input, so they are written once per process; only
    // the .idx is replaced each time.
    static bool beside = false;
    if (!beside) {
      beside = fuzz::write_file(prefix + ".toc", (const uint8_t*)"postings", 8) &&
               fuzz::write_file(prefix + ".ctx", (const uint8_t*)"contexts", 8);
      if (!beside) abort();
    }
    // Going on after a failed write could load the .idx of an earlier input.
    if (!fuzz::write_file(prefix + ".idx", data + 1, size - 1)) abort();
    loader_qix* l = new_loader_qix();
    if (!l) return 0;
    set_prefix_loader_qix(l, prefix.c_str());
    set_expander_loader_qix(l, 0);
    x = load_from_loader_qix(l, nullptr, nullptr);
    free_loader_qix(l, 0);
  } else {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, false);
    x = new_qix();
    // A refused index still has to be released here; clearing x then skips the checks below.
    if (x && !read_index_file_qix(f, x)) {
      rm_qix(x, 0);
      x = nullptr;
    }
    fuzz::close_bytes(f);
  }
  if (x) {
    use_first_document(x);
    check_round_trip(x);
    rm_qix(x, 0);
  }
  fuzz::quiet_errors();
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using namespace qix_load_fixture;
  for (uint32_t n : {3u, 5u}) {
    qix* x = small_index(n, n == 3);
    std::string bytes = written(x);
    fuzz::add_seed(out, 0, bytes);
    rm_qix(x, 0);
  }
  // Nothing but the tokenizer is set, which adds a seed to which no document was given.
  qix* bare = new_qix();
  bare->tokenizer = new_charset_from_str_tokenizer_o("[a-z]");
  fuzz::add_seed(out, 0, written(bare));
  rm_qix(bare, 0);
}
