// Tagging search: run_qlgrep over 10,000 generated sentences of 20 tokens
// (determiners, adjectives, nouns and other words, about five phrases each)
// with the test bundle (word tagger, DET ADJ* NOUN pattern, grammar and a
// class-list matcher), one context, workspace and results reused; with and
// without parsing the matches. Reported as texts per second; no peer.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "extract/tag_search/qlgrep.h"
#include "extract/tag_search/qlgrep_test_util.h"

namespace {

constexpr size_t SENTENCES = 10000;
constexpr size_t TOKENS = 20;

std::vector<std::string> sentences() {
  const char* words[] = {"the", "a",   "big",   "red",      "dog",   "cat", "zebra",
                         "crossing", "saw", "ran", "quickly", "under", "over", "green"};
  std::mt19937 random(7);
  std::vector<std::string> out;
  for (size_t i = 0; i < SENTENCES; i++) {
    std::string s;
    for (size_t k = 0; k < TOKENS; k++) {
      if (k) s += ' ';
      s += words[random() % (sizeof words / sizeof *words)];
    }
    out.push_back(s);
  }
  return out;
}

void run(benchmark::State& state, uint32_t parse) {
  qlgrep_test::bundle b;
  qlgrep_test::make(b);
  b.classes = qlgrep_test::classes();
  qlgrep_data* d = qlgrep_test::load_bytes(qlgrep_test::file_bytes(b, 2));
  qlgrep_context* c = new_qlgrep_context();
  qlgrep_workspace* w = new_qlgrep_workspace();
  qlgrep_results* r = new_qlgrep_results();
  if (!d || !c || !w || !r) {
    state.SkipWithError("no tagging search data");
    return;
  }
  set_parse_qlgrep_context(c, parse);
  std::vector<std::string> texts = sentences();
  uint64_t matches = 0;
  for (auto _ : state)
    for (const std::string& t : texts) matches += run_qlgrep(r, t.c_str(), d, c, w);
  benchmark::DoNotOptimize(matches);
  state.SetItemsProcessed((int64_t)(state.iterations() * texts.size()));
  state.counters["matches/text"] = (double)matches / (double)(state.iterations() * texts.size());
  free_qlgrep_results(r, 0);
  free_qlgrep_workspace(w, 0);
  free_qlgrep_context(c, 0);
  free_qlgrep_data(d, 0);
}

void BM_run_qlgrep_parse(benchmark::State& state) { run(state, 1); }
void BM_run_qlgrep_no_parse(benchmark::State& state) { run(state, 0); }

}  // namespace

BENCHMARK(BM_run_qlgrep_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_run_qlgrep_no_parse)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
