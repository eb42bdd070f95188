// The rtn lattice parser on a generated grammar of 200 rule lines over 40
// terminal categories (no empty rule, no cycle of unit rules) and linear
// lattices whose tokens carry 1 to 3 categories each: 10,000 lattices of 4
// and 6 tokens, 200 of 8 and 10. One workspace serves every parse; the
// lattices are rebuilt between passes (the parser appends their end state)
// outside the timing. No peer: the chart parsers packaged for Debian are
// oracles, not speed peers, so the figures are the rates themselves.
//
// Lattices of 30 tokens are out of reach: every item set is the closure of
// one item whose origin names the set that predicted its rule, so sets never
// merge across different histories, and their number grows with the number
// of ways to read a lattice prefix (about twice per token here). The
// sets_per_lattice counter shows that growth.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_build.h"
#include "grammar/rtn/rtn_parse.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "automata/at_l44/at_l44.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"

namespace {

constexpr uint32_t CATEGORIES = 40;
constexpr uint32_t RULE_LINES = 200;
constexpr uint32_t PHRASES = 60;
constexpr uint32_t TOP_PHRASES = 20;
// Lattices of a length: many short ones, fewer long ones.
uint32_t lattice_count(uint32_t tokens) { return tokens <= 6 ? 10000 : 200; }

// *S = *S *X | *X; *X = ? | *P0 .. *P19; the phrases *Pi read categories and
// later phrases only, so no rule is empty and no unit rule cycles.
std::string grammar_text(std::mt19937& rng) {
  std::string text = "*S = *S *X\n*S = *X\n*X = ?\n";
  uint32_t lines = 3;
  for (uint32_t i = 0; i < TOP_PHRASES; i++, lines++) text += "*X = *P" + std::to_string(i) + "\n";
  for (uint32_t i = 0; lines < RULE_LINES; i = (i + 1) % PHRASES, lines++) {
    text += "*P" + std::to_string(i) + " =";
    uint32_t length = 1 + rng() % 3;
    for (uint32_t j = 0; j < length; j++) {
      if (i + 1 < PHRASES && rng() % 4 == 0) text += " *P" + std::to_string(i + 1 + rng() % (PHRASES - i - 1));
      else text += " C" + std::to_string(rng() % CATEGORIES);
    }
    text += "\n";
  }
  return text;
}

struct fixture {
  uint32_t TOKENS;    // per lattice
  uint32_t LATTICES;  // lattices
  rtn* grammar = nullptr;
  std::vector<std::vector<std::vector<uint32_t>>> tokens;  // per lattice, per token, its category ids
  std::vector<at_l44*> lattices;

  explicit fixture(uint32_t length) : TOKENS(length), LATTICES(lattice_count(length)) {
    std::mt19937 rng(34);
    std::string text = grammar_text(rng);
    FILE* f = tmpfile();
    fputs(text.c_str(), f);
    rewind(f);
    grammar = build_from_gram_file_rtn(f, "*S");
    fclose(f);
    if (!grammar) abort();
    alph_o* a = grammar->automaton->getAlph(grammar->automaton, 0);
    std::vector<uint32_t> ids;
    for (uint32_t c = 0; c < CATEGORIES; c++) ids.push_back(add_alph_o(a, ("C" + std::to_string(c)).c_str()));
    tokens.resize(LATTICES);
    for (auto& lattice : tokens) {
      lattice.resize(TOKENS);
      for (auto& categories : lattice) {
        uint32_t n = 1 + rng() % 3;
        for (uint32_t k = 0; k < n; k++) categories.push_back(ids[rng() % CATEGORIES]);
      }
    }
    lattices.assign(LATTICES, nullptr);
  }
  // Builds every lattice again (the parser changes them).
  void rebuild() {
    alph_o* a = grammar->automaton->getAlph(grammar->automaton, 0);
    for (uint32_t l = 0; l < LATTICES; l++) {
      if (lattices[l]) release_at_l44(lattices[l], 0);
      at_l44* lattice = init_at_l44(TOKENS + 2);
      for (uint32_t s = 0; s <= TOKENS; s++) add_state_at_l44(lattice);
      for (uint32_t t = 0; t < TOKENS; t++)
        for (uint32_t c : tokens[l][t]) add_trans_at_l44(lattice, t, c, t + 1);
      lattice->states[TOKENS].value = 5;
      // The lattice names its symbols with the grammar's alphabet.
      fsobject* view = fso_from_at_l44(lattice);
      view->setAlph(view, 0, a);
      lattice->refcount++;
      view->releaseFSO(view, 0);
      lattice->refcount--;
      lattices[l] = lattice;
    }
  }
};

fixture& shared(uint32_t length) {
  static std::vector<fixture*> made;
  for (fixture* f : made)
    if (f->TOKENS == length) return *f;
  made.push_back(new fixture(length));
  return *made.back();
}

uint64_t table_bytes(const hash_lset* t) {
  return sizeof(hash_lset) + (uint64_t)t->max_sets * 8 + (uint64_t)t->capacity * 4 + (uint64_t)t->table->size * 4 +
         ((uint64_t)t->table->size / 16 + 1) * 4 + (uint64_t)(t->max_sets + 1) * 4 + (uint64_t)(2 * t->max_sets + 1) * 4;
}

uint64_t workspace_bytes(const rtn_workspace* ws) {
  uint64_t n = sizeof(rtn_workspace) + table_bytes(ws->items) + table_bytes(ws->sets) + table_bytes(ws->configs);
  const int_array* arrays[] = {ws->buffer, ws->flat,     ws->current,     ws->back,       ws->heads,
                               ws->building, ws->set_base, ws->set_lattice, ws->trans_base, ws->trans,
                               ws->starts};
  for (const int_array* a : arrays) n += sizeof(int_array) + (uint64_t)a->size * 4;
  return n;
}

// Allocations through the memory layer while counting.
uint64_t allocations = 0;
void* counting_alloc(uint64_t n) {
  allocations++;
  return malloc(n);
}
void* counting_realloc(void* p, uint64_t n) {
  allocations++;
  return realloc(p, n);
}

void BM_ParseWithWorkspace(benchmark::State& state) {
  fixture& f = shared((uint32_t)state.range(0));
  rtn_workspace* ws = new_rtn_workspace();
  uint64_t parsed = 0, accepted = 0, result_states = 0, sets = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.rebuild();
    state.ResumeTiming();
    for (at_l44* lattice : f.lattices) {
      at_l44* result = parse_workspace_rtn(ws, lattice, f.grammar, nullptr);
      parsed++;
      sets += ws->sets->set_count;
      if (result && result->nb_states) accepted++;
      if (result) result_states += result->nb_states;
      release_at_l44(result, 0);
    }
  }
  // Allocations of one more pass, the workspace warm, less the result's own.
  f.rebuild();
  uint64_t results = 0;
  set_hooks_mem(counting_alloc, counting_realloc, free);
  allocations = 0;
  for (at_l44* lattice : f.lattices) {
    at_l44* result = parse_workspace_rtn(ws, lattice, f.grammar, nullptr);
    results++;
    release_at_l44(result, 0);
  }
  uint64_t counted = allocations;
  reset_hooks_mem();
  // One empty result alone, to subtract what the result itself costs.
  set_hooks_mem(counting_alloc, counting_realloc, free);
  allocations = 0;
  at_l44* empty = init_at_l44(10);
  uint64_t per_result = allocations;
  reset_hooks_mem();
  release_at_l44(empty, 0);
  state.counters["lattices_per_s"] = benchmark::Counter((double)parsed, benchmark::Counter::kIsRate);
  state.counters["accepted"] = (double)accepted / (double)parsed;
  state.counters["sets_per_lattice"] = (double)sets / (double)parsed;
  state.counters["result_states"] = (double)result_states / (double)parsed;
  state.counters["workspace_bytes"] = (double)workspace_bytes(ws);
  state.counters["allocs_per_lattice"] = (double)counted / (double)results;
  state.counters["result_allocs"] = (double)per_result;
  free_rtn_workspace(ws);
}
BENCHMARK(BM_ParseWithWorkspace)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(4)->Arg(6)->Arg(8)->Arg(10);

void BM_ParseFreshWorkspace(benchmark::State& state) {
  fixture& f = shared((uint32_t)state.range(0));
  uint64_t parsed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.rebuild();
    state.ResumeTiming();
    for (at_l44* lattice : f.lattices) {
      release_at_l44(parse_at_l44_rtn(lattice, f.grammar, nullptr), 0);
      parsed++;
    }
  }
  state.counters["lattices_per_s"] = benchmark::Counter((double)parsed, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseFreshWorkspace)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(4)->Arg(6);

}  // namespace

BENCHMARK_MAIN();
