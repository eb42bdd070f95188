// The automaton tokenizer over 32 MiB of the GPL-3 licence text repeated: a
// direct-index token automaton (letter-digit runs type 2, blank runs type 1,
// punctuation type 5), then the same with a known-token map of the text's
// 1,000 commonest word pairs, beside ICU's word break iterator over the same
// UTF-8 text (counting boundaries whose rule status is not UBRK_WORD_NONE).
// The tokenizer runs the bounded first/next pipelines over the text itself.
// Bytes are input bytes (MB/s); tokens/s counts returned tokens (ICU: word
// boundaries).
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "gpl3_text.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer_internal.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"

namespace {


const std::string& text() { return gpl3_text(); }

inline bool word_byte(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80; }
inline bool blank_byte(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

aut_tokenizer* new_tokenizer() {
  at_l13* a = init_at_l13(4);
  for (int i = 0; i < 4; i++) add_state_atl13(a);
  for (int c = 1; c < 254; c++) {
    if (word_byte(c)) {
      add_trans_at_l13(a, 0, (uint32_t)c, 1);
      add_trans_at_l13(a, 1, (uint32_t)c, 1);
    } else if (blank_byte(c)) {
      add_trans_at_l13(a, 0, (uint32_t)c, 2);
      add_trans_at_l13(a, 2, (uint32_t)c, 2);
    } else if (c > ' ' && c < 0x7F) {
      add_trans_at_l13(a, 0, (uint32_t)c, 3);
    }
  }
  a->states[1].value = 2;
  a->states[2].value = 1;
  a->states[3].value = 5;
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
  free_at_l13(a);
  aut_tokenizer* t = new_aut_tokenizer();
  t->token_fso = fso_from_at_dir_13(d);
  t->token_fso->refcount = 1;
  return t;
}

// "w1 w2" lines of the 1,000 commonest pairs of words separated by blanks only.
std::string commonest_pairs() {
  const std::string& s = text();
  std::map<std::string, uint64_t> counts;
  std::string previous;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    if (word_byte((unsigned char)s[i])) {
      while (j < s.size() && word_byte((unsigned char)s[j])) j++;
      std::string w = s.substr(i, j - i);
      if (!previous.empty()) counts[previous + " " + w]++;
      previous = w;
    } else {
      while (j < s.size() && blank_byte((unsigned char)s[j])) j++;
      if (j == i) {
        previous.clear();
        j++;
      }
    }
    i = j;
  }
  std::vector<std::pair<uint64_t, std::string>> ranked;
  for (auto& [pair, n] : counts) ranked.push_back({n, pair});
  std::sort(ranked.rbegin(), ranked.rend());
  std::string list;
  for (size_t k = 0; k < ranked.size() && k < 1000; k++) list += ranked[k].second + ":3:PAIR\n";
  return list;
}

uint64_t run(aut_tokenizer* a, tkzo_state* s, const char* data) {
  uint64_t n = 0;
  for (tkzo_state* r = first_token_len_aut_tokenizer(s, a, data, QB_ABSENT); r;
       r = next_token_len_aut_tokenizer(s, a, data, QB_ABSENT))
    n++;
  return n;
}

void bench_tokenizer(benchmark::State& state, bool known) {
  if (text().empty()) {
    state.SkipWithError("no /usr/share/common-licenses/GPL-3");
    return;
  }
  aut_tokenizer* a = new_tokenizer();
  if (known && add_known_tokens_aut_tokenizer(a, commonest_pairs().c_str()) != 1) {
    state.SkipWithError("known-token list not compiled");
    return;
  }
  tkzo_state* s = new_state_aut_tokenizer(a);
  uint64_t tokens = 0;
  for (auto _ : state) benchmark::DoNotOptimize(tokens += run(a, s, text().c_str()));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text().size());
  state.counters["tokens/s"] = benchmark::Counter((double)tokens, benchmark::Counter::kIsRate);
  free_state_aut_tokenizer(s, 0);
  free_aut_tokenizer(a, 0);
}

void BM_aut_tokenizer(benchmark::State& state) { bench_tokenizer(state, false); }
BENCHMARK(BM_aut_tokenizer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_aut_tokenizer_known_pairs(benchmark::State& state) { bench_tokenizer(state, true); }
BENCHMARK(BM_aut_tokenizer_known_pairs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_icu_word_break(benchmark::State& state) { icu_word_break_bench(state); }
BENCHMARK(BM_icu_word_break)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
