// The minimal automaton of the wamerican word list (byte order, every word of
// value 1): built incrementally into an at_l44 from the sorted words, beside
// OpenFst building the words' trie as a StdVectorFst and then running
// fst::Minimize on it. The "states" counters are the state counts of the two
// results, ours after pruning the states the build dropped.
#include <benchmark/benchmark.h>
#include <fst/fstlib.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "automata/at_l44/at_l44_inc_build.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fsobject.h"

namespace {

constexpr const char* WORD_LIST = "/usr/share/dict/american-english";

// The words in byte order, without repeats.
const std::vector<std::string>& words() {
  static std::vector<std::string> w = [] {
    std::vector<std::string> w;
    FILE* f = fopen(WORD_LIST, "rb");
    if (!f) return w;
    char line[512];
    while (fgets(line, sizeof line, f)) {
      size_t n = strcspn(line, "\r\n");
      if (n) w.emplace_back(line, n);
    }
    fclose(f);
    std::sort(w.begin(), w.end());
    w.erase(std::unique(w.begin(), w.end()), w.end());
    return w;
  }();
  return w;
}

struct cursor {
  size_t at = 0;
  static const char* next(uint32_t*, uint32_t* value, void* state) {
    cursor* c = (cursor*)state;
    if (c->at == words().size()) return nullptr;
    *value = 1;
    return words()[c->at++].c_str();
  }
};

fsobject* rvqb_build() {
  cursor c;
  return inc_build_from_iterator_at_l44(cursor::next, &c, 0);
}

// The trie of the sorted words: each word follows the last arc of its prefix.
fst::StdVectorFst openfst_trie_minimized() {
  fst::StdVectorFst t;
  t.SetStart(t.AddState());
  std::vector<int> path{0};  // states along the previous word
  const std::string* previous = nullptr;
  for (const std::string& w : words()) {
    size_t common = 0;
    if (previous)
      while (common < w.size() && common < previous->size() && w[common] == (*previous)[common]) common++;
    path.resize(common + 1);
    int s = path.back();
    for (size_t i = common; i < w.size(); i++) {
      int n = t.AddState();
      int label = (unsigned char)w[i];
      t.AddArc(s, fst::StdArc(label, label, fst::TropicalWeight::One(), n));
      path.push_back(n);
      s = n;
    }
    t.SetFinal(s, fst::TropicalWeight::One());
    previous = &w;
  }
  fst::Minimize(&t);
  return t;
}

void check_words(benchmark::State& state) {
  if (words().empty()) state.SkipWithError("no word list at /usr/share/dict/american-english");
}

void BM_MinimalAutomaton_Rvqb(benchmark::State& state) {
  check_words(state);
  for (auto _ : state) {
    fsobject* f = rvqb_build();
    benchmark::DoNotOptimize(f->nb_states);
    f->releaseFSO(f, 0);
  }
  fsobject* f = rvqb_build();
  fsobject* pruned = prune_fso(f, 0);
  state.counters["states"] = pruned->nb_states;
  state.counters["transitions"] = pruned->nb_transitions;
  pruned->releaseFSO(pruned, 0);
  f->releaseFSO(f, 0);
  state.SetItemsProcessed(state.iterations() * words().size());
}

void BM_MinimalAutomaton_OpenFst(benchmark::State& state) {
  check_words(state);
  int states = 0, arcs = 0;
  for (auto _ : state) {
    fst::StdVectorFst t = openfst_trie_minimized();
    states = t.NumStates();
    benchmark::DoNotOptimize(states);
  }
  fst::StdVectorFst t = openfst_trie_minimized();
  for (int s = 0; s < t.NumStates(); s++) arcs += t.NumArcs(s);
  state.counters["states"] = states;
  state.counters["transitions"] = arcs;
  state.SetItemsProcessed(state.iterations() * words().size());
}

}  // namespace

BENCHMARK(BM_MinimalAutomaton_Rvqb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimalAutomaton_OpenFst)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
