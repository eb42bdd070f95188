// Suggestions for 5,000 seeded single-edit misspellings of wamerican words:
// suggest_word_speller (top 5) on a speller of the whole list (one phase:
// insert, delete, replace and transpose 1, identity 0, threshold 1, no
// phonetics) beside hunspell's Hunspell::suggest on the same list as a .dic
// with an empty .aff, over the first 1,000 of the same misspellings (tens of
// milliseconds a word). Words per second, with recall@1 and recall@5 of the
// source word among the suggestions of each.
#include <benchmark/benchmark.h>
#include <hunspell.hxx>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "spelling/speller/speller.h"
#include "spelling/speller/speller_search.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "spell_kit/spell_kit.h"

#include "speller_bench_kit.h"
#include "speller_bench_words.h"

namespace {

const char* WORDS = "/usr/share/dict/american-english";
constexpr size_t MISSPELLINGS = 5000;
constexpr size_t PEER_CASES = 1000;  // hunspell takes the first 1,000
constexpr uint32_t TOP = 5;

struct case_t {
  std::string typed, source;
};

struct fixture {
  std::string dic_path, aff_path;
  std::vector<case_t> cases;
  speller* sp = nullptr;
  bool ready = false;
};

std::vector<case_t> misspell(const std::vector<std::string>& words) {
  std::mt19937 rng(20261215);
  const char letters[] = "abcdefghijklmnopqrstuvwxyz";
  std::vector<case_t> out;
  while (out.size() < MISSPELLINGS) {
    const std::string& src = words[rng() % words.size()];
    if (src.size() < 3 || !std::all_of(src.begin(), src.end(), [](char c) { return c >= 'a' && c <= 'z'; })) continue;
    std::string w = src;
    size_t at = 1 + rng() % (w.size() - 1);
    switch (rng() % 4) {
      case 0: w.erase(at, 1); break;
      case 1: w.insert(at, 1, letters[rng() % 26]); break;
      case 2: w[at] = letters[rng() % 26]; break;
      default: std::swap(w[at - 1], w[at]); break;
    }
    if (w != src) out.push_back({w, src});
  }
  return out;
}

fixture& data() {
  static fixture f = [] {
    fixture x;
    std::vector<std::string> words = word_list();
    if (words.empty()) return x;
    char t[] = "/tmp/suggest_benchXXXXXX";
    if (!mkdtemp(t)) return x;
    std::string dir = t;
    x.dic_path = dir + "/words.dic";
    x.aff_path = dir + "/words.aff";
    std::ofstream(x.aff_path) << "";
    std::ofstream dic(x.dic_path);
    dic << words.size() << "\n";
    for (const std::string& w : words) dic << w << "\n";
    dic.close();
    x.cases = misspell(words);

    x.sp = unit_cost_speller(words, TOP);
    if (!x.sp) return x;
    x.ready = true;
    return x;
  }();
  return f;
}

void BM_suggest_rvqb(benchmark::State& state) {
  fixture& f = data();
  if (!f.ready) {
    state.SkipWithError("no word list or no speller");
    return;
  }
  d_string* out = new_d_string(256);
  int_array* offsets = new_int_array(8);
  size_t at1 = 0, at5 = 0;
  for (auto _ : state) {
    at1 = at5 = 0;
    for (const case_t& c : f.cases) {
      uint32_t n = suggest_word_speller(out, offsets, nullptr, 0, c.typed.c_str(), f.sp, nullptr, f.sp->word_state,
                                        nullptr);
      for (uint32_t k = 0; k < n; k++) {
        if (std::string(out->buf + get_int_array(offsets, k)) != c.source) continue;
        at5++;
        if (k == 0) at1++;
        break;
      }
    }
  }
  free_d_string(out);
  free_array(offsets);
  state.SetItemsProcessed((int64_t)(state.iterations() * f.cases.size()));
  state.counters["recall@1"] = (double)at1 / (double)f.cases.size();
  state.counters["recall@5"] = (double)at5 / (double)f.cases.size();
}

void BM_suggest_hunspell(benchmark::State& state) {
  fixture& f = data();
  if (!f.ready) {
    state.SkipWithError("no word list");
    return;
  }
  Hunspell h(f.aff_path.c_str(), f.dic_path.c_str());
  size_t at1 = 0, at5 = 0;
  size_t n = std::min(f.cases.size(), PEER_CASES);
  for (auto _ : state) {
    at1 = at5 = 0;
    for (size_t i = 0; i < n; i++) {
      const case_t& c = f.cases[i];
      std::vector<std::string> s = h.suggest(c.typed);
      for (size_t k = 0; k < s.size() && k < TOP; k++) {
        if (s[k] != c.source) continue;
        at5++;
        if (k == 0) at1++;
        break;
      }
    }
  }
  state.SetItemsProcessed((int64_t)(state.iterations() * n));
  state.counters["recall@1"] = (double)at1 / (double)n;
  state.counters["recall@5"] = (double)at5 / (double)n;
}

}  // namespace

BENCHMARK(BM_suggest_rvqb)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_suggest_hunspell)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
