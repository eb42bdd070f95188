// Concept extraction over 2,000 generated news-like documents with a set of
// 20,000 classifier concepts of one to three words (match type 1: of
// overlapping matches the longest is kept), beside a peer pipeline in the
// same run: PCRE2 JIT tokens ([A-Za-z0-9]+) joined by "/", a vectorscan
// literal set (HS_FLAG_SOM_LEFTMOST) over the joined text kept to whole
// tokens, the same same-concept merge, then leftmost-longest non-overlapping
// selection. The (concept, first word, last word) lists of every document are
// checked equal once before timing.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <hs/hs.h>
#include <pcre2.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qbcl/classifier/classifier.h"
#include "qbcl/huf_hash_string/huf_hash_string.h"
#include "qbdt/hash/hash_string.h"
#include "qbdt/static_hash/static_hash_string.h"
#include "qbltk/tokenizer_o_2/tokenizer_o_2.h"
#include "qbmemd/mem/mem.h"
#include "qbstd/array/int_array.h"
#include "qbstd/dstring/d_string.h"
#include "qbtcat/concepts/concepts.h"
#include "qbtcat/concepts/concepts_context.h"
#include "qbtcat/concepts/concepts_extract.h"
#include "qbtcat/concepts/concepts_result.h"
#include "qbtcat/qx/qx_data.h"
#include "qbtcat/qx/qx_results.h"
#include "qbuni/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t CONCEPTS = 20000;
constexpr uint32_t DOCUMENTS = 2000;

using triple = std::tuple<uint32_t, uint32_t, uint32_t>;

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

// Per concept, overlapping spans (sharing a word) merge into the first.
std::vector<triple> merge(std::vector<triple> m) {
  std::sort(m.begin(), m.end(), [](const triple& a, const triple& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
    if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
    return std::get<2>(a) > std::get<2>(b);
  });
  std::vector<triple> out;
  for (size_t i = 0; i < m.size();) {
    triple k = m[i++];
    while (i < m.size() && std::get<0>(m[i]) == std::get<0>(k) && std::get<1>(m[i]) <= std::get<2>(k)) {
      std::get<2>(k) = std::max(std::get<2>(k), std::get<2>(m[i]));
      i++;
    }
    out.push_back(k);
  }
  return out;
}

// A set whose concept i ("c<i>") is classifier pattern i over a character-set tokenizer.
concepts* classifier_set(const std::vector<std::string>& terms) {
  char path[] = "/tmp/rvqb_concept_run_bench_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) abort();
  std::string lines;
  for (uint32_t i = 0; i < terms.size(); i++) lines += terms[i] + "," + std::to_string(i) + "\n";
  if (write(fd, lines.data(), lines.size()) != (ssize_t)lines.size()) abort();
  close(fd);
  set_verbose_huf_hash_string(0);
  classifier* c = scan_info_in_filename_for_string(path, '/', ',', 1);
  unlink(path);
  if (!c) abort();
  uint32_t n = (uint32_t)terms.size();
  std::string names;
  concepts* s = new_concepts();
  s->ref_count = 1;
  s->nb_concepts = n;
  s->leaf_offsets = new_int_array(n);
  s->full_offsets = new_int_array(n);
  hash_string* index = new_hash_string(2 * n + 1, 0);
  qx_data* d = new_qx_data();
  d->nb_patterns = n;
  d->leaf_name_offsets = (uint32_t*)alloc_mem(4ull * n);
  d->pattern_kinds = (uint32_t*)alloc_mem(4ull * n);
  for (uint32_t i = 0; i < n; i++) {
    std::string name = "c" + std::to_string(i);
    d->leaf_name_offsets[i] = (uint32_t)names.size();
    d->pattern_kinds[i] = QX_KIND_CLASSIFIER;
    set_int_array(s->leaf_offsets, i, (int32_t)names.size());
    set_int_array(s->full_offsets, i, (int32_t)names.size());
    set_hash_string(index, name.c_str(), i);
    names += name;
    names += '\0';
  }
  d->names_size = (uint32_t)names.size();
  d->names = (char*)alloc_mem(names.size());
  memcpy(d->names, names.data(), names.size());
  d->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  d->tokenizer->ref_count++;
  d->classifier = c;
  c->refcount++;
  s->extraction = d;
  s->concept_names = new_d_string(names.size());
  set_bytes_d_string(s->concept_names, names.data(), names.size());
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
  pcre2_code* re = nullptr;
  pcre2_match_data* md = nullptr;
  hs_database_t* db = nullptr;
  hs_scratch_t* scratch = nullptr;
  std::string joined;
  std::vector<uint32_t> token_at;  // joined position -> token
  std::vector<uint32_t> byte_start, byte_end;  // token -> bytes of the input
  std::vector<uint8_t> starts, ends;
  std::vector<triple> raw, kept;
  explicit peer(const corpus& c) {
    int err = 0;
    PCRE2_SIZE off = 0;
    re = pcre2_compile((PCRE2_SPTR) "[A-Za-z0-9]+", PCRE2_ZERO_TERMINATED, 0, &err, &off, nullptr);
    pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
    md = pcre2_match_data_create_from_pattern(re, nullptr);
    std::vector<const char*> ptrs;
    std::vector<unsigned> flags(c.terms.size(), HS_FLAG_SOM_LEFTMOST), ids;
    std::vector<size_t> lengths;
    for (uint32_t i = 0; i < c.terms.size(); i++) {
      ptrs.push_back(c.terms[i].c_str());
      lengths.push_back(c.terms[i].size());
      ids.push_back(i);
    }
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(ptrs.data(), flags.data(), ids.data(), lengths.data(), (unsigned)ptrs.size(),
                             HS_MODE_BLOCK, nullptr, &db, &error) != HS_SUCCESS ||
        hs_alloc_scratch(db, &scratch) != HS_SUCCESS) {
      fprintf(stderr, "vectorscan: %s\n", error ? error->message : "scratch");
      abort();
    }
  }
  ~peer() {
    hs_free_scratch(scratch);
    hs_free_database(db);
    pcre2_match_data_free(md);
    pcre2_code_free(re);
  }
  static int on_match(unsigned id, unsigned long long from, unsigned long long to, unsigned, void* ctx) {
    peer* p = (peer*)ctx;
    // Whole tokens only: starting at a token start, ending at a token end.
    if (!p->starts[from] || !p->ends[to - 1]) return 0;
    p->raw.emplace_back(id, p->token_at[from], p->token_at[to - 1]);
    return 0;
  }
  size_t run(const std::string& text) {
    joined.clear();
    token_at.clear();
    byte_start.clear();
    byte_end.clear();
    starts.clear();
    ends.clear();
    raw.clear();
    kept.clear();
    PCRE2_SIZE at = 0;
    uint32_t token = 0;
    while (at < text.size() &&
           pcre2_jit_match(re, (PCRE2_SPTR)text.data(), text.size(), at, 0, md, nullptr) > 0) {
      PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      if (token) {
        joined += '/';
        token_at.push_back(token);
        starts.push_back(0);
        ends.push_back(0);
      }
      byte_start.push_back((uint32_t)ov[0]);
      byte_end.push_back((uint32_t)ov[1] - 1);
      for (PCRE2_SIZE k = ov[0]; k < ov[1]; k++) {
        joined += text[k];
        token_at.push_back(token);
        starts.push_back(k == ov[0]);
        ends.push_back(k + 1 == ov[1]);
      }
      token++;
      at = ov[1];
    }
    hs_scan(db, joined.data(), (unsigned)joined.size(), 0, scratch, on_match, this);
    // Leftmost, then longest in bytes; a span overlapping the last kept one goes.
    std::vector<triple> m = merge(raw);
    std::sort(m.begin(), m.end(), [this](const triple& a, const triple& b) {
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
