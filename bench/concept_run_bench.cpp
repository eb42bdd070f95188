// Concept extraction over 2,000 generated news-like documents with a set of
// 20,000 classifier concepts of one to three words (match type 1: of
// overlapping matches the longest is kept), beside a peer pipeline in the
// same run: PCRE2 JIT tokens ([A-Za-z0-9]+) joined by "/", a vectorscan
// literal set (HS_FLAG_SOM_LEFTMOST) over the joined text kept to whole
// tokens, the same same-concept merge, then leftmost-longest non-overlapping
// selection. The (concept, first word, last word) lists of every document are
// checked equal once before timing.
#include <benchmark/benchmark.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_extract.h"
#include "extract/concepts/concepts_result.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_results.h"
#include "term_span_peer.h"

namespace {

constexpr uint32_t CONCEPTS = 20000;
constexpr uint32_t DOCUMENTS = 2000;

using term_span::triple;

struct corpus {
  std::vector<std::string> terms;  // words joined by "/"
  std::vector<std::string> documents;
  size_t bytes = 0;
};

corpus make_corpus() {
  std::mt19937 rng(67);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 8000; i++) {
    std::string w;
    size_t n = 3 + rng() % 7;
    for (size_t k = 0; k < n; k++) w += (char)('a' + rng() % 26);
    vocabulary.push_back(w);
  }
  corpus c;
  std::set<std::string> seen;
  // A longer concept begins with a word of the first half of the vocabulary
  // and goes on with words of the second: two concepts then overlap only when
  // one lies inside the other, where "longest" is one answer whatever the
  // order of comparison (chains of partial overlaps would make the engine's
  // selection and leftmost-longest differ by design).
  const size_t half = vocabulary.size() / 2;
  while (c.terms.size() < CONCEPTS) {
    std::string t;
    size_t words = 1 + rng() % 3;
    if (words == 1) {
      t = vocabulary[rng() % vocabulary.size()];
    } else {
      t = vocabulary[rng() % half];
      for (size_t k = 1; k < words; k++) t += "/" + vocabulary[half + rng() % half];
    }
    if (seen.insert(t).second) c.terms.push_back(t);
  }
  // Headline, then paragraphs of sentences; about one word in four opens a concept.
  for (uint32_t d = 0; d < DOCUMENTS; d++) {
    std::string text;
    size_t sentences = 12 + rng() % 24;
    for (size_t s = 0; s < sentences; s++) {
      size_t words = 6 + rng() % 18;
      for (size_t w = 0; w < words; w++) {
        if (rng() % 4 == 0) {
          std::string t = c.terms[rng() % c.terms.size()];
          std::replace(t.begin(), t.end(), '/', ' ');
          text += t;
        } else {
          text += vocabulary[rng() % vocabulary.size()];
        }
        text += w + 1 < words ? (rng() % 9 == 0 ? ", " : " ") : ". ";
      }
      if (s == 0 || rng() % 6 == 0) text += "\n\n";
    }
    c.bytes += text.size();
    c.documents.push_back(std::move(text));
  }
  return c;
}

// A set whose concept i ("c<i>") is classifier pattern i over a character-set tokenizer.
concepts* classifier_set(const std::vector<std::string>& terms) {
  qx_data* d = term_span::classifier_data(terms, "c");
  uint32_t n = d->nb_patterns;
  concepts* s = new_concepts();
  s->ref_count = 1;
  s->nb_concepts = n;
  s->leaf_offsets = new_int_array(n);
  s->full_offsets = new_int_array(n);
  hash_string* index = new_hash_string(2 * n + 1, 0);
  for (uint32_t i = 0; i < n; i++) {
    uint32_t at = d->leaf_name_offsets[i];
    set_int_array(s->leaf_offsets, i, (int32_t)at);
    set_int_array(s->full_offsets, i, (int32_t)at);
    set_hash_string(index, d->names + at, i);
  }
  s->extraction = d;
  s->concept_names = new_d_string(d->names_size);
  set_bytes_d_string(s->concept_names, d->names, d->names_size);
  s->name_index = new_static_hash_string(index);
  free_hash_string(index);
  return s;
}

struct engine {
  concepts* set;
  concepts_context* context = new_concepts_context();
  concepts_workspace* workspace = new_concepts_workspace();
  concepts_result* result;
  explicit engine(const corpus& c) : set(classifier_set(c.terms)), result(new_concepts_result(set)) {
    set_match_type_concepts_context(context, 1);
    set_relevancy_concepts_context(context, 0);
  }
  ~engine() {
    free_concepts_result(result, 0);
    free_concepts_workspace(workspace, 0);
    free_concepts_context(context, 0);
    free_concepts(set, 0);
  }
  uint32_t run(const std::string& text) {
    return extract_concepts(result, text.c_str(), set, context, workspace);
  }
  std::vector<triple> found() {
    std::vector<triple> out;
    for (uint32_t i = 0; i < get_nb_results_concepts_result(result); i++) {
      uint32_t first = 0, last = 0;
      get_word_position_concepts_result(&first, &last, i, result);
      uint32_t entry = (uint32_t)get_int_array(result->order, i);
      qx_results* q = result->qx;
      out.emplace_back((uint32_t)get_int_array(q->concept_ids, (uint32_t)get_int_array(q->concept_index, entry)),
                       first, last);
    }
    return out;
  }
};

struct peer {
  term_span::peer_scan scan;
  std::vector<triple> kept;
  explicit peer(const corpus& c) : scan(c.terms, true) {}
  size_t run(const std::string& text) {
    kept.clear();
    scan.run(text);
    // Leftmost, then longest in bytes; a span overlapping the last kept one goes.
    std::vector<triple> m = term_span::merge<std::vector<triple>>(scan.raw);
    const std::vector<uint32_t>& byte_start = scan.byte_start;
    const std::vector<uint32_t>& byte_end = scan.byte_end;
    std::sort(m.begin(), m.end(), [&](const triple& a, const triple& b) {
      if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
      uint32_t la = byte_end[std::get<2>(a)] - byte_start[std::get<1>(a)];
      uint32_t lb = byte_end[std::get<2>(b)] - byte_start[std::get<1>(b)];
      if (la != lb) return la > lb;
      return std::get<0>(a) < std::get<0>(b);
    });
    for (const triple& t : m)
      if (kept.empty() || std::get<1>(t) > std::get<2>(kept.back())) kept.push_back(t);
    return kept.size();
  }
};

const corpus& shared_corpus() {
  static corpus c = make_corpus();
  return c;
}

void BM_ExtractConcepts(benchmark::State& state) {
  const corpus& c = shared_corpus();
  engine e(c);
  peer p(c);
  size_t differing = 0, results = 0;
  for (const std::string& d : c.documents) {
    e.run(d);
    p.run(d);
    std::vector<triple> ours = e.found();
    results += ours.size();
    if (ours != p.kept) {
      differing++;
    }
  }
  state.counters["results"] = (double)results;
  state.counters["docs_differing"] = (double)differing;
  if (differing) {
    state.SkipWithError("the engine and the peer kept different concepts");
    return;
  }
  for (auto _ : state)
    for (const std::string& d : c.documents) benchmark::DoNotOptimize(e.run(d));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.bytes);
  state.SetItemsProcessed((int64_t)state.iterations() * DOCUMENTS);
}
BENCHMARK(BM_ExtractConcepts)->Unit(benchmark::kMillisecond);

void BM_PeerPcre2VectorscanLeftmostLongest(benchmark::State& state) {
  const corpus& c = shared_corpus();
  peer p(c);
  for (auto _ : state)
    for (const std::string& d : c.documents) benchmark::DoNotOptimize(p.run(d));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.bytes);
  state.SetItemsProcessed((int64_t)state.iterations() * DOCUMENTS);
}
BENCHMARK(BM_PeerPcre2VectorscanLeftmostLongest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
