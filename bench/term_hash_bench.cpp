// Term hash lookups: the Huffman-coded string hash of a classifier built from
// 1M 'term,info' lines (sampled entries, string information) beside
// marisa-trie's Trie::lookup over the same keys; half the queried keys are
// absent. Counters: stored bytes per entry (the hash's stored form; marisa's
// trie alone, without the information strings).
#include <benchmark/benchmark.h>
#include <marisa.h>
#include <stdio.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "base/stream/stream.h"

namespace {

constexpr size_t LINES = 1000000;
// A power of two, because the timed loops wrap their query index with & (QUERIES - 1): after 65535
// the index returns to 0. With another size the mask would leave some queries unused.
constexpr size_t QUERIES = 1 << 16;

struct corpus {
  classifier* terms = nullptr;
  marisa::Trie trie;
  std::vector<std::string> queries;
  double hash_bytes = 0, marisa_bytes = 0;
};

// Returns two to six syllables followed by i in decimal. The syllables hold no digits, so the
// trailing number alone keeps terms with different i apart: the keys have no duplicates, and an i
// of LINES or more gives a term outside the built set.
std::string term_of(std::mt19937& random, size_t i) {
  static const char* syllables[] = {"ka", "to", "ri", "men", "sa", "lo", "qu", "ex", "an", "dor", "vi", "tek"};
  std::string t;
  size_t n = 2 + random() % 5;
  for (size_t k = 0; k < n; k++) t += syllables[random() % 12];
  return t + std::to_string(i);
}

// Builds both structures on the first call and keeps them for the whole process. The benchmarks
// call it before their timed loops, so building is not timed.
corpus& data() {
  static corpus* made = [] {
    corpus* made = new corpus;
    corpus& c = *made;
    std::mt19937 random(11);
    char path[] = "/tmp/term_hash_bench_XXXXXX";
    int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    marisa::Keyset keys;
    std::vector<std::string> present;
    for (size_t i = 0; i < LINES; i++) {
      std::string t = term_of(random, i);
      fprintf(f, "%s,class%zu|%zu\n", t.c_str(), i % 4099, i % 13);
      keys.push_back(t.c_str(), t.size());
      if (i % 16 == 0) present.push_back(t);
    }
    // Closing flushes the buffered lines, so it must come before the scan, which reads the file
    // through its path.
    fclose(f);
    set_verbose_huf_hash_string(0);
    c.terms = scan_info_in_filename_for_string(path, '/', ',', 0);
    unlink(path);
    c.trie.build(keys);
    c.marisa_bytes = (double)c.trie.io_size() / LINES;
    FILE* out = tmpfile();
    write_huf_hash_string(out, c.terms->strings);
    // The temporary file starts empty, so the position after the write is the stored size in
    // bytes.
    c.hash_bytes = (double)ftell(out) / LINES;
    fclose(out);
    for (size_t q = 0; q < QUERIES; q++) {
      // Odd q takes a sampled key; even q takes a term numbered from 1,000,000 up, which was not
      // inserted.
      if (q % 2)
        c.queries.push_back(present[random() % present.size()]);
      else
        c.queries.push_back(term_of(random, LINES + q));  // absent
    }
    return made;
  }();
  return *made;
}

void BM_HufHashStringLookupPos(benchmark::State& state) {
  corpus& c = data();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const std::string& q = c.queries[i++ & (QUERIES - 1)];
    found += lookup_pos_huf_hash_string(nullptr, q.data(), (uint32_t)q.size(), c.terms->strings) != QB_ABSENT;
  }
  benchmark::DoNotOptimize(found);
  state.counters["bytes_per_entry"] = c.hash_bytes;
}

void BM_MarisaLookup(benchmark::State& state) {
  corpus& c = data();
  marisa::Agent agent;
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const std::string& q = c.queries[i++ & (QUERIES - 1)];
    agent.set_query(q.data(), q.size());
    found += c.trie.lookup(agent);
  }
  benchmark::DoNotOptimize(found);
  state.counters["bytes_per_entry"] = c.marisa_bytes;
}

BENCHMARK(BM_HufHashStringLookupPos);
BENCHMARK(BM_MarisaLookup);

}  // namespace

BENCHMARK_MAIN();
