// One level automaton from 500 pattern automata (each a random sequence of 2
// to 6 symbols out of 200, fixed seed): build_level_fso_qx_data (marking,
// union, determinization, set extraction, minimization, compressed direct
// format) beside OpenFst on the same marked acceptors (each sequence followed
// by its pattern's marker arc into a final state): fst::Union of all, then
// Determinize and Minimize. The state counts are checked equal once: ours plus
// the one end state that OpenFst keeps for the marker arcs.
#include <benchmark/benchmark.h>
#include <fst/fstlib.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "extract/extraction_data/qx_build_level.h"

namespace {

constexpr uint32_t kPatterns = 500;
constexpr uint32_t kSymbols = 200;

struct corpus {
  std::vector<std::vector<uint32_t>> sequences;  // symbol indexes
  alph_o* alphabet = nullptr;
  std::vector<fsobject*> automata;               // ours, over one dictionary alphabet
  std::vector<fst::StdVectorFst> marked;         // OpenFst: labels symbol + 1, markers after
};

// States reachable from state 0.
uint32_t reachable_states(fsobject* f) {
  std::vector<uint32_t> todo = {0};
  std::vector<uint32_t> seen;
  std::vector<bool> mark;
  fso_iter* it = f->getTransX(f);
  while (!todo.empty()) {
    uint32_t s = todo.back();
    todo.pop_back();
    if (s >= mark.size()) mark.resize(s + 1, false);
    if (mark[s]) continue;
    mark[s] = true;
    seen.push_back(s);
    for (fso_iter* t = f->firstTransX(f, it, s); t; t = f->nextTransX(f, t)) todo.push_back(f->arrStateX(f, t));
  }
  f->freeTransX(f, it);
  return (uint32_t)seen.size();
}

corpus& data() {
  static corpus c = [] {
    set_silent_error_handler();
    corpus c;
    std::mt19937 rng(500);
    c.alphabet = init_alph_o_from_type(ALPH_DICTIONARY);
    add_ref_alph_o(c.alphabet);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < kSymbols; i++) ids.push_back(c.alphabet->add(c.alphabet, ("s" + std::to_string(i)).c_str()));
    for (uint32_t p = 0; p < kPatterns; p++) {
      std::vector<uint32_t> seq;
      for (uint32_t j = 0, n = 2 + rng() % 5; j < n; j++) seq.push_back(rng() % kSymbols);
      c.sequences.push_back(seq);
      fsobject* f = new_fso_from_alphs(1, &c.alphabet, 1);
      f->addState(f);
      for (uint32_t j = 0; j < seq.size(); j++) {
        f->addState(f);
        f->addTrans(f, j, &ids[seq[j]], j + 1);
      }
      f->setStateType(f, (uint32_t)seq.size(), 5);
      c.automata.push_back(f);
      fst::StdVectorFst g;
      g.AddState();
      g.SetStart(0);
      for (uint32_t j = 0; j < seq.size(); j++) {
        g.AddState();
        g.AddArc(j, fst::StdArc(seq[j] + 1, seq[j] + 1, 0, j + 1));
      }
      int end = g.AddState();
      int marker = (int)(kSymbols + 1 + p);
      g.AddArc((int)seq.size(), fst::StdArc(marker, marker, 0, end));
      g.SetFinal(end, 0);
      c.marked.push_back(g);
    }
    return c;
  }();
  return c;
}

uint32_t build_ours(corpus& c, uint32_t* sets) {
  int_array* patterns = new_int_array(1024);
  int_array* index = new_int_array(1024);
  uint32_t plen = 0, vlen = 0;
  fsobject* level = build_level_fso_qx_data(patterns, &plen, index, &vlen, c.automata.data(), kPatterns);
  if (!level) {
    fprintf(stderr, "level build failed\n");
    abort();
  }
  uint32_t states = reachable_states(level);
  if (sets) *sets = vlen - 1;
  release_or_destroy_fso(level);
  free_array(patterns);
  free_array(index);
  return states;
}

int build_openfst(corpus& c) {
  fst::StdVectorFst all(c.marked[0]);
  for (uint32_t p = 1; p < kPatterns; p++) fst::Union(&all, c.marked[p]);
  fst::RmEpsilon(&all);
  fst::StdVectorFst det;
  fst::Determinize(all, &det);
  fst::Minimize(&det);
  return det.NumStates();
}

// The two constructions agree on the size of the result.
void check_once(corpus& c) {
  static bool checked = false;
  if (checked) return;
  checked = true;
  uint32_t ours = build_ours(c, nullptr);
  int theirs = build_openfst(c);
  if ((int)ours + 1 != theirs) {
    fprintf(stderr, "state counts differ: ours %u (+1 end state), OpenFst %d\n", ours, theirs);
    abort();
  }
}

void BM_LevelBuild_Rvqb(benchmark::State& state) {
  corpus& c = data();
  check_once(c);
  uint32_t states = 0, sets = 0;
  for (auto _ : state) {
    int_array* patterns = new_int_array(1024);
    int_array* index = new_int_array(1024);
    uint32_t plen = 0, vlen = 0;
    fsobject* level = build_level_fso_qx_data(patterns, &plen, index, &vlen, c.automata.data(), kPatterns);
    benchmark::DoNotOptimize(level);
    sets = vlen - 1;
    state.PauseTiming();
    states = reachable_states(level);
    release_or_destroy_fso(level);
    free_array(patterns);
    free_array(index);
    state.ResumeTiming();
  }
  state.counters["states"] = states;
  state.counters["sets"] = sets;
  state.SetItemsProcessed(state.iterations() * kPatterns);
}

void BM_LevelBuild_OpenFst(benchmark::State& state) {
  corpus& c = data();
  check_once(c);
  int states = 0;
  for (auto _ : state) states = build_openfst(c);
  state.counters["states"] = states;
  state.SetItemsProcessed(state.iterations() * kPatterns);
}

BENCHMARK(BM_LevelBuild_Rvqb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelBuild_OpenFst)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
