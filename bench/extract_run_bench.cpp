// The extraction run over 8 MiB of generated text with 20,000 classifier terms
// of one to three words (merge mode 1, no levels), beside a peer pipeline in
// the same run: PCRE2 JIT tokens ([A-Za-z0-9]+) joined by "/", a vectorscan
// literal set (HS_FLAG_SOM_LEFTMOST) over the joined text kept to whole
// tokens, and the same same-term merge. The (term, first word, last word)
// sets are checked equal once before timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/array/int_array.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_results.h"
#include "extract/extraction_data/qx_run.h"
#include "term_span_peer.h"

namespace {

constexpr uint32_t TERMS = 20000;
constexpr size_t TEXT_BYTES = 8u << 20;

using term_span::triple;

struct corpus {
  std::vector<std::string> terms;  // words joined by "/"
  std::string text;
};

corpus make_corpus() {
  std::mt19937 rng(64);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 6000; i++) {
    std::string w;
    size_t n = 3 + rng() % 6;
    for (size_t k = 0; k < n; k++) w += (char)('a' + rng() % 26);
    vocabulary.push_back(w);
  }
  corpus c;
  std::set<std::string> seen;
  while (c.terms.size() < TERMS) {
    std::string t;
    size_t words = 1 + rng() % 3;
    for (size_t k = 0; k < words; k++) t += (k ? "/" : "") + vocabulary[rng() % vocabulary.size()];
    if (seen.insert(t).second) c.terms.push_back(t);
  }
  const char* gaps[] = {" ", " ", " ", ", ", ". ", " - "};
  while (c.text.size() < TEXT_BYTES) {
    // Half the words come from terms, so that matches are frequent.
    if (rng() % 2) {
      std::string t = c.terms[rng() % c.terms.size()];
      std::replace(t.begin(), t.end(), '/', ' ');
      c.text += t;
    } else {
      c.text += vocabulary[rng() % vocabulary.size()];
    }
    c.text += gaps[rng() % 6];
  }
  return c;
}

std::set<triple> merge(const std::vector<triple>& m) { return term_span::merge<std::set<triple>>(m); }

struct engine {
  qx_data* data = nullptr;
  qx_context* context = new_qx_context();
  qx_results* results = new_qx_results();
  qx_work* work = new_qx_work();
  explicit engine(const corpus& c) {
    data = term_span::classifier_data(c.terms, "t");
    context->merge_mode = 1;
    context->longest_match = 0;
  }
  ~engine() {
    free_qx_results(results, 0);
    free_qx_work(work, 0);
    free_qx_context(context, 0);
    free_qx_data(data, 0);
  }
  uint32_t run(const std::string& text) { return extract_qx(results, text.c_str(), data, context, work); }
  std::set<triple> found() {
    std::set<triple> out;
    for (uint32_t i = 0; i < get_count_qx_results(results); i++)
      out.emplace((uint32_t)get_int_array(results->concept_ids, (uint32_t)get_int_array(results->concept_index, i)),
                  get_word_start_qx_results(i, results), get_word_end_qx_results(i, results));
    return out;
  }
};

struct peer {
  term_span::peer_scan scan;
  std::vector<triple>& raw = scan.raw;
  explicit peer(const corpus& c) : scan(c.terms, false) {}
  size_t run(const std::string& text) {
    scan.run(text);
    return merge(raw).size();
  }
};

const corpus& shared_corpus() {
  static corpus c = make_corpus();
  return c;
}

void BM_ExtractRun(benchmark::State& state) {
  const corpus& c = shared_corpus();
  engine e(c);
  peer p(c);
  e.run(c.text);
  p.run(c.text);
  if (e.found() != merge(p.raw)) {
    state.SkipWithError("the engine and the peer found different matches");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(e.run(c.text));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.text.size());
  state.counters["matches"] = (double)get_count_qx_results(e.results);
}
BENCHMARK(BM_ExtractRun)->Unit(benchmark::kMillisecond);

void BM_PeerPcre2Vectorscan(benchmark::State& state) {
  const corpus& c = shared_corpus();
  peer p(c);
  size_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = p.run(c.text));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.text.size());
  state.counters["matches"] = (double)n;
}
BENCHMARK(BM_PeerPcre2Vectorscan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
