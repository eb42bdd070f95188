// The grammar tokenizer over 32 MiB of the GPL-3 licence text repeated (the
// automaton tokenizer bench's text): dash gluing on, 50 abbreviations, a
// Latin-1 case semantics and English contractions. Tokenized by first/next
// over the whole text, and by fill_token_list over the text's 64 KiB pieces
// (cut at line ends) into one reused list; beside ICU's word break iterator
// over the same UTF-8 text (counting boundaries whose rule status is not
// UBRK_WORD_NONE). Bytes are input bytes (MB/s); tokens/s counts returned
// tokens (ICU: word boundaries).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gpl3_text.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "tokenizers/sentence/token_list.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr size_t kPieceBytes = 64u << 10;

const std::string& text() { return gpl3_text(); }

// The text in pieces of about 64 KiB ending at a line end.
const std::vector<std::string>& pieces() {
  static const std::vector<std::string> p = [] {
    std::vector<std::string> out;
    const std::string& s = text();
    size_t i = 0;
    while (i < s.size()) {
      size_t j = std::min(s.size(), i + kPieceBytes);
      size_t nl = s.find('\n', j);
      j = nl == std::string::npos ? s.size() : nl + 1;
      out.push_back(s.substr(i, j - i));
      i = j;
    }
    return out;
  }();
  return p;
}

const char* const ABBREVIATIONS[] = {
    "Mr.",   "Mrs.", "Dr.",  "Prof.", "Inc.", "Ltd.", "Co.",  "Corp.", "St.",  "Jr.",
    "Sr.",   "vs.",  "etc.", "e.g.",  "i.e.", "cf.",  "al.",  "Jan.",  "Feb.", "Mar.",
    "Apr.",  "Jun.", "Jul.", "Aug.",  "Sep.", "Oct.", "Nov.", "Dec.",  "Mon.", "Tue.",
    "Wed.",  "Thu.", "Fri.", "Sat.",  "Sun.", "No.",  "Nos.", "Vol.",  "pp.",  "p.",
    "ed.",   "eds.", "Gen.", "Gov.",  "Sen.", "Rep.", "Rev.", "Ave.",  "Mt.",  "approx.",
};
static_assert(sizeof ABBREVIATIONS / sizeof ABBREVIATIONS[0] == 50);

// A Latin-1 case semantics: A-Z and the accented capitals C0-DE (but D7) with
// their small letters.
std::string case_semantics() {
  std::string s = "CASE_STANDARD\n";
  for (int c = 'A'; c <= 'Z'; c++) s += std::string{(char)c, (char)(c + 32), '\n'};
  for (int c = 0xC0; c <= 0xDE; c++)
    if (c != 0xD7) s += std::string{(char)c, (char)(c + 32), '\n'};
  return s + "\nANY_WORD UPPER [UPPER]\nANY_WORD START_UPPER [START_UPPER,LOWER]\n";
}

tokenizer_o* make_tokenizer() {
  char dir[] = "/tmp/gram_bench_XXXXXX";
  if (!mkdtemp(dir)) return nullptr;
  std::string base = dir;
  at_l13* a = init_at_l13(64);
  add_state_atl13(a);
  for (const char* w : ABBREVIATIONS) add_path_tree_atl13(a, 0, w, 5);
  fsobject* fso = fso_from_at_l13(a);
  std::string abbrev = base + "/abbrev.fso", cs = base + "/case.txt";
  save_fso(abbrev.c_str(), fso);
  release_or_destroy_fso(fso);
  FILE* f = fopen(cs.c_str(), "wb");
  fputs(case_semantics().c_str(), f);
  fclose(f);
  std::string cfg = "SEPERATOR=[.,;:\\-'?!\"()]\nALPHABETIC=[A-Za-z\\xC0-\\xFF]\nDIGIT=[0-9]\nABREV=" + abbrev +
                    "\nCASE_SEMANTIC=" + cs + "\nLANGUAGE=ENGLISH\n";
  f = fmemopen((void*)cfg.data(), cfg.size(), "r");
  gram_tokenizer* g = build_from_config_gram_tokenizer(f);
  fclose(f);
  remove(abbrev.c_str());
  remove(cs.c_str());
  remove(dir);
  if (!g || !g->abbrev_fso || !g->case_semantic) return nullptr;
  set_glue_dashes_gram_tokenizer(g);
  return new_gram_tokenizer_o(g);
}

void BM_gram_first_next(benchmark::State& state) {
  tokenizer_o* t = text().empty() ? nullptr : make_tokenizer();
  if (!t) {
    state.SkipWithError("no GPL-3 text or no tokenizer");
    return;
  }
  tkzo_state* s = t->new_state(t);
  const char* data = text().c_str();
  uint64_t tokens = 0;
  for (auto _ : state) {
    uint64_t n = 0;
    for (tkzo_state* r = t->first_token(t, s, data); r; r = t->next_token(t, s, data)) n++;
    benchmark::DoNotOptimize(tokens += n);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text().size());
  state.counters["tokens/s"] = benchmark::Counter((double)tokens, benchmark::Counter::kIsRate);
  t->free_state(t, s, 0);
  t->free(t, 0);
}
BENCHMARK(BM_gram_first_next)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_gram_fill_token_list(benchmark::State& state) {
  tokenizer_o* t = text().empty() ? nullptr : make_tokenizer();
  if (!t) {
    state.SkipWithError("no GPL-3 text or no tokenizer");
    return;
  }
  token_list* list = new_token_list();
  uint64_t tokens = 0;
  for (auto _ : state) {
    uint64_t n = 0;
    for (const std::string& p : pieces()) n += fill_token_list(list, p.c_str(), t);
    benchmark::DoNotOptimize(tokens += n);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text().size());
  state.counters["tokens/s"] = benchmark::Counter((double)tokens, benchmark::Counter::kIsRate);
  free_token_list(list, t, 0);
  t->free(t, 0);
}
BENCHMARK(BM_gram_fill_token_list)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_icu_word_break(benchmark::State& state) { icu_word_break_bench(state); }
BENCHMARK(BM_icu_word_break)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
