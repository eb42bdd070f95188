// Stop-word lists: the stored form (reader 0). A list read is tested with
// sample words and the input's own bytes, written, read back and written
// again: both forms must be equal.
#include <stdlib.h>

#include <string>
#include <vector>

#include "harness.h"
#include "automata/fsobject/fsobject.h"
#include "morphology/mdic/mdic.h"
#include "morphology/stopwords/stopwords.h"

namespace {

const char* const WORDS[] = {"a", "an", "the", "of", "", "then"};

[[noreturn]] void fault(const char* what) {
  fprintf(stderr, "fuzz: %s\n", what);
  abort();
}

std::string written_form(stopwords* s) {
  return fuzz::written([&](FILE* f) { write_stopwords(f, s); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  stopwords* s = read_stopwords(f);
  fuzz::close_bytes(f);
  if (!s) return 0;
  std::string extra = fuzz::text_of(data + 1, size - 1).c_str();
  if (extra.size() > 200) extra.resize(200);
  mrph_scratch_pool* pool = new_mrph_scratch_pool();
  for (const char* w : WORDS) (void)is_stopword(w, s, pool);
  (void)is_stopword(extra.c_str(), s, pool);
  add_stopword(s, "of");
  (void)is_stopword("of", s, pool);
  free_mrph_scratch_pool(pool, 0);
  std::string form = written_form(s);
  free_stopwords(s, 0);
  FILE* g = fuzz::open_bytes((const uint8_t*)form.data(), form.size(), true);
  stopwords* back = read_stopwords(g);
  fuzz::close_bytes(g);
  if (!back) fault("a list read back from what it wrote failed");
  std::string again = written_form(back);
  free_stopwords(back, 0);
  if (again != form) fault("a list read back differently from what it wrote");
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  stopwords* s = build_default_stopwords();
  if (!s) abort();
  fuzz::add_seed(out, 0, written_form(s));
  add_stopword(s, "of");
  s->number = 3;
  fuzz::add_seed(out, 0, written_form(s));
  free_stopwords(s, 0);
}
