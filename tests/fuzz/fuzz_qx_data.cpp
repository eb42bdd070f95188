// Extraction data: the stored forms of the extraction data (read_qx_data), the
// normalizer (read_normalizer) and the extraction context (read_qx_context).
//
// Every record read is written back, read again and written again: both forms
// must be equal. The names of data read are looked up and a normalizer read
// rewrites a span, without a fault.
#include <string>
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "containers/hash/hash_string.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "tokenizers/sentence/token_list.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "extract/normalizer/normalizer.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_data_test_util.h"

namespace {

using fuzz::check_record;

enum reader : uint32_t { DATA, NORMALIZER, CONTEXT, READERS };

void rewrite(normalizer* n) {
  token_list_pool* lists = new_token_list_pool();
  fso_scratch_pool* scratch = new_fso_scratch_pool();
  d_string* out = new_d_string(16);
  if (lists && scratch && out) {
    apply_normalizer(out, "in 1999 and 2004", n, lists, scratch);
    apply_normalizer(out, "a b", n, lists, scratch);
  }
  free_d_string(out);
  free_token_list_pool(lists, 0);
  release_fso_scratch_pool(scratch, 0);
}

void look_up(qx_data* d) {
  for (uint32_t i = 0; i < d->nb_patterns; i++) {
    get_name_qx_data(i, d);
    get_full_name_qx_data(i, d);
  }
  hash_string* h = new_hash_string(7, 0);
  if (h) fill_name_hash_qx_data(h, d);
  free_hash_string(h);
  if (d->normalizers)
    for (uint32_t i = 0; i < d->nb_patterns; i++)
      if (d->normalizers[i]) rewrite(d->normalizers[i]);
}

void drop_data(qx_data* d) { free_qx_data(d, 0); }
void drop_normalizer(normalizer* n) { free_normalizer(n, 0); }
void drop_context(qx_context* c) { free_qx_context(c, c->owner); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (k == DATA) {
    if (qx_data* d = read_qx_data(f)) {
      look_up(d);
      check_record(d, read_qx_data, write_qx_data, drop_data);
      drop_data(d);
    }
  } else if (k == NORMALIZER) {
    if (normalizer* n = read_normalizer(f)) {
      rewrite(n);
      check_record(n, read_normalizer, write_normalizer, drop_normalizer);
      drop_normalizer(n);
    }
  } else if (qx_context* c = read_qx_context(f)) {
    check_record(c, read_qx_context, write_qx_context, drop_context);
    drop_context(c);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  qx_data* d = qx_test::full_sample(nullptr);
  // The large case tables would make every cut of the seed slow.
  release_case_mapping(d->case_mapping, 0);
  d->case_mapping = nullptr;
  for (int32_t date : {0, 20071005, 20040307}) {
    set_compatibility_date(date);
    fuzz::add_seed(out, DATA, fuzz::written([&](FILE* f) { write_qx_data(f, d); }));
  }
  set_compatibility_date(0);
  fuzz::add_seed(out, NORMALIZER, fuzz::written([&](FILE* f) { write_normalizer(f, d->normalizers[2]); }));
  qx_context* c = new_qx_context_for_data(d);
  fuzz::add_seed(out, CONTEXT, fuzz::written([&](FILE* f) { write_qx_context(f, c); }));
  free_qx_context(c, 0);
  free_qx_data(d, 0);
}
