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

#include "qbfs/at_l13/at_l13.h"
#include "qbfs/fso_props/fso_props.h"
#include "qbfs/fsobject/fso_copy.h"
#include "qbfs/fsobject/fso_determinize.h"
#include "qbfs/fsobject/fso_minimize.h"
#include "qbfs/fsobject/fso_prune.h"
#include "qbfs/fsobject/fsobject.h"
#include "qbstd/error/error.h"

namespace {

constexpr const char* WORD_LIST = "/usr/share/dict/american-english";
constexpr uint32_t TRIES = 64;
constexpr uint32_t EPSILON = 1;  // a byte no word uses
constexpr int VALUE_LABEL = 1000;

struct corpus {
  at_l13* nfa = nullptr;      // our automaton, epsilon transitions from state 0
  fst::StdVectorFst fst_nfa;  // the same, values as arcs into one final state
  fsobject* dfa = nullptr;    // our determinized automaton
  fst::StdVectorFst fst_dfa;  // OpenFst's determinized automaton
};

// The state reached from s on c, made when missing.
uint32_t child(at_l13* a, uint32_t s, unsigned char c) {
  for (at_l13_trans* t = a->states[s].first; t; t = t->next)
    if (label_of_trans_at_l13(t->word) == c) return arr_state_of_trans_at_l13(t->word);
  uint32_t next = add_state_atl13(a) - 1;
  add_trans_at_l13(a, s, c, next);
  return next;
}

void set_epsilon(fsobject* f) {
  fso_props* p = f->props(f);
  p->epsilon[0] = EPSILON;
  p->epsilon_trans = FSO_YES;
}

// A copy of the at_l13 behind f, as a new FSO.
fsobject* new_copy_for_bench(fsobject* f) { return fso_from_at_l13(copy_at_l13(nullptr, (at_l13*)f->inner)); }

corpus& data() {
  static corpus c = [] {
    set_silent_error_handler();
    corpus c;
    c.nfa = init_at_l13(1000);
    add_state_atl13(c.nfa);
    for (uint32_t k = 0; k < TRIES; k++) add_trans_at_l13(c.nfa, 0, EPSILON, add_state_atl13(c.nfa) - 1);
    FILE* f = fopen(WORD_LIST, "rb");
    char line[512];
    uint32_t n = 0;
    while (f && fgets(line, sizeof line, f)) {
      size_t len = strcspn(line, "\r\n");
      if (!len) continue;
      uint32_t s = 1 + n % TRIES;
      for (size_t i = 0; i < len; i++) s = child(c.nfa, s, (unsigned char)line[i]);
      c.nfa->states[s].value = 1 + n % 7;
      n++;
    }
    if (f) fclose(f);
    // The same automaton for OpenFst: one more state, the final one.
    fst::StdVectorFst& g = c.fst_nfa;
    for (uint32_t s = 0; s <= c.nfa->nb_states; s++) g.AddState();
    g.SetStart(0);
    uint32_t final_state = c.nfa->nb_states;
    g.SetFinal(final_state, fst::TropicalWeight::One());
    for (uint32_t s = 0; s < c.nfa->nb_states; s++) {
      for (at_l13_trans* t = c.nfa->states[s].first; t; t = t->next) {
        int label = label_of_trans_at_l13(t->word);
        if (label == (int)EPSILON) label = 0;
        g.AddArc(s, fst::StdArc(label, label, fst::TropicalWeight::One(), arr_state_of_trans_at_l13(t->word)));
      }
      if (uint32_t v = c.nfa->states[s].value)
        g.AddArc(s, fst::StdArc(VALUE_LABEL + v, VALUE_LABEL + v, fst::TropicalWeight::One(), final_state));
    }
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
