// Lookups and dictionary matching over a byte automaton holding the wamerican
// word list, built word by word with add_path_fso:
// - isin_num_fso on present and absent words (half each, fixed seed) beside
//   MARISA's Trie::lookup on the same keys, and on the read-only direct-index
//   copy of the same automaton (at_dir_13), the format meant for lookups;
// - find_matches_fso in mode 1 (every match) over 20 MB of those words in
//   random order beside Hyperscan's literal matching with leftmost start of
//   match, after checking that both find the same (start, end) set.
#include <benchmark/benchmark.h>
#include <hs/hs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <marisa.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hs_cache.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fso_match.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"

namespace {

constexpr const char* WORD_LIST = "/usr/share/dict/american-english";
constexpr size_t LOOKUPS = 10000000;
constexpr size_t TEXT_BYTES = 20u << 20;

struct corpus {
  std::vector<std::string> words;
  std::vector<std::string> queries;  // a fixed random mix of words and absent keys
  fsobject* fso = nullptr;
  fsobject* direct = nullptr;  // at_dir_13 copy of fso
  marisa::Trie trie;
  std::string text;  // words in random order, one space between them
  hs_database_t* database = nullptr;
  hs_scratch_t* scratch = nullptr;
};

corpus& data() {
  static corpus* c = [] {
    corpus* c = new corpus;
    FILE* f = fopen(WORD_LIST, "rb");
    char line[512];
    while (f && fgets(line, sizeof line, f)) {
      size_t n = strcspn(line, "\r\n");
      if (n) c->words.emplace_back(line, n);
    }
    if (f) fclose(f);
    std::sort(c->words.begin(), c->words.end());
    c->words.erase(std::unique(c->words.begin(), c->words.end()), c->words.end());

    c->fso = fso_from_at_l13(init_at_l13(300000));
    marisa::Keyset keys;
    std::vector<uint32_t> path;
    for (size_t i = 0; i < c->words.size(); i++) {
      path.assign(c->words[i].begin(), c->words[i].end());
      for (uint32_t& label : path) label &= 0xFF;
      path.push_back(QB_LIST_END);
      add_path_fso(c->fso, 0, path.data(), (uint32_t)i + 1);
      keys.push_back(c->words[i].c_str(), c->words[i].size());
    }
    c->trie.build(keys);
    at_dir_13* d = at_l13_to_at_dir_13((at_l13*)c->fso->inner, nullptr, 0);
    c->direct = d ? fso_from_at_dir_13(d) : nullptr;

    std::mt19937 random(20260101);
    std::uniform_int_distribution<size_t> pick(0, c->words.size() - 1);
    c->queries.reserve(1 << 20);
    for (size_t i = 0; i < (1 << 20); i++) {
      std::string q = c->words[pick(random)];
      if (i & 1) q += "qz";  // absent: no word ends so
      c->queries.push_back(q);
    }
    c->text.reserve(TEXT_BYTES + 64);
    while (c->text.size() < TEXT_BYTES) {
      c->text += c->words[pick(random)];
      c->text += ' ';
    }

    std::vector<const char*> literals;
    std::vector<size_t> lengths;
    std::vector<unsigned> flags, ids;
    for (size_t i = 0; i < c->words.size(); i++) {
      literals.push_back(c->words[i].data());
      lengths.push_back(c->words[i].size());
      flags.push_back(HS_FLAG_SOM_LEFTMOST);
      ids.push_back((unsigned)i);
    }
    // Compiling the word list with leftmost starts takes long: the compiled
    // database is kept in the benchmark cache, keyed by the library's version
    // and the words it holds.
    std::string version = hs_version();
    version = version.substr(0, version.find(' '));  // "5.4.9 2023-04-19": the number alone
    const std::string key = "lookup_bench.hs-" + version + "." + std::to_string(bench_cache::digest_lines(c->words));
    c->database = bench_cache::hs_database(key, [&] {
      hs_database_t* compiled = nullptr;
      hs_compile_error_t* error = nullptr;
      if (hs_compile_lit_multi(literals.data(), flags.data(), ids.data(), lengths.data(), (unsigned)literals.size(),
                               HS_MODE_BLOCK, nullptr, &compiled, &error) != HS_SUCCESS) {
        fprintf(stderr, "hyperscan: %s\n", error ? error->message : "?");
        hs_free_compile_error(error);
        return (hs_database_t*)nullptr;
      }
      return compiled;
    });
    if (c->database) hs_alloc_scratch(c->database, &c->scratch);
    return c;
  }();
  return *c;
}

// isin_num_fso on every query in turn.
void isin_num_lookups(benchmark::State& state, fsobject* fso) {
  corpus& c = data();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += isin_num_fso(fso, c.queries[i].c_str()) != QB_ABSENT;
    if (++i == c.queries.size()) i = 0;
  }
  benchmark::DoNotOptimize(found);
  state.counters["found"] = (double)found;
}

void BM_isin_num_fso(benchmark::State& state) { isin_num_lookups(state, data().fso); }

void BM_isin_num_fso_at_dir_13(benchmark::State& state) {
  if (!data().direct) state.SkipWithError("no at_dir_13 copy");
  else isin_num_lookups(state, data().direct);
}

// The format's own string walk called directly: what isin_num_fso adds to it.
void BM_follow_string_at_l13(benchmark::State& state) {
  corpus& c = data();
  at_l13* a = (at_l13*)c.fso->inner;
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += follow_string_at_l13(c.queries[i].c_str(), a) != QB_ABSENT;
    if (++i == c.queries.size()) i = 0;
  }
  benchmark::DoNotOptimize(found);
  state.counters["found"] = (double)found;
}

void BM_marisa_lookup(benchmark::State& state) {
  corpus& c = data();
  marisa::Agent agent;
  size_t i = 0, found = 0;
  for (auto _ : state) {
    agent.set_query(c.queries[i].data(), c.queries[i].size());
    found += c.trie.lookup(agent) ? 1 : 0;
    if (++i == c.queries.size()) i = 0;
  }
  benchmark::DoNotOptimize(found);
  state.counters["found"] = (double)found;
}

typedef std::vector<std::pair<uint64_t, uint64_t>> span_set;

int on_match(unsigned, unsigned long long from, unsigned long long to, unsigned, void* context) {
  ((span_set*)context)->emplace_back(from, to - 1);
  return 0;
}

span_set hyperscan_spans(corpus& c) {
  span_set out;
  hs_scan(c.database, c.text.data(), (unsigned)c.text.size(), 0, c.scratch, on_match, &out);
  return out;
}

void BM_find_matches_fso(benchmark::State& state) {
  corpus& c = data();
  int_array* matches = new_int_array(1 << 20);
  uint32_t n = 0;
  for (auto _ : state) n = find_matches_fso(matches, c.text.c_str(), c.fso, FSO_MATCH_ALL);
  // Same (start, end) set as Hyperscan's.
  span_set ours;
  for (uint32_t m = 0; m < n; m++)
    ours.emplace_back((uint32_t)get_int_array(matches, 2 * m), (uint32_t)get_int_array(matches, 2 * m + 1));
  span_set theirs = c.database ? hyperscan_spans(c) : span_set{};
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  if (ours != theirs) state.SkipWithError("match sets differ from Hyperscan's");
  free_array(matches);
  state.counters["matches"] = (double)n;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.text.size());
}

void BM_hyperscan_scan(benchmark::State& state) {
  corpus& c = data();
  if (!c.database) {
    state.SkipWithError("no Hyperscan database");
    return;
  }
  struct counter {
    static int count(unsigned, unsigned long long, unsigned long long, unsigned, void* n) {
      ++*(uint64_t*)n;
      return 0;
    }
  };
  uint64_t n = 0;
  for (auto _ : state) {
    n = 0;
    hs_scan(c.database, c.text.data(), (unsigned)c.text.size(), 0, c.scratch, counter::count, &n);
  }
  state.counters["matches"] = (double)n;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.text.size());
}

}  // namespace

BENCHMARK(BM_isin_num_fso)->Iterations(LOOKUPS);
BENCHMARK(BM_isin_num_fso_at_dir_13)->Iterations(LOOKUPS);
BENCHMARK(BM_follow_string_at_l13)->Iterations(LOOKUPS);
BENCHMARK(BM_marisa_lookup)->Iterations(LOOKUPS);
BENCHMARK(BM_find_matches_fso)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hyperscan_scan)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
