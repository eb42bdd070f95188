// Lookups in the wamerican dictionary: the direct-index at_dir_13 and the
// table at_tab_l13, both converted from the minimal automaton that the list
// builder makes of the word list, beside libdatrie's double-array trie
// holding the same words with the same value. Half the queries are words,
// half are words with one letter changed so that they are not (fixed seed).
#include <benchmark/benchmark.h>
#include <datrie/trie.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/at_tab_l13/at_tab_l13.h"
#include "base/stream/stream.h"
#include "../tests/word_list.h"

namespace {

constexpr uint32_t WORD_VALUE = 5;
constexpr size_t QUERIES = 1 << 20;

struct corpus {
  std::vector<std::string> queries;  // words and non-words, alternating
  std::vector<std::vector<AlphaChar>> wide_queries;
  at_dir_13* direct = nullptr;
  at_tab_l13* table = nullptr;
  Trie* trie = nullptr;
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
    c.direct = at_l13_to_at_dir_13(a, nullptr, 0);
    c.table = at_l13_to_at_tab_l13(a);
    free_at_l13(a);
    AlphaMap* map = alpha_map_new();
    alpha_map_add_range(map, 1, 255);
    c.trie = trie_new(map);
    alpha_map_free(map);
    for (const std::string& w : words) trie_store(c.trie, wide(w).data(), (TrieData)WORD_VALUE);
    std::set<std::string> known(words.begin(), words.end());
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

template <typename Lookup>
void run(benchmark::State& state, Lookup lookup) {
  corpus& c = data();
  if (c.queries.empty()) {
    state.SkipWithError("no word list at /usr/share/dict/american-english");
    return;
  }
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += lookup(c, i) == WORD_VALUE;
    if (++i == c.queries.size()) i = 0;
  }
  benchmark::DoNotOptimize(found);
  state.counters["found"] = (double)found;
}

void BM_isin_num_at_dir_13(benchmark::State& state) {
  run(state, [](corpus& c, size_t i) { return isin_num_at_dir_13(c.queries[i].c_str(), c.direct); });
}

void BM_follow_string_at_tab_l13(benchmark::State& state) {
  run(state, [](corpus& c, size_t i) { return follow_string_at_tab_l13(c.queries[i].c_str(), c.table); });
}

void BM_datrie_retrieve(benchmark::State& state) {
  run(state, [](corpus& c, size_t i) {
    TrieData d = 0;
    return trie_retrieve(c.trie, c.wide_queries[i].data(), &d) ? (uint32_t)d : QB_ABSENT;
  });
}

}  // namespace

BENCHMARK(BM_isin_num_at_dir_13)->Iterations(10000000);
BENCHMARK(BM_follow_string_at_tab_l13)->Iterations(10000000);
BENCHMARK(BM_datrie_retrieve)->Iterations(10000000);
BENCHMARK_MAIN();
