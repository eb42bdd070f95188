// Morphological analyzers: the stream form of every analyzer kind, read from
// the input after the selector (a single reader: the type word inside the
// body picks the kind). A body read is applied to sample words (and to the
// input's own bytes as a word), written back, read again and written again:
// both forms must be equal.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "morphology/analyzers/mdic_o_test_util.h"
#include "base/dstrings/d_strings.h"

namespace {

const char* const WORDS[] = {"undo", "prestems", "abcdefghijklxy", "cats", "", "un do", "\xc3\xa9t\xc3\xa9"};

[[noreturn]] void fault(const char* what) {
  fprintf(stderr, "fuzz: %s\n", what);
  abort();
}

std::string written_form(mdic_analyzer* a) {
  return fuzz::written([&](FILE* f) {
    write_analyzer_mdic(a, f);
    release_file_cookies(f);
  });
}

void apply_all(mdic_analyzer* a, const std::string& extra) {
  d_strings* first = new_d_strings(8);
  d_strings* second = new_d_strings(8);
  if (first && second) {
    for (const char* w : WORDS) (void)apply_analyzer_mdic(first, second, w, a);
    (void)apply_analyzer_mdic(first, second, extra.c_str(), a);
  }
  if (first) free_d_strings(first, 0);
  if (second) free_d_strings(second, 0);
}

void check_round_trip(mdic_analyzer* a) {
  std::string form = written_form(a);
  FILE* f = fuzz::open_bytes((const uint8_t*)form.data(), form.size(), true);
  mdic_analyzer* back = read_analyzer_mdic(f);
  fuzz::close_bytes(f);
  if (!back) fault("an analyzer read back from what it wrote failed");
  std::string again = written_form(back);
  free_analyzer_mdic(back);
  if (again != form) fault("an analyzer read back differently from what it wrote");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  mdic_analyzer* a = read_analyzer_mdic(f);
  fuzz::close_bytes(f);
  if (!a) return 0;
  // The input's own bytes up to their first NUL, as one more word.
  apply_all(a, fuzz::text_of(data + 1, size - 1).c_str());
  check_round_trip(a);
  free_analyzer_mdic(a);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using namespace mdic_test;
  auto add = [&](const body& b) { fuzz::add_seed(out, 0, std::string(b.bytes.begin(), b.bytes.end())); };
  for (uint32_t type : {0u, 3u, 5u, 6u, 9u}) {
    seg_spec s = undo_seg_spec(type);
    s.has_morphotactics = type != 9;
    add(seg_body(s));
  }
  add(affix_body({{{{"stem", 1}}, {{"pre", 1}}, {{"s", 1}}, {"S:N,S:V"}}, {{{"go", 1}}, {}, {}, {"G:V"}}}));
  add(compound_body({{{{"abcdef", 1}}, {"lemmaA/N/0"}}, {{{"ghijkl", 1}}, {"lemmaB/N/0"}}, {{{"xy", 1}}, {"/E/0"}}},
                    {{0, 1, 2}, {0, 2}}));
  add(lexicon_body({{"cat", 1}, {"cats", 2}}, {{{"cat", "N"}}, {{"cat", "N+PL"}, {"cat", "V+3SG"}}}));
}
