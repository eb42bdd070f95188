// Trigger-set tables against Darts double arrays: build time, table cells and
// one lookup walk of every sequence, over the minimal automata of 10,000 and
// 100,000 random label sequences (labels 1-255, fixed seed). Darts gets the
// same sequences as byte keys and answers with exactMatchSearch.
#include <benchmark/benchmark.h>
#include <darts.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "automata/at_l44/at_l44_inc_build.h"
#include "automata/fsobject/fsobject.h"
#include "rules/rule_sets/li_trigset.h"

namespace {

// labels[i] and keys[i] are the same sequence. A null automaton marks a corpus that has not been
// built yet.
struct corpus {
  std::vector<std::vector<uint32_t>> labels;  // each ended by 100000001
  std::vector<std::string> keys;              // the same sequences as bytes
  fsobject* automaton = nullptr;
};

// Cursor that hands the automaton builder one sequence per call, with its index as the value, and
// returns null once all are given. The returned pointers lead into c->labels, so that vector must
// not change while the builder runs.
struct feed {
  const corpus* c;
  size_t at;
  static const uint32_t* next(uint32_t*, uint32_t* value, void* self) {
    feed* f = (feed*)self;
    if (f->at >= f->c->labels.size()) return nullptr;
    *value = (uint32_t)f->at;
    return f->c->labels[f->at++].data();
  }
};

// Keeps one corpus for n up to 10,000 and one for anything larger. The first call fills a slot and
// later calls return it whatever their n, so a third size in the benchmark arguments would share a
// slot with one of the present two.
const corpus& corpus_of(size_t n) {
  static corpus small, large;
  corpus& c = n <= 10000 ? small : large;
  if (c.automaton) return c;
  std::mt19937 rng(20121);
  std::vector<std::string> keys;
  while (keys.size() < n) {
    // Lengths run from 2 to 11. Label 0 is never drawn because Darts is built from C strings,
    // which a zero byte would cut short.
    std::string k(2 + rng() % 10, '\0');
    for (char& ch : k) ch = (char)(1 + rng() % 255);
    keys.push_back(k);
  }
  std::sort(keys.begin(), keys.end());  // byte order = unsigned label order for labels 1-255
  // After this the corpus may hold slightly fewer than n sequences, which is why the lookups count
  // items by the vector's size. Darts also needs its keys in sorted order.
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  c.keys = keys;
  for (const std::string& k : keys) {
    std::vector<uint32_t> l;
    for (unsigned char ch : k) l.push_back(ch);
    // The end mark lies far above 255, so it cannot be mistaken for a label.
    l.push_back(100000001);
    c.labels.push_back(l);
  }
  feed f{&c, 0};
  c.automaton = inc_build_from_long_iterator_at_l44(feed::next, &f);
  return c;
}

// Each timed iteration covers building and freeing. cells keeps the figure of the last build, read
// before the table is freed.
void BM_TrigsetBuild(benchmark::State& state) {
  const corpus& c = corpus_of((size_t)state.range(0));
  uint32_t cells = 0;
  for (auto _ : state) {
    li_trigset* t = build_li_trigset(c.automaton);
    cells = t->check_size;
    free_li_trigset(t, 0);
  }
  state.counters["cells"] = cells;
  state.counters["states"] = c.automaton->nb_states;
}

// The pointer list is made before timing starts and borrows from the cached corpus. The array is
// destroyed inside the loop, so here too the time includes the release.
void BM_DartsBuild(benchmark::State& state) {
  const corpus& c = corpus_of((size_t)state.range(0));
  std::vector<const char*> keys;
  for (const std::string& k : c.keys) keys.push_back(k.c_str());
  size_t cells = 0;
  for (auto _ : state) {
    Darts::DoubleArray da;
    da.build(keys.size(), keys.data());
    cells = da.size();
  }
  state.counters["cells"] = (double)cells;
}

void BM_TrigsetLookup(benchmark::State& state) {
  const corpus& c = corpus_of((size_t)state.range(0));
  li_trigset* t = build_li_trigset(c.automaton);
  int64_t found = 0;
  for (auto _ : state) {
    for (const auto& l : c.labels) {
      int32_t s = 0;
      // Starts from state 0 and stops at the end mark or at the first negative state. For labels
      // 5, 9, 100000001 it takes two transitions.
      for (size_t i = 0; s >= 0 && l[i] != 100000001; i++) s = find_transition_li_trigset(t, (uint32_t)s, l[i]);
      // The sign test must come first, since a negative s would index before the array.
      found += s >= 0 && t->state_types[s] != 0;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * (int64_t)c.labels.size());
  free_li_trigset(t, 0);
}

void BM_DartsLookup(benchmark::State& state) {
  const corpus& c = corpus_of((size_t)state.range(0));
  std::vector<const char*> keys;
  for (const std::string& k : c.keys) keys.push_back(k.c_str());
  Darts::DoubleArray da;
  da.build(keys.size(), keys.data());
  int64_t found = 0;
  for (auto _ : state) {
    for (const std::string& k : c.keys) {
      Darts::DoubleArray::result_type r;
      da.exactMatchSearch(k.c_str(), r, k.size());
      // Built without explicit values, Darts answers with the key's index and gives -1 for a miss.
      // The first key answers 0, so the test has to be >= 0.
      found += r >= 0;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * (int64_t)c.keys.size());
}

}  // namespace

BENCHMARK(BM_TrigsetBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DartsBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrigsetLookup)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DartsLookup)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
