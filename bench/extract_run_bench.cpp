// The extraction run over 8 MiB of generated text with 20,000 classifier terms
// of one to three words (merge mode 1, no levels), beside a peer pipeline in
// the same run: PCRE2 JIT tokens ([A-Za-z0-9]+) joined by "/", a vectorscan
// literal set (HS_FLAG_SOM_LEFTMOST) over the joined text kept to whole
// tokens, and the same same-term merge. The (term, first word, last word)
// sets are checked equal once before timing.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <hs/hs.h>
#include <pcre2.h>
#include <stdio.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <string.h>
#include <unistd.h>

#include "qbcl/classifier/classifier.h"
#include "qbcl/huf_hash_string/huf_hash_string.h"
#include "qbltk/tokenizer_o_2/tokenizer_o_2.h"
#include "qbmemd/mem/mem.h"
#include "qbstd/array/int_array.h"
#include "qbtcat/qx/qx_context.h"
#include "qbtcat/qx/qx_data.h"
#include "qbtcat/qx/qx_results.h"
#include "qbtcat/qx/qx_run.h"
#include "qbuni/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t TERMS = 20000;
constexpr size_t TEXT_BYTES = 8u << 20;

using triple = std::tuple<uint32_t, uint32_t, uint32_t>;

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

// Per term, overlapping spans (sharing a word) merge into the first.
std::set<triple> merge(std::vector<triple> m) {
  std::sort(m.begin(), m.end(), [](const triple& a, const triple& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
    if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
    return std::get<2>(a) > std::get<2>(b);
  });
  std::set<triple> out;
  for (size_t i = 0; i < m.size();) {
    triple k = m[i++];
    while (i < m.size() && std::get<0>(m[i]) == std::get<0>(k) && std::get<1>(m[i]) <= std::get<2>(k)) {
      std::get<2>(k) = std::max(std::get<2>(k), std::get<2>(m[i]));
      i++;
    }
    out.insert(k);
  }
  return out;
}

// Data of n classifier patterns over a character-set tokenizer.
qx_data* classifier_data(const std::vector<std::string>& lines, uint32_t n) {
  char path[] = "/tmp/rvqb_extract_bench_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) abort();
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  if (write(fd, text.data(), text.size()) != (ssize_t)text.size()) abort();
  close(fd);
  set_verbose_huf_hash_string(0);
  classifier* c = scan_info_in_filename_for_string(path, '/', ',', 1);
  unlink(path);
  if (!c) abort();
  qx_data* d = new_qx_data();
  d->nb_patterns = n;
  std::string names;
  d->leaf_name_offsets = (uint32_t*)alloc_mem(4ull * n);
  d->pattern_kinds = (uint32_t*)alloc_mem(4ull * n);
  for (uint32_t i = 0; i < n; i++) {
    d->leaf_name_offsets[i] = (uint32_t)names.size();
    d->pattern_kinds[i] = QX_KIND_CLASSIFIER;
    names += "t" + std::to_string(i);
    names += '\0';
  }
  d->names_size = (uint32_t)names.size();
  d->names = (char*)alloc_mem(names.size());
  memcpy(d->names, names.data(), names.size());
  d->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  d->tokenizer->ref_count++;
  d->classifier = c;
  c->refcount++;
  return d;
}

struct engine {
  qx_data* data = nullptr;
  qx_context* context = new_qx_context();
  qx_results* results = new_qx_results();
  qx_work* work = new_qx_work();
  explicit engine(const corpus& c) {
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < c.terms.size(); i++) lines.push_back(c.terms[i] + "," + std::to_string(i));
    data = classifier_data(lines, TERMS);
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
  pcre2_code* re = nullptr;
  pcre2_match_data* md = nullptr;
  hs_database_t* db = nullptr;
  hs_scratch_t* scratch = nullptr;
  std::string joined;
  std::vector<uint32_t> token_at;  // joined position -> token
  std::vector<uint8_t> starts, ends;
  std::vector<triple> raw;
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
    starts.clear();
    ends.clear();
    raw.clear();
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
