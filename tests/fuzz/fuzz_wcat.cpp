// Weighted categorizer: the stored form (read_wcat). Every object read is
// written back, read again and written again (both forms must be equal), then
// given a tokenizer and run over a text.
#include <string>
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/stream/stream.h"
#include "categorize/weighted/wcat.h"
#include "categorize/weighted/wcat_test_util.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

void run_over_text(wcat* w) {
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  if (!t) return;
  // Counted before the tokenizer is handed to w and paired with the free_tokenizer_o call below,
  // because w itself is freed only later, by the caller.
  t->ref_count++;
  set_tokenizer_wcat(w, t);
  mcat_result* result = wcat_test::new_result();
  mcat_engine* engine = wcat_test::new_engine();
  wcat_work* k = new_wcat_work();
  if (k) categorize_wcat(result, "Goal! The match ended. NYSE fell, goal after goal. stock nyse", 1, nullptr, w, k, engine);
  free_wcat_work(k, 0);
  wcat_test::free_result(result);
  wcat_test::free_engine(engine);
  free_tokenizer_o(t, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte is not part of the stored form, which starts at data + 1; a one-byte input
  // therefore gives the reader an empty stream.
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (wcat* w = read_wcat(f)) {
    // The round trip runs first, while w is still as it was read, since run_over_text then gives
    // it a tokenizer.
    fuzz::check_record(w, read_wcat, write_wcat, [](wcat* x) { free_wcat(x, 0); });
    run_over_text(w);
    free_wcat(w, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  wcat_test::files f;
  wcat* w = f.build();
  if (!w) return;
  uint32_t* map = (uint32_t*)alloc_mem(8);
  map[0] = 5;
  map[1] = 6;
  w->category_map = map;
  w->map_count = 2;
  out.push_back(std::string(1, (char)0x80) + fuzz::written([&](FILE* s) { write_wcat(s, w); }));
  out.push_back(std::string(1, (char)0) + fuzz::written([&](FILE* s) { write_wcat_compact(s, w); }));
  // This setting belongs to no single record, so it stays in force until it is put back to 0
  // below; otherwise it would also hold for later writes.
  set_compatibility_date(20061206);
  out.push_back(std::string(1, (char)0x80) + fuzz::written([&](FILE* s) { write_wcat(s, w); }));
  set_compatibility_date(0);
  free_wcat(w, 0);
}
