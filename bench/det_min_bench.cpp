// The compile chain on the wamerican word list (value 1 + line mod 7) dealt
// into 64 tries that state 0 reaches by epsilon transitions: our
// determinization, minimization and pruning beside OpenFst's RmEpsilon,
// Determinize, Minimize and Connect on the same automaton (values as arcs
// into one final state); and the minimization alone on one deterministic
// automaton beside fst::Minimize.
#include <benchmark/benchmark.h>
#include <fst/fstlib.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_copy.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fsobject.h"
#include "base/error/error.h"
#include "word_tries.h"

namespace {

using word_tries::set_epsilon;

struct corpus {
  at_l13* nfa = nullptr;      // our automaton, epsilon transitions from state 0
  fst::StdVectorFst fst_nfa;  // the same, values as arcs into one final state
  fsobject* dfa = nullptr;    // our determinized automaton
  fst::StdVectorFst fst_dfa;  // OpenFst's determinized automaton
};

// A copy of the at_l13 behind f, as a new FSO.
fsobject* new_copy_for_bench(fsobject* f) { return fso_from_at_l13(copy_at_l13(nullptr, (at_l13*)f->inner)); }

corpus& data() {
  static corpus c = [] {
    set_silent_error_handler();
    corpus c;
    c.nfa = word_tries::build();
    word_tries::to_fst(c.nfa, c.fst_nfa);
    // The deterministic automata for the minimization alone.
    at_l13* copy = copy_at_l13(nullptr, c.nfa);
    fsobject* in = fso_from_at_l13(copy);
    set_epsilon(in);
    c.dfa = det_simple_fsobject_buff(nullptr, in, 0);
    in->releaseFSO(in, 0);
    fst::StdVectorFst rm(c.fst_nfa);
    fst::RmEpsilon(&rm);
    fst::Determinize(rm, &c.fst_dfa);
    return c;
  }();
  return c;
}

void BM_chain_ours(benchmark::State& state) {
  corpus& c = data();
  uint32_t states = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fsobject* in = fso_from_at_l13(copy_at_l13(nullptr, c.nfa));
    set_epsilon(in);
    state.ResumeTiming();
    fsobject* dfa = det_simple_fsobject_buff(nullptr, in, 0);
    gmnm_fso_buff(dfa, 1, nullptr, nullptr, nullptr);
    fsobject* pruned = prune_fso(dfa, 0);
    states = pruned->nb_states;
    state.PauseTiming();
    pruned->releaseFSO(pruned, 0);
    dfa->releaseFSO(dfa, 0);
    in->releaseFSO(in, 0);
    state.ResumeTiming();
  }
  state.counters["states"] = states;
  state.counters["nfa_states"] = c.nfa->nb_states;
}

void BM_chain_openfst(benchmark::State& state) {
  corpus& c = data();
  int states = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fst::StdVectorFst g(c.fst_nfa);
    state.ResumeTiming();
    fst::RmEpsilon(&g);
    fst::StdVectorFst det;
    fst::Determinize(g, &det);
    fst::Minimize(&det);
    fst::Connect(&det);
    states = det.NumStates();
  }
  state.counters["states"] = states;
}

void BM_minimize_ours(benchmark::State& state) {
  corpus& c = data();
  uint32_t states = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fsobject* f = new_copy_for_bench(c.dfa);
    state.ResumeTiming();
    gmnm_fso_buff(f, 1, nullptr, nullptr, nullptr);
    state.PauseTiming();
    fsobject* pruned = prune_fso(f, 0);
    states = pruned->nb_states;
    pruned->releaseFSO(pruned, 0);
    f->releaseFSO(f, 0);
    state.ResumeTiming();
  }
  state.counters["states"] = states;
  state.counters["dfa_states"] = c.dfa->nb_states;
}

void BM_minimize_openfst(benchmark::State& state) {
  corpus& c = data();
  int states = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fst::StdVectorFst g(c.fst_dfa);
    state.ResumeTiming();
    fst::Minimize(&g);
    states = g.NumStates();
  }
  state.counters["states"] = states;
  state.counters["dfa_states"] = c.fst_dfa.NumStates();
}

}  // namespace

BENCHMARK(BM_chain_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_chain_openfst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_minimize_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_minimize_openfst)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
