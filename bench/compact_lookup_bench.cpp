// Exact lookups in the wamerican dictionary through the compact read-only
// formats, mul_dir_4 (direct cells) and mul_hf (Huffman-coded blocks), both
// converted from the minimal automaton that the list builder makes of the
// list and walked with firstTransLetX / arrStateX / stateType, beside
// libdatrie's double-array trie and MARISA's trie holding the same words.
// Half the queries are words, half words with one letter changed so that
// they are not (fixed seed). Bytes per key: the FSO image of each format,
// the saved trie of libdatrie, MARISA's serialized size.
#include <benchmark/benchmark.h>
#include <datrie/trie.h>
#include <stdio.h>
#include <string.h>

#include <marisa.h>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "automata/mul_hf/mul_hf.h"
#include "base/stream/stream.h"
#include "../tests/word_list.h"

namespace {

constexpr uint32_t WORD_VALUE = 5;
constexpr size_t QUERIES = 1000000;

struct corpus {
  std::vector<std::string> queries;  // words and non-words, alternating
  std::vector<std::vector<AlphaChar>> wide_queries;
  size_t words = 0;
  fsobject* direct = nullptr;
  fsobject* coded = nullptr;
  fso_iter* direct_it = nullptr;
  fso_iter* coded_it = nullptr;
  Trie* trie = nullptr;
  marisa::Trie* marisa = nullptr;  // kept for the program
  double datrie_bytes = 0;
};

std::vector<AlphaChar> wide(const std::string& s) {
  std::vector<AlphaChar> w;
  for (unsigned char c : s) w.push_back(c);
  w.push_back(0);
  return w;
}

corpus& data() {
  static corpus c = [] {
    corpus c;
    std::vector<std::string> words = read_word_list();
    FILE* f = fopen(WAMERICAN_WORD_LIST, "rb");
    if (!f || words.empty()) return c;
    set_quiet_builders(1);
    at_l13* a = build_from_list_file_at_l13(f, ',', 10000, 2);
    fclose(f);
    fsobject* source = fso_from_at_l13(a);
    c.direct = fso_from_mul_dir_4(fso_to_mul_dir_4(source, 0));
    c.coded = fso_from_mul_hf(at_l13_to_mul_hf(a));
    source->releaseFSO(source, 0);
    c.direct_it = c.direct->getTransX(c.direct);
    c.coded_it = c.coded->getTransX(c.coded);
    AlphaMap* map = alpha_map_new();
    alpha_map_add_range(map, 1, 255);
    c.trie = trie_new(map);
    alpha_map_free(map);
    marisa::Keyset keys;
    std::set<std::string> known(words.begin(), words.end());
    for (const std::string& w : known) {
      trie_store(c.trie, wide(w).data(), (TrieData)WORD_VALUE);
      keys.push_back(w.c_str(), w.size());
    }
    c.words = known.size();
    c.marisa = new marisa::Trie;
    c.marisa->build(keys);
    FILE* saved = tmpfile();
    trie_fwrite(c.trie, saved);
    c.datrie_bytes = (double)ftell(saved);
    fclose(saved);
    std::mt19937 random(27);
    while (c.queries.size() < QUERIES) {
      const std::string& w = words[random() % words.size()];
      std::string miss = w;
      miss[random() % miss.size()] = (char)('a' + random() % 26);
      if (known.count(miss)) continue;
      c.queries.push_back(w);
      c.queries.push_back(miss);
    }
    for (const std::string& q : c.queries) c.wide_queries.push_back(wide(q));
    return c;
  }();
  return c;
}

// The value of text in fso walked from state 0 by labels, or 100000000.
inline uint32_t walk(fsobject* fso, fso_iter* it, const char* text) {
  uint32_t s = 0;
  for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
    if (!fso->firstTransLetX(fso, it, s, *p, 0)) return QB_ABSENT;
    s = fso->arrStateX(fso, it);
  }
  uint32_t v = fso->stateType(fso, s);
  return v ? v : QB_ABSENT;
}

template <typename Lookup>
void run(benchmark::State& state, double bytes, Lookup lookup) {
  corpus& c = data();
  if (c.queries.empty()) {
    state.SkipWithError("no word list at /usr/share/dict/american-english");
    return;
  }
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += lookup(c, i) != QB_ABSENT;
    if (++i == c.queries.size()) i = 0;
  }
  benchmark::DoNotOptimize(found);
  state.counters["found"] = (double)found;
  state.counters["bytes_per_key"] = bytes / (double)c.words;
}

void BM_mul_dir_4(benchmark::State& state) {
  corpus& c = data();
  run(state, c.direct ? (double)c.direct->serializedSize(c.direct) : 0,
      [](corpus& c, size_t i) { return walk(c.direct, c.direct_it, c.queries[i].c_str()); });
}

void BM_mul_hf(benchmark::State& state) {
  corpus& c = data();
  run(state, c.coded ? (double)c.coded->serializedSize(c.coded) : 0,
      [](corpus& c, size_t i) { return walk(c.coded, c.coded_it, c.queries[i].c_str()); });
}

void BM_datrie_retrieve(benchmark::State& state) {
  corpus& c = data();
  run(state, c.datrie_bytes, [](corpus& c, size_t i) {
    TrieData d = 0;
    return trie_retrieve(c.trie, c.wide_queries[i].data(), &d) ? (uint32_t)d : QB_ABSENT;
  });
}

void BM_marisa_lookup(benchmark::State& state) {
  corpus& c = data();
  run(state, c.marisa ? (double)c.marisa->io_size() : 0, [](corpus& c, size_t i) {
    marisa::Agent agent;
    agent.set_query(c.queries[i].c_str(), c.queries[i].size());
    return c.marisa->lookup(agent) ? WORD_VALUE : QB_ABSENT;
  });
}

}  // namespace

BENCHMARK(BM_mul_dir_4)->Iterations(QUERIES);
BENCHMARK(BM_mul_hf)->Iterations(QUERIES);
BENCHMARK(BM_datrie_retrieve)->Iterations(QUERIES);
BENCHMARK(BM_marisa_lookup)->Iterations(QUERIES);
BENCHMARK_MAIN();
