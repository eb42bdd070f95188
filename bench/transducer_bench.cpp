// Rank lookups in the wamerican numbering transducer: sum_string_tr_d143 on
// the direct-index table beside libdatrie's double-array trie holding each
// word's rank as its data. Half the queries are words, half are not, in an
// order shuffled with a fixed seed.
#include <benchmark/benchmark.h>
#include <datrie/trie.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../tests/at_l13_words.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/tr_d143/tr_d143.h"
#include "automata/tr_l143/tr_l143.h"
#include "base/stream/stream.h"

namespace {

// Read with fopen at run time, one word to a line.
constexpr const char* WORD_LIST = "/usr/share/dict/american-english";
constexpr size_t QUERIES = 1000000;

// queries[i] and wide_queries[i] hold the same string in two encodings, so one index reaches the
// same query on either side.
struct corpus {
  std::vector<std::string> queries;
  std::vector<std::vector<AlphaChar>> wide_queries;
  tr_d143* table = nullptr;
  Trie* trie = nullptr;
};

// Plain char may be signed, in which case byte 0xE9 widens to 0xFFFFFFE9; the mask brings it back
// to 0xE9, inside the 1 to 255 range the alphabet map accepts. The closing 0 ends the string for
// libdatrie.
std::vector<AlphaChar> wide(const std::string& s) {
  std::vector<AlphaChar> w(s.begin(), s.end());
  for (AlphaChar& c : w) c &= 0xFF;
  w.push_back(0);
  return w;
}

corpus& data() {
  static corpus c = [] {
    corpus c;
    // The set drops duplicates and sorts by unsigned byte, so a word's position in it is its rank.
    std::set<std::string> sorted;
    FILE* f = fopen(WORD_LIST, "rb");
    char line[512];
    while (f && fgets(line, sizeof line, f)) {
      size_t n = strcspn(line, "\r\n");
      if (n) sorted.emplace(line, n);
    }
    if (f) fclose(f);
    std::vector<std::string> words(sorted.begin(), sorted.end());
    at_l13* a = init_at_l13(1000);
    add_state_atl13(a);
    AlphaMap* map = alpha_map_new();
    alpha_map_add_range(map, 1, 255);
    c.trie = trie_new(map);
    // trie_new keeps its own copy of the map, so this one can go at once.
    alpha_map_free(map);
    // Both structures take the words in the same ascending order. The trie is told each rank
    // outright: the third word is stored with 2.
    for (size_t rank = 0; rank < words.size(); rank++) {
      add_word_at_l13(a, words[rank], 1);
      trie_store(c.trie, wide(words[rank]).data(), (TrieData)rank);
    }
    a->props->acyclic = FSO_YES;
    tr_l143* t = init_tr_l143(1000);
    at_l13_to_tr_l143(t, a);
    c.table = tr_l143_to_tr_d143(t, nullptr, 0);
    release_tr_l143(t, 0);
    release_at_l13(a, 0);
    std::mt19937 rng(29);
    // Each round adds a word and a non-word, so 500,000 rounds reach QUERIES with an exact half of
    // each. Words are drawn with repetition.
    while (c.queries.size() < QUERIES) {
      const std::string& w = words[rng() % words.size()];
      c.queries.push_back(w);
      c.queries.push_back(w + "qz");  // no word ends so
    }
    std::shuffle(c.queries.begin(), c.queries.end(), rng);
    // This must follow the shuffle, or the two query lists would no longer agree index by index.
    for (const std::string& q : c.queries) c.wide_queries.push_back(wide(q));
    return c;
  }();
  return c;
}

// Only accepted queries add their sum. The 10,000,000 iterations walk the 1,000,000 queries ten
// times, so found is 5,000,000 when just the real words are accepted.
void BM_sum_string_tr_d143(benchmark::State& state) {
  corpus& c = data();
  size_t i = 0, found = 0;
  uint64_t ranks = 0;
  for (auto _ : state) {
    uint32_t sum, value;
    if (accepts_tr_d143(&sum, &value, c.queries[i].c_str(), c.table)) {
      found++;
      ranks += sum;
    }
    if (++i == c.queries.size()) i = 0;
  }
  benchmark::DoNotOptimize(ranks);
  state.counters["found"] = (double)found;
}

// Adds whatever sum comes back, with no acceptance test, so non-words may contribute and the total
// is not comparable with the other two benchmarks.
void BM_sum_string_any_path(benchmark::State& state) {
  corpus& c = data();
  size_t i = 0;
  uint64_t ranks = 0;
  for (auto _ : state) {
    uint32_t value;
    ranks += sum_string_tr_d143(&value, c.queries[i].c_str(), c.table);
    if (++i == c.queries.size()) i = 0;
  }
  benchmark::DoNotOptimize(ranks);
}

// The queries were widened while the corpus was built, so that conversion is not timed. d is read
// only after a successful lookup.
void BM_datrie_retrieve(benchmark::State& state) {
  corpus& c = data();
  size_t i = 0, found = 0;
  uint64_t ranks = 0;
  for (auto _ : state) {
    TrieData d;
    if (trie_retrieve(c.trie, c.wide_queries[i].data(), &d)) {
      found++;
      ranks += (uint64_t)d;
    }
    if (++i == c.wide_queries.size()) i = 0;
  }
  benchmark::DoNotOptimize(ranks);
  state.counters["found"] = (double)found;
}

}  // namespace

BENCHMARK(BM_sum_string_tr_d143)->Iterations(10000000);
BENCHMARK(BM_sum_string_any_path)->Iterations(10000000);
BENCHMARK(BM_datrie_retrieve)->Iterations(10000000);
BENCHMARK_MAIN();
