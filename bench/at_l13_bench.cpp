// Lookups in a byte automaton holding the wamerican word list: the at_l13
// walk, the same walk through the finite-state object's slots, and libdatrie's
// double-array trie on the same words. Half the queries are absent words.
#include <benchmark/benchmark.h>
#include <datrie/trie.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "../tests/at_l13_words.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "base/stream/stream.h"

namespace {

constexpr const char* WORD_LIST = "/usr/share/dict/american-english";

// The three benchmarks share this one set: the same words sit in the automaton and the trie, and
// queries and wide_queries hold the same strings at the same index, so each lookup method gets the
// same work.
struct corpus {
  std::vector<std::string> words;
  std::vector<std::string> queries;  // present and absent, interleaved
  std::vector<std::vector<AlphaChar>> wide_queries;
  at_l13* automaton = nullptr;
  fsobject* fso = nullptr;
  Trie* trie = nullptr;
};

// libdatrie reads zero-terminated strings of AlphaChar. Going through unsigned char keeps bytes
// from 0x80 up within 128-255, inside the trie's alphabet; a signed char would widen to a huge
// value.
std::vector<AlphaChar> wide(const std::string& s) {
  std::vector<AlphaChar> w;
  for (unsigned char c : s) w.push_back(c);
  w.push_back(0);
  return w;
}

corpus& data() {
  static corpus c = [] {
    corpus c;
    FILE* f = fopen(WORD_LIST, "rb");
    char line[512];
    while (f && fgets(line, sizeof line, f)) {
      // Cuts the line end, LF or CR LF, so that it does not become part of the word; blank lines
      // are skipped.
      size_t n = strcspn(line, "\r\n");
      if (n) c.words.emplace_back(line, n);
    }
    if (f) fclose(f);
    c.automaton = init_at_l13(1000);
    // The first state added is state 0, where the slot walk starts, so it must exist before the
    // words go in.
    add_state_atl13(c.automaton);
    AlphaMap* map = alpha_map_new();
    // Byte 0 stays out of the alphabet because it ends a key.
    alpha_map_add_range(map, 1, 255);
    c.trie = trie_new(map);
    alpha_map_free(map);
    // Values start at 1, since the slot walk takes a state type of 0 as no word ending there.
    for (size_t i = 0; i < c.words.size(); i++) {
      add_word_at_l13(c.automaton, c.words[i], (uint32_t)i + 1);
      trie_store(c.trie, wide(c.words[i]).data(), (TrieData)(i + 1));
    }
    c.fso = fso_from_at_l13(c.automaton);
    // Word i gives query 2i and its absent twin 2i + 1. The twin, such as "catqz" for "cat",
    // shares the whole path of its word, so a miss costs at least as many steps as the hit before
    // it.
    for (size_t i = 0; i < c.words.size(); i++) {
      c.queries.push_back(c.words[i]);
      c.queries.push_back(c.words[i] + "qz");  // absent: no word ends so
    }
    // Converted ahead of time, so that the trie's timing does not include widening the strings.
    for (const std::string& q : c.queries) c.wide_queries.push_back(wide(q));
    return c;
  }();
  return c;
}

void BM_follow_string_at_l13(benchmark::State& state) {
  corpus& c = data();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += follow_string_at_l13(c.queries[i].c_str(), c.automaton) != QB_ABSENT;
    if (++i == c.queries.size()) i = 0;
  }
  benchmark::DoNotOptimize(found);
  state.counters["found"] = (double)found;
}

// The walk a generic caller makes: one iterator, firstTransLetX per byte.
void BM_fso_slot_walk(benchmark::State& state) {
  corpus& c = data();
  fsobject* fso = c.fso;
  fso_iter* it = fso->getTransX(fso);
  auto first_let = fso->firstTransLetX;
  auto arrival = fso->arrStateX;
  auto type = fso->stateType;
  size_t i = 0, found = 0;
  for (auto _ : state) {
    uint32_t s = 0;
    bool ok = true;
    for (const unsigned char* p = (const unsigned char*)c.queries[i].c_str(); *p; p++) {
      // first_let places the iterator on the transition that arrival then reads, so the order of
      // the two calls matters.
      if (!first_let(fso, it, s, *p, 0)) {
        ok = false;
        break;
      }
      s = arrival(fso, it);
    }
    // Reaching the end of the query is not enough: a mere prefix of a word stops in a state of
    // type 0 and is not counted.
    found += ok && type(fso, s) != 0;
    if (++i == c.queries.size()) i = 0;
  }
  fso->freeTransX(fso, it);
  benchmark::DoNotOptimize(found);
  state.counters["found"] = (double)found;
}

void BM_datrie_retrieve(benchmark::State& state) {
  corpus& c = data();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    TrieData d;
    found += trie_retrieve(c.trie, c.wide_queries[i].data(), &d) ? 1 : 0;
    if (++i == c.wide_queries.size()) i = 0;
  }
  benchmark::DoNotOptimize(found);
  state.counters["found"] = (double)found;
}

}  // namespace

// With equal fixed iteration counts, and each run starting at query 0, the three "found" counters
// cover the same queries and can be compared.
BENCHMARK(BM_follow_string_at_l13)->Iterations(10000000);
BENCHMARK(BM_fso_slot_walk)->Iterations(10000000);
BENCHMARK(BM_datrie_retrieve)->Iterations(10000000);
BENCHMARK_MAIN();
