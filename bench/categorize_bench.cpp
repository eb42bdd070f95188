// Categorizing documents through the entry table's categorize slot (816)
// against the term stage alone: a multi-literal scan (vectorscan/Hyperscan)
// for the same terms over the same documents, the floor of any categorizer.
//
// Workload: 1,000 categories, each an OR of 20 generated terms (20,000 terms
// in all), and 10,000 generated documents of about 2 KB that mix those terms
// with filler words. Both report documents per second.
//
// RVQB_BENCH_ALONE: its two sides react unequally to other programs' memory
// and page-fault traffic, so scripts/bench.sh times it with nothing beside it.
#include <benchmark/benchmark.h>
#include <ctype.h>
#include <hs/hs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "hs_cache.h"
#include "minimal_host.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "api/rvqb.h"
#include "categorize/categorizer/mcatobj.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_result.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcatrules.h"
#include "categorize/rule_match/mcatrules_build.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

constexpr uint32_t CATEGORIES = 1000;
constexpr uint32_t TERMS_PER_CATEGORY = 20;
constexpr uint32_t DOCUMENTS = 10000;
constexpr size_t DOCUMENT_BYTES = 2048;

// A distinct lower-case word for every number.
std::string word_of(uint32_t k, char first) {
  std::string w(1, first);
  do {
    w += (char)('a' + k % 26);
    k /= 26;
  } while (k);
  return w + "q";
}

struct workload {
  std::vector<std::string> terms;
  std::vector<std::string> documents;
  mcatobj* categorizer = nullptr;
  hs_database_t* database = nullptr;
  hs_scratch_t* scratch = nullptr;
};

mcatobj* build_categorizer(const std::vector<std::string>& terms) {
  char dir[] = "/tmp/rvqb_categorize_bench_XXXXXX";
  if (!mkdtemp(dir)) return nullptr;
  std::string tok = std::string(dir) + "/words.tok", config = std::string(dir) + "/rules";
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  save_tokenizer_o(tok.c_str(), t);
  free_tokenizer_o(t, 0);
  FILE* f = fopen(config.c_str(), "w");
  if (!f) return nullptr;
  for (uint32_t c = 0; c < CATEGORIES; c++) {
    fprintf(f, "C%u:(OR", c);
    for (uint32_t i = 0; i < TERMS_PER_CATEGORY; i++) fprintf(f, ",\"%s\"", terms[c * TERMS_PER_CATEGORY + i].c_str());
    fputs(")\n", f);
  }
  fclose(f);
  mcatrules* r = build_simple_from_config_mcatrules(config.c_str(), tok.c_str(), nullptr, 0, nullptr, nullptr, 0, 2,
                                                    nullptr, nullptr, 0, nullptr, nullptr, 1, nullptr, nullptr);
  std::string cleanup = std::string("rm -rf ") + dir;
  if (system(cleanup.c_str()) != 0) fprintf(stderr, "categorize_bench: %s left behind\n", dir);
  if (!r) return nullptr;
  mcatobj* m = new_mcatobj();
  m->category_count = m->rule_count = CATEGORIES;
  m->ids = (int32_t*)alloc_mem(CATEGORIES * 4);
  m->name_offsets = (uint32_t*)alloc_mem(CATEGORIES * 4);
  m->rule_map = (uint32_t*)alloc_mem(CATEGORIES * 4);
  std::string block;
  hash_string* h = new_hash_string(CATEGORIES, 0);
  for (uint32_t c = 0; c < CATEGORIES; c++) {
    std::string name = "C" + std::to_string(c);
    m->ids[c] = (int32_t)c;
    m->rule_map[c] = c;
    m->name_offsets[c] = (uint32_t)block.size();
    block += name;
    block += '\0';
    set_hash_string(h, name.c_str(), c);
  }
  m->name_block_size = (uint32_t)block.size();
  m->names = (char*)alloc_mem(block.size());
  memcpy(m->names, block.data(), block.size());
  m->name_index = new_static_hash_string(h);
  free_hash_string(h);
  m->rules = r;
  r->refcount = 1;
  return m;
}

workload& load() {
  static workload* w = nullptr;
  if (w) return *w;
  w = new workload;
  for (uint32_t k = 0; k < CATEGORIES * TERMS_PER_CATEGORY; k++) w->terms.push_back(word_of(k, 't'));
  std::mt19937 rng(7);
  std::vector<std::string> filler;
  for (uint32_t k = 0; k < 2000; k++) filler.push_back(word_of(k, 'f'));
  for (uint32_t d = 0; d < DOCUMENTS; d++) {
    std::string doc;
    while (doc.size() < DOCUMENT_BYTES) {
      // About one word in twenty is a term.
      if (rng() % 20 == 0) {
        doc += w->terms[rng() % w->terms.size()];
      } else {
        doc += filler[rng() % filler.size()];
      }
      doc += rng() % 12 == 0 ? ". " : " ";
    }
    w->documents.push_back(doc);
  }
  init_mcat();
  w->categorizer = build_categorizer(w->terms);
  if (!w->categorizer) fprintf(stderr, "categorize_bench: the rule set did not compile\n");
  // The peer: whole-word literal terms, case-insensitive.
  std::vector<std::string> patterns;
  std::vector<const char*> expressions;
  std::vector<unsigned> flags, ids;
  for (uint32_t k = 0; k < w->terms.size(); k++) patterns.push_back("\\b" + w->terms[k] + "\\b");
  for (uint32_t k = 0; k < patterns.size(); k++) {
    expressions.push_back(patterns[k].c_str());
    flags.push_back(HS_FLAG_CASELESS | HS_FLAG_SINGLEMATCH);
    ids.push_back(k);
  }
  // Compiling 20,000 patterns takes the peer most of a minute: the compiled
  // database is kept in the benchmark cache, keyed by the library version and
  // a digest of the patterns, and only its scan is timed either way.
  std::string key = std::string("categorize_hs.") + hs_version() + "." + std::to_string(bench_cache::digest_lines(patterns));
  for (char& c : key)
    if (!isalnum((unsigned char)c) && c != '.' && c != '-') c = '_';
  w->database = bench_cache::hs_database(key, [&] {
    hs_database_t* compiled = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_multi(expressions.data(), flags.data(), ids.data(), (unsigned)expressions.size(), HS_MODE_BLOCK,
                         nullptr, &compiled, &error) != HS_SUCCESS) {
      fprintf(stderr, "categorize_bench: peer: %s\n", error ? error->message : "?");
      hs_free_compile_error(error);
      return (hs_database_t*)nullptr;
    }
    return compiled;
  });
  if (!w->database)
    fprintf(stderr, "categorize_bench: peer: no database\n");
  else
    hs_alloc_scratch(w->database, &w->scratch);
  return *w;
}

// The entry table as a host builds it.
template <typename F>
F slot(uint32_t n) {
  static void** table = [] {
    static mh_services* services = mh_new_services();
    int64_t major, minor;
    rvextver(&services->base, &major, &minor);
    return rvqb(nullptr, nullptr);
  }();
  return (F)table[n];
}

void BM_Categorize(benchmark::State& state) {
  workload& w = load();
  if (!w.categorizer) {
    state.SkipWithError("no categorizer");
    return;
  }
  using categorize_fn = uint32_t (*)(mcatobj_result*, const char*, mcatobj*, mcatobj_context*, mcatobj_engine*);
  categorize_fn categorize = slot<categorize_fn>(816);
  mcatobj_context* context = new_mcatobj_context();
  mcatobj_engine* engine = new_mcatobj_engine();
  mcatobj_result* result = new_mcatobj_result();
  set_mode_mcatobj_context(context, 2);
  size_t d = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    found += categorize(result, w.documents[d].c_str(), w.categorizer, context, engine);
    d = (d + 1) % w.documents.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["categories_per_doc"] = benchmark::Counter((double)found / (double)state.iterations());
  free_mcatobj_result(result, 0);
  free_mcatobj_engine(engine, 0);
  free_mcatobj_context(context, 0);
}

int on_match(unsigned, unsigned long long, unsigned long long, unsigned, void* context) {
  (*(uint64_t*)context)++;
  return 0;
}

void BM_PeerTermScan(benchmark::State& state) {
  workload& w = load();
  if (!w.scratch) {
    state.SkipWithError("no peer database");
    return;
  }
  size_t d = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    const std::string& doc = w.documents[d];
    hs_scan(w.database, doc.data(), (unsigned)doc.size(), 0, w.scratch, on_match, &found);
    d = (d + 1) % w.documents.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["terms_per_doc"] = benchmark::Counter((double)found / (double)state.iterations());
}

BENCHMARK(BM_Categorize)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_PeerTermScan)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
