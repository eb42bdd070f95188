// Every dictionary match along a text automaton: find_all_matches_fso of the
// wamerican word list (an at_l13 built word by word, value = rank + 1) over a
// path automaton (an at_lt44) of 1 MB of those words in random order, beside
// Hyperscan's literal matching with leftmost start of match on the same words
// and text, after checking that both find the same (start, end, word) set.
#include <benchmark/benchmark.h>
#include <hs/hs.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "containers/hash/hash_lset.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_lt44/at_lt44.h"
#include "automata/fsobject/fso_dict_match.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"

namespace {

// Builds one corpus on first use and runs two matchers over it. The words are sorted and made
// unique, and a word's index identifies it on both sides: as value index + 1 in the dictionary
// automaton and as the pattern id in Hyperscan. The text automaton numbers its states by byte
// offset, so its matches compare directly with Hyperscan's offsets. The first benchmark checks
// that agreement after its timed loop; the second only counts matches.
constexpr const char* WORD_LIST = "/usr/share/dict/american-english";
constexpr size_t TEXT_BYTES = 1u << 20;

struct corpus {
  std::vector<std::string> words;
  fsobject* dict = nullptr;
  fsobject* text_fso = nullptr;
  std::string text;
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
    // Sorting must come first, as std::unique drops only adjacent duplicates; the indexes used
    // below are fixed from here on.
    std::sort(c->words.begin(), c->words.end());
    c->words.erase(std::unique(c->words.begin(), c->words.end()), c->words.end());
    c->dict = fso_from_at_l13(init_at_l13(300000));
    std::vector<uint32_t> path;
    for (size_t i = 0; i < c->words.size(); i++) {
      path.assign(c->words[i].begin(), c->words[i].end());
      // Where char is signed, a byte such as 0xC3 widens to 0xFFFFFFC3; the mask brings it back to
      // 0xC3, the label the text automaton uses for that byte.
      for (uint32_t& label : path) label &= 0xFF;
      path.push_back(QB_LIST_END);
      add_path_fso(c->dict, 0, path.data(), (uint32_t)i + 1);
    }
    std::mt19937 random(20260101);
    std::uniform_int_distribution<size_t> pick(0, c->words.size() - 1);
    while (c->text.size() < TEXT_BYTES) {
      c->text += c->words[pick(random)];
      c->text += ' ';
    }
    // The path automaton: state i -byte i-> i + 1.
    fsobject* blank = new_fso_at_lt44();
    c->text_fso = blank->init_new_fso(blank);
    free_mem(blank);
    // Each pass adds a state and a transition to the next number, which the following pass adds;
    // the addState after the loop supplies the target of the last byte. For the text "ab" the
    // transitions are 0 -a-> 1 and 1 -b-> 2.
    for (size_t i = 0; i < c->text.size(); i++) {
      c->text_fso->addState(c->text_fso);
      uint32_t label = (uint8_t)c->text[i];
      c->text_fso->addTrans(c->text_fso, (uint32_t)i, &label, (uint32_t)i + 1);
    }
    c->text_fso->addState(c->text_fso);

    std::vector<const char*> literals;
    std::vector<size_t> lengths;
    std::vector<unsigned> flags, ids;
    for (size_t i = 0; i < c->words.size(); i++) {
      // Borrowed pointers: words must not change until the compile call below returns.
      literals.push_back(c->words[i].data());
      lengths.push_back(c->words[i].size());
      // Without this flag Hyperscan reports 0 as the start of every match, and the comparison of
      // starts would fail.
      flags.push_back(HS_FLAG_SOM_LEFTMOST);
      ids.push_back((unsigned)i);
    }
    hs_compile_error_t* error = nullptr;
    // On failure the database stays null, which both benchmarks test before scanning.
    if (hs_compile_lit_multi(literals.data(), flags.data(), ids.data(), lengths.data(), (unsigned)literals.size(),
                             HS_MODE_BLOCK, nullptr, &c->database, &error) != HS_SUCCESS) {
      fprintf(stderr, "hyperscan: %s\n", error ? error->message : "?");
      hs_free_compile_error(error);
    } else {
      hs_alloc_scratch(c->database, &c->scratch);
    }
    return c;
  }();
  return *c;
}

// A vector despite its name, so a match reported twice by one side only also counts as a
// difference. Both sides fill it as (start, end, word index).
typedef std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> match_set;

int on_match(unsigned id, unsigned long long from, unsigned long long to, unsigned, void* context) {
  ((match_set*)context)->emplace_back(from, to, id);
  // Zero lets the scan go on; any other value would stop it at this match.
  return 0;
}

void BM_find_all_matches_fso(benchmark::State& state) {
  corpus& c = data();
  int_array* pairs = new_int_array(1 << 20);
  int_array* values = new_int_array(1 << 19);
  fso_scratch_pool* pool = new_fso_scratch_pool();
  hash_lset* table = take_hash_lset_fso_scratch_pool(pool);
  uint32_t n = 0;
  for (auto _ : state) n = find_all_matches_fso(pairs, values, c.text_fso, c.dict, table, pool);
  match_set ours, theirs;
  // Match m has its start and end at 2m and 2m + 1 in pairs and its word at m in values: match 3
  // reads pairs 6 and 7 and value 3. Subtracting 1 turns the value back into the word index.
  for (uint32_t m = 0; m < n; m++)
    ours.emplace_back((uint32_t)pairs->items[2 * m], (uint32_t)pairs->items[2 * m + 1], values->items[m] - 1);
  if (c.database) hs_scan(c.database, c.text.data(), (unsigned)c.text.size(), 0, c.scratch, on_match, &theirs);
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  if (ours != theirs) state.SkipWithError("match sets differ from Hyperscan's");
  release_fso_scratch_pool(pool, 0);
  free_array(pairs);
  free_array(values);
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
    // Reset for each scan, so the counter shows the matches of one pass, not the sum over
    // iterations.
    n = 0;
    hs_scan(c.database, c.text.data(), (unsigned)c.text.size(), 0, c.scratch, counter::count, &n);
  }
  state.counters["matches"] = (double)n;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.text.size());
}

}  // namespace

BENCHMARK(BM_find_all_matches_fso)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hyperscan_scan)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
