// The Korean dictionary kind in span mode over generated Korean text, beside
// ICU's word break iterator (locale "ko") on the same text in UTF-8. The
// dictionary is the tests' sample build; the text is 20 MB of its word forms,
// other-script runs and Latin words drawn with a fixed seed, converted to
// 16-bit units once before timing.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <string>
#include <vector>

#include "cjk/korean/k_mdic_kind.h"
#include "cjk/korean/k_mdic_kit.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"

namespace {

// The text's size: 20 MB, or RVQB_K_MDIC_BENCH_MB megabytes for a quick run.
size_t target_bytes() {
  const char* mb = getenv("RVQB_K_MDIC_BENCH_MB");
  return (mb && atoi(mb) > 0 ? (size_t)atoi(mb) : 20u) << 20;
}

struct corpus {
  std::string utf8;
  std::vector<uint16_t> units;
  u_tokenizer_o* tokenizer = nullptr;
};

const corpus& the_corpus() {
  static corpus c = [] {
    corpus c;
    const char* words[] = {"사람은", "학교는", "가나다", "갔다", "먹어", "걸어", "작은", "먹고", "사람이",
                           "학교", "가고",   "걷고",   "작고", "ABC",  "學校", "가나",  "사람", "먹먹"};
    const size_t n = sizeof(words) / sizeof(words[0]);
    uint64_t seed = 20261215;
    const size_t want = target_bytes();
    c.utf8.reserve(want + 64);
    while (c.utf8.size() < want) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      c.utf8 += words[(seed >> 33) % n];
      c.utf8 += ((seed >> 20) % 13) == 0 ? ". " : " ";
    }
    d_ustring* u = new_d_ustring((uint32_t)c.utf8.size() + 1);
    utf8_to_d_ustring(u, c.utf8.c_str());
    c.units.assign(u->units, u->units + u->length);
    c.units.push_back(0);
    free_d_ustring(u);
    scratch_dir dir;
    std::string path = dir.write("ko.utk", k_mdic_kit::sample_file_bytes(true, true));
    c.tokenizer = load_u_tokenizer_o(path.c_str());
    set_split_k_mdic(c.tokenizer, 1);
    return c;
  }();
  return c;
}

void BM_tokenize_k_mdic(benchmark::State& state) {
  const corpus& c = the_corpus();
  u_tokenizer_o* t = c.tokenizer;
  u_tkzo_state* s = t->new_state(t);
  uint64_t tokens = 0;
  for (auto _ : state) {
    for (u_tkzo_state* r = t->first_token(t, s, c.units.data()); r; r = t->next_token(t, s, c.units.data()))
      tokens++;
  }
  t->free_state(t, s, 0);
  state.counters["tokens"] = (double)tokens;
  state.SetBytesProcessed((int64_t)(state.iterations() * c.utf8.size()));
}
BENCHMARK(BM_tokenize_k_mdic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_icu_word_break(benchmark::State& state) {
  const corpus& c = the_corpus();
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it = ubrk_open(UBRK_WORD, "ko", nullptr, 0, &status);
  UText* ut = utext_openUTF8(nullptr, c.utf8.data(), (int64_t)c.utf8.size(), &status);
  uint64_t breaks = 0;
  for (auto _ : state) {
    ubrk_setUText(it, ut, &status);
    for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) breaks++;
  }
  utext_close(ut);
  ubrk_close(it);
  state.counters["breaks"] = (double)breaks;
  state.SetBytesProcessed((int64_t)(state.iterations() * c.utf8.size()));
}
BENCHMARK(BM_icu_word_break)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
