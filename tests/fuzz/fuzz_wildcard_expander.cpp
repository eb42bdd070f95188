// Stored wildcard expanders: the expander object (tag, version, automaton)
// read from the bytes. One that reads is written, read back and written again:
// the two forms must agree, and its automaton answers lookups.
#include <string>
#include <vector>

#include "search/index/wildcard_expander/wildcard_expander.h"
#include "harness.h"
#include "automata/fsobject/fso_isin.h"
#include "record_check.h"

namespace {

// Volatile, so the compiler must keep the stores made in use() and the lookups that supply them.
volatile uint32_t sink;

void use(qix_wildcard_expander* e) {
  // An expander without an automaton has nothing to look up, but it still goes through the round
  // trip.
  if (!e->automaton) return;
  for (const char* w : {"alpha", "", "zz", "wordlist"}) sink = isin_fso(w, e->automaton, 0, 0, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The initializer of a static runs once, so the handlers are set on the first input and not
  // again; the comma expression gives it a value.
  static bool quiet = (fuzz::quiet_errors(), true);
  (void)quiet;
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  qix_wildcard_expander* e = read_qix_wildcard_expander(f);
  fuzz::close_bytes(f);
  if (!e) return 0;
  use(e);
  fuzz::check_record(e, read_qix_wildcard_expander, write_qix_wildcard_expander,
                     [](qix_wildcard_expander* x) { free_qix_wildcard_expander(x, 0); });
  free_qix_wildcard_expander(e, 0);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::quiet_errors();
  std::vector<std::vector<std::string>> lists = {
      {"alpha", "beta", "gamma"},
      {"word", "wordlist", "words", "worm", "zz"},
      {"one"},
  };
  std::string path = std::string(fuzz::scratch_dir()) + "/seed.expt";
  for (const auto& words : lists) {
    std::string text;
    for (const std::string& w : words) text += w + "\n";
    // Each list reuses the same path: write_file opens it with "wb", which truncates, so no words
    // of an earlier list remain.
    if (!fuzz::write_file(path, (const uint8_t*)text.data(), text.size())) abort();
    qix_wildcard_expander* e = build_qix_wildcard_expander(path.c_str());
    if (!e) abort();
    std::string bytes = fuzz::written([&](FILE* g) { write_qix_wildcard_expander(g, e); });
    fuzz::add_seed(out, 0, bytes);
    free_qix_wildcard_expander(e, 0);
  }
  // The explicit length keeps the zero bytes: without it the string would end at the first one,
  // after three bytes.
  fuzz::add_seed(out, 0, std::string("\xD3\x5D\x0D\x00\x02\x00\x00\x00", 8));
}
