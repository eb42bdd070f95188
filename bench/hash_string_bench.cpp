// String interning against GLib on one token stream: 20,000,000 tokens drawn
// Zipf(1.1) over 1,000,000 distinct words (fixed seed) interned with
// find_or_add_hash_string into a table of hint 2,000,000, then 20,000,000
// find_hash_string with 80% hits; GLib: GHashTable with g_str_hash, new keys
// copied into a GStringChunk, the value being the count so far. Items are
// operations, so items_per_second gives ns per operation as its inverse.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "containers/hash/hash_string.h"

namespace {

// Prepares a vocabulary, a skewed token stream and a lookup stream once, then runs them through
// hash_string and a GLib table. The interning benchmarks build a new table in every iteration, so
// creating and freeing it is part of their time. The lookup benchmarks fill one table before the
// loop and time only the searches. Both sides read the same pointers in the same order, so their
// distinct and hits counters can be compared.
constexpr uint32_t kWords = 1'000'000;
constexpr uint32_t kTokens = 20'000'000;
constexpr uint32_t kLookups = 20'000'000;
constexpr uint32_t kHint = 2'000'000;

struct token_input {
  std::vector<std::string> words;   // the vocabulary, rank order
  std::vector<std::string> absent;  // words never interned
  // Both streams point into the strings of words and absent, so those vectors must not change once
  // the streams are filled, and the object must not be copied.
  std::vector<const char*> tokens;  // the interning stream
  std::vector<const char*> lookups; // 80% tokens of the stream, 20% absent words
  token_input() {
    std::mt19937_64 rng(20261214);
    std::uniform_int_distribution<int> len(3, 12), letter('a', 'z');
    auto word = [&](char first) {
      std::string w(1, first);
      for (int n = len(rng); n > 0; n--) w += (char)letter(rng);
      return w;
    };
    // Distinct by construction: a random stem and the rank in base 26.
    for (uint32_t i = 0; i < kWords; i++) {
      std::string w = word('a' + (char)(rng() % 26));
      // Writes the rank with its lowest digit first: 27 gives "bb", and 0 adds nothing.
      for (uint32_t r = i; r; r /= 26) w += (char)('a' + r % 26);
      w += '_';
      words.push_back(w);
      // Vocabulary words end in '_' and hold no '#', so these can't match one.
      absent.push_back(w + "#");
    }
    std::vector<double> cdf(kWords);
    double sum = 0;
    // Keeps running sums without scaling them to 1; the draw below ranges up to sum instead.
    for (uint32_t i = 0; i < kWords; i++) cdf[i] = sum += 1.0 / std::pow((double)(i + 1), 1.1);
    std::uniform_real_distribution<double> u(0, sum);
    tokens.resize(kTokens);
    for (auto& t : tokens) {
      // Finds the first running sum not below the draw. The sums start 1, 1.47, so a draw of 1.2
      // gives rank 1. The clamp on the next line keeps the index inside words.
      size_t rank = std::lower_bound(cdf.begin(), cdf.end(), u(rng)) - cdf.begin();
      t = words[std::min<size_t>(rank, kWords - 1)].c_str();
    }
    lookups.resize(kLookups);
    // Hits are drawn from the stream and not the vocabulary, so frequent words are looked up more
    // often and each one has been interned.
    for (auto& l : lookups)
      l = rng() % 10 < 8 ? tokens[rng() % kTokens] : absent[rng() % kWords].c_str();
  }
};

const token_input& input() {
  // Built on the first call, which every benchmark makes ahead of its timed loop.
  static const token_input in;
  return in;
}

void BM_intern_hash_string(benchmark::State& state) {
  const token_input& in = input();
  for (auto _ : state) {
    hash_string* t = new_hash_string(kHint, 0);
    uint64_t sum = 0;
    for (const char* tok : in.tokens) sum += find_or_add_hash_string(tok, t);
    benchmark::DoNotOptimize(sum);
    state.counters["distinct"] = t->count;
    free_hash_string(t);
  }
  state.SetItemsProcessed(state.iterations() * kTokens);
}

// Keys live in the chunk and the map stores only pointers to them, so the chunk must last as long
// as the map is in use.
struct glib_table {
  GHashTable* map = g_hash_table_new(g_str_hash, g_str_equal);
  GStringChunk* chunk = g_string_chunk_new(1 << 20);
  ~glib_table() {
    g_hash_table_destroy(map);
    g_string_chunk_free(chunk);
  }
  uint32_t find_or_add(const char* key) {
    gpointer value;
    // The extended lookup tells a missing key from id 0, which is stored as a null pointer.
    if (g_hash_table_lookup_extended(map, key, nullptr, &value)) return GPOINTER_TO_UINT(value);
    // Read before the insertion, so ids run 0, 1, 2 in order of first appearance.
    uint32_t id = g_hash_table_size(map);
    g_hash_table_insert(map, g_string_chunk_insert(chunk, key), GUINT_TO_POINTER(id));
    return id;
  }
  uint32_t find(const char* key) {
    gpointer value;
    // Returns for a miss the same number that the hash_string benchmark tests for; ids stay below
    // kWords, far under it.
    return g_hash_table_lookup_extended(map, key, nullptr, &value) ? GPOINTER_TO_UINT(value) : 100000000u;
  }
};

void BM_intern_glib(benchmark::State& state) {
  const token_input& in = input();
  for (auto _ : state) {
    glib_table t;
    uint64_t sum = 0;
    for (const char* tok : in.tokens) sum += t.find_or_add(tok);
    benchmark::DoNotOptimize(sum);
    state.counters["distinct"] = g_hash_table_size(t.map);
  }
  state.SetItemsProcessed(state.iterations() * kTokens);
}

void BM_find_hash_string(benchmark::State& state) {
  const token_input& in = input();
  hash_string* t = new_hash_string(kHint, 0);
  // Interns the whole stream untimed, so every lookup taken from it must hit.
  for (const char* tok : in.tokens) find_or_add_hash_string(tok, t);
  for (auto _ : state) {
    uint64_t hits = 0;
    for (const char* key : in.lookups) hits += find_hash_string(key, t) != 100000000u;
    // Overwritten in each iteration with the same share, close to 0.8.
    state.counters["hits"] = (double)hits / kLookups;
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
  free_hash_string(t);
}

void BM_find_glib(benchmark::State& state) {
  const token_input& in = input();
  glib_table t;
  for (const char* tok : in.tokens) t.find_or_add(tok);
  for (auto _ : state) {
    uint64_t hits = 0;
    // The comparison adds 1 for a hit and 0 for a miss, and the counter uses the total, so the
    // searches can't be optimised away.
    for (const char* key : in.lookups) hits += t.find(key) != 100000000u;
    state.counters["hits"] = (double)hits / kLookups;
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

BENCHMARK(BM_intern_hash_string)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_intern_glib)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_find_hash_string)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_find_glib)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
