// Concordance data read for lines: the unit offsets and the coded units of a
// small index's concordance come from the input (held in memory, or in a
// regular file read by offset) and every document's lines are built. Nothing
// may be read outside the data, nor outside each unit's own bytes.
#include <stdlib.h>
#include <string.h>

#include "search/rank/concordance/concordance_fixture.h"
#include "harness.h"
#include "base/stream/stream.h"

namespace {

const std::vector<ccd_doc>& docs() {
  static const std::vector<ccd_doc> d = {
      {".body=the target text\n", {0, 1, 0}, {"a target here", "no match", "target target, far target"}},
      {".title=target\n", {1}, {"one more target line with words after it"}},
      {"", {0, 0, 1, 1}, {"x", "target", "", "tail target"}},
  };
  return d;
}
constexpr uint32_t UNITS = 8;

ccd_index* shared_index() {
  static ccd_index* ix = [] {
    ccd_index* x = new ccd_index(docs());
    x->add_phrase({"target"});
    x->q->ccd_disp = 2;
    x->q->ccd_max_lines = 0;
    return x;
  }();
  return ix;
}

// Input after the selector: UNITS u64 offsets, then the concordance bytes.
std::string input_of(const coded_units& c) {
  std::string s;
  for (uint64_t o : c.offsets) s.append((const char*)&o, 8);
  return s + c.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet_errors();
  if (size < 1 + UNITS * 8) return 0;
  ccd_index* ix = shared_index();
  qix_ccd* ccd = ix->x->coded_store;
  memcpy(ccd->unit_offsets, data + 1, UNITS * 8);
  const uint8_t* bytes = data + 1 + UNITS * 8;
  size_t n = size - 1 - UNITS * 8;
  // The held text is an exact-size copy, so reading past it is caught.
  char* held = (char*)malloc(n ? n : 1);
  memcpy(held, bytes, n);
  FILE* f = nullptr;
  if (fuzz::regular_file(data[0])) {
    f = fuzz::open_bytes(bytes, n, true);
    ccd->text = nullptr;
    ccd->file = f;
    ccd->text_size = n;
  } else {
    ccd->text = held;
    ccd->text_size = n;
  }
  ix->q->kind = (data[0] & 1) ? SEARCH_QUERY_FSEARCH : SEARCH_QUERY_NONE;
  for (uint32_t d = 0; d < docs().size(); d++) (void)ix->lines(d);
  ccd->text = nullptr;
  ccd->file = nullptr;
  if (f) fuzz::close_bytes(f);
  free(held);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  std::vector<std::string> units;
  for (const ccd_doc& d : docs())
    for (const std::string& u : d.units) units.push_back(u);
  coded_units c = code_units(units);
  std::string in = input_of(c);
  fuzz::add_seed(out, 0, in);
  fuzz::add_seed(out, 0x81, in);
  // A unit cut short of its byte 0.
  fuzz::add_seed(out, 0, in.substr(0, in.size() - 2));
  free_hf_ascii(c.code);
}
