// Lookups in the determinization of the 64 epsilon-linked word tries computed
// on demand: our lazy determinized object under full reset, bounded reset
// (10,000 states) and no reset, beside the eager DFA and OpenFst's delayed
// DeterminizeFst over RmEpsilonFst walked with a SortedMatcher; the unreset
// object and OpenFst's cache are warmed by one pass first. One run is
// 1,000,000 lookups (1,000 under full reset), half words of the list and
// half words with one letter changed.
#include <benchmark/benchmark.h>
#include <fst/fstlib.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "automata/at_l13/at_l13.h"
#include "automata/fso_lazy/fso_lazy_output.h"
#include "automata/fso_lazy/fso_lazy_reset.h"
#include "automata/fsobject/fso_copy.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "word_tries.h"

namespace {

constexpr uint32_t LOOKUPS = 1000000;
// Full reset recomputes the start state (the 64 trie roots) at every lookup,
// some milliseconds each: it runs on the first thousandth of the queries,
// enough for a steady time per lookup.
constexpr uint32_t FULL_RESET_LOOKUPS = 1000;
constexpr uint32_t BOUND = 10000;

struct corpus {
  fsobject* nfa = nullptr;  // epsilon transitions from state 0
  fsobject* dfa = nullptr;
  fst::StdVectorFst fst_nfa;
  std::vector<std::string> queries;
  uint64_t hits = 0;  // of the eager DFA, which the others must equal
  uint64_t hits_full_reset = 0;  // the same over the first FULL_RESET_LOOKUPS queries
};

corpus& data() {
  static corpus c = [] {
    set_silent_error_handler();
    corpus c;
    std::vector<std::string> words;
    at_l13* tries = word_tries::build(&words);
    word_tries::to_fst(tries, c.fst_nfa);
    c.nfa = fso_from_at_l13(tries);
    word_tries::set_epsilon(c.nfa);
    c.dfa = det_simple_fsobject_buff(nullptr, c.nfa, 0);
    std::mt19937 rng(31);
    for (uint32_t i = 0; i < LOOKUPS && !words.empty(); i++) {
      std::string q = words[rng() % words.size()];
      if (i % 2) q[rng() % q.size()] = (char)('a' + rng() % 26);
      c.queries.push_back(q);
    }
    for (uint32_t i = 0; i < c.queries.size(); i++) {
      bool hit = isin_num_fso(c.dfa, c.queries[i].c_str()) != QB_ABSENT;
      c.hits += hit;
      if (i < FULL_RESET_LOOKUPS) c.hits_full_reset += hit;
    }
    return c;
  }();
  return c;
}

// The lazy determinization of the tries, read from its recipe.
fsobject* lazy_det(uint32_t reset, uint32_t bound) {
  FILE* f = tmpfile();
  for (uint32_t w : {(uint32_t)FSO_LAZY_DETERMINIZATION, reset, bound, 0u}) write_uint32_stream(f, w);
  data().nfa->write(data().nfa, f);
  rewind(f);
  fsobject* lazy = read_internal_fsobject(f);
  fclose(f);
  return lazy;
}

void report(benchmark::State& state, uint64_t hits, double peak, uint32_t lookups = LOOKUPS) {
  state.SetItemsProcessed((int64_t)state.iterations() * lookups);
  state.counters["ns_per_lookup"] =
      benchmark::Counter((double)lookups * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_states"] = peak;
  if (hits != (lookups == LOOKUPS ? data().hits : data().hits_full_reset))
    state.SkipWithError("the lookups disagree with the eager DFA");
}

void BM_lazy(benchmark::State& state) {
  corpus& c = data();
  uint32_t reset = (uint32_t)state.range(0);
  fsobject* lazy = lazy_det(reset, reset == LAZY_RESET_BOUND ? BOUND : 0);
  fsobject* out = lazy_output(lazy);
  uint64_t hits = 0;
  uint32_t peak = 0;
  if (reset == LAZY_RESET_NONE)  // warm: every state the queries reach is computed
    for (const std::string& q : c.queries) isin_num_fso(lazy, q.c_str());
  uint32_t lookups = reset == LAZY_RESET_FULL ? FULL_RESET_LOOKUPS : LOOKUPS;
  for (auto _ : state) {
    hits = 0;
    for (uint32_t i = 0; i < lookups; i++) {
      hits += isin_num_fso(lazy, c.queries[i].c_str()) != QB_ABSENT;
      if (out->nb_states > peak) peak = out->nb_states;
    }
  }
  report(state, hits, peak, lookups);
  lazy->releaseFSO(lazy, 0);
}

void BM_eager_dfa(benchmark::State& state) {
  corpus& c = data();
  uint64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const std::string& q : c.queries) hits += isin_num_fso(c.dfa, q.c_str()) != QB_ABSENT;
  }
  report(state, hits, c.dfa->nb_states);
}

// True when the word leads to a state with a value arc (the last, as value labels sort after bytes).
template <class F>
bool fst_lookup(const F& g, fst::SortedMatcher<F>& m, const std::string& q) {
  int s = g.Start();
  for (unsigned char ch : q) {
    m.SetState(s);
    if (!m.Find(ch)) return false;
    s = m.Value().nextstate;
  }
  size_t n = g.NumArcs(s);
  if (!n) return false;
  fst::ArcIterator<F> it(g, s);
  it.Seek(n - 1);
  return it.Value().ilabel > word_tries::VALUE_LABEL;
}

void BM_openfst_delayed(benchmark::State& state) {
  corpus& c = data();
  using Det = fst::DeterminizeFst<fst::StdArc>;
  // Caches kept whole, as the unreset lazy object keeps every state.
  fst::CacheOptions keep(false, 0);
  fst::RmEpsilonFst<fst::StdArc> rm(c.fst_nfa, fst::RmEpsilonFstOptions(keep));
  Det det(rm, fst::DeterminizeFstOptions<fst::StdArc>(keep));
  fst::SortedMatcher<Det> m(det, fst::MATCH_INPUT);
  uint64_t hits = 0;
  for (const std::string& q : c.queries) fst_lookup(det, m, q);  // warm, as the unreset lazy object
  for (auto _ : state) {
    hits = 0;
    for (const std::string& q : c.queries) hits += fst_lookup(det, m, q);
  }
  report(state, hits, 0);
}

}  // namespace

BENCHMARK(BM_lazy)->Arg(LAZY_RESET_FULL)->Arg(LAZY_RESET_BOUND)->Arg(LAZY_RESET_NONE)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_eager_dfa)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_openfst_delayed)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
