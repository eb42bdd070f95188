// Index alphabet lookups against Xapian: a vocabulary of 1,000,000 generated
// words (fixed seed) is put into a qix_alph, and into a glass database as the
// terms of 1,000 documents; then 10,000,000 lookups, 80% of them terms of the
// vocabulary, go through lookup_term_qix_alph (find, normalise, no byte
// table, one scratch pool) and through Database::term_exists on the database
// opened once and warmed by one pass. Items are lookups, so items_per_second
// gives ns per lookup as its inverse.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <xapian.h>

#include <random>
#include <string>
#include <vector>

#include "search/index/alphabet/qix_alph.h"
#include "containers/pool/scratch_pool.h"

namespace {

constexpr uint32_t kWords = 1'000'000;
constexpr uint32_t kLookups = 10'000'000;
constexpr uint32_t kTermsPerDocument = 1'000;

struct lookup_input {
  std::vector<std::string> words;   // the vocabulary
  std::vector<std::string> absent;  // words never added
  std::vector<char*> lookups;       // 80% vocabulary words, 20% absent ones
  lookup_input() {
    std::mt19937_64 rng(20261215);
    std::uniform_int_distribution<int> len(3, 10), letter('a', 'z');
    // Distinct by construction: a random stem and the rank in base 26.
    for (uint32_t i = 0; i < kWords; i++) {
      std::string w;
      for (int n = len(rng); n > 0; n--) w += (char)letter(rng);
      for (uint32_t r = i; r; r /= 26) w += (char)('a' + r % 26);
      words.push_back(w);
    }
    for (uint32_t i = 0; i < kWords / 4; i++) absent.push_back(words[i] + "q0");
    lookups.resize(kLookups);
    for (auto& l : lookups)
      l = rng() % 10 < 8 ? words[rng() % kWords].data() : absent[rng() % absent.size()].data();
  }
};

lookup_input& input() {
  static lookup_input in;
  return in;
}

void BM_lookup_qix_alph(benchmark::State& state) {
  lookup_input& in = input();
  qix_alph* a = new_qix_alph();
  for (std::string& w : in.words) lookup_term_qix_alph(a, w.data(), 1, 1, 1, nullptr);
  scratch_pool* pool = new_scratch_pool();
  for (auto _ : state) {
    uint64_t hits = 0;
    for (char* term : in.lookups) hits += lookup_term_qix_alph(a, term, 0, 1, 0, pool) != 100000000u;
    state.counters["hits"] = (double)hits / kLookups;
  }
  state.counters["terms"] = a->term_count;
  state.SetItemsProcessed(state.iterations() * kLookups);
  release_scratch_pool(pool, 0);
  release_qix_alph(a, 0);
}

void BM_term_exists_xapian(benchmark::State& state) {
  lookup_input& in = input();
  char dir[] = "/tmp/rvqb_qix_alph_bench_XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::string path = std::string(dir) + "/glass";
  {
    Xapian::WritableDatabase w(path, Xapian::DB_CREATE_OR_OVERWRITE | Xapian::DB_BACKEND_GLASS);
    for (uint32_t first = 0; first < kWords; first += kTermsPerDocument) {
      Xapian::Document doc;
      for (uint32_t i = first; i < first + kTermsPerDocument && i < kWords; i++) doc.add_boolean_term(in.words[i]);
      w.add_document(doc);
    }
    w.commit();
  }
  Xapian::Database db(path);
  uint64_t warm = 0;
  for (const std::string& w : in.words) warm += db.term_exists(w);
  benchmark::DoNotOptimize(warm);
  for (auto _ : state) {
    uint64_t hits = 0;
    for (const char* term : in.lookups) hits += db.term_exists(term);
    state.counters["hits"] = (double)hits / kLookups;
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
  db.close();
  (void)!system(("rm -rf '" + std::string(dir) + "'").c_str());
}

}  // namespace

BENCHMARK(BM_lookup_qix_alph)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_term_exists_xapian)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
