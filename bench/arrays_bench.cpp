// Growable arrays and string lists against GLib, each pair on the same input:
// (a) 50,000,000 appends by set_int_array at the count so far, summed back with
// get_int_array, against g_array_append_val / g_array_index; (b) 1,000,000
// append_d_strings of 4-40-byte words, then 10,000,000 random get_d_strings,
// against GStringChunk + GPtrArray. Items are appends plus reads.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <random>
#include <string>
#include <vector>

#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"

namespace {

constexpr uint32_t kIntAppends = 50'000'000;
constexpr uint32_t kWords = 1'000'000;
constexpr uint32_t kLookups = 10'000'000;

// kWords words of 4 to 40 random letters, and kLookups random indexes (fixed seeds).
struct word_input {
  std::vector<std::string> words;
  std::vector<uint32_t> picks;
  word_input() {
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> len(4, 40), letter('a', 'z');
    words.resize(kWords);
    for (auto& w : words) {
      w.resize(len(rng));
      for (auto& c : w) c = (char)letter(rng);
    }
    std::uniform_int_distribution<uint32_t> pick(0, kWords - 1);
    picks.resize(kLookups);
    for (auto& p : picks) p = pick(rng);
  }
};
const word_input& input() {
  static word_input in;
  return in;
}

void BM_IntArrayAppendSum(benchmark::State& state) {
  for (auto _ : state) {
    // The array has no capacity apart from its size: an append stores at the count so far.
    int_array* a = new_int_array(0);
    for (uint32_t i = 0; i < kIntAppends; i++) set_int_array(a, i, (int32_t)i);
    int64_t sum = 0;
    for (uint32_t i = 0; i < kIntAppends; i++) sum += get_int_array(a, i);
    benchmark::DoNotOptimize(sum);
    free_array(a);
  }
  state.SetItemsProcessed(state.iterations() * 2 * (int64_t)kIntAppends);
}

void BM_GArrayAppendSum(benchmark::State& state) {
  for (auto _ : state) {
    GArray* a = g_array_new(FALSE, TRUE, sizeof(int32_t));
    for (uint32_t i = 0; i < kIntAppends; i++) {
      int32_t v = (int32_t)i;
      g_array_append_val(a, v);
    }
    int64_t sum = 0;
    for (uint32_t i = 0; i < kIntAppends; i++) sum += g_array_index(a, int32_t, i);
    benchmark::DoNotOptimize(sum);
    g_array_free(a, TRUE);
  }
  state.SetItemsProcessed(state.iterations() * 2 * (int64_t)kIntAppends);
}

void BM_DStringsAppendGet(benchmark::State& state) {
  const word_input& in = input();
  for (auto _ : state) {
    d_strings* l = new_d_strings(16);
    for (const auto& w : in.words) append_d_strings(l, w.c_str());
    uint64_t total = 0;
    for (uint32_t p : in.picks) total += (uint8_t)get_d_strings(nullptr, l, p)[0];
    benchmark::DoNotOptimize(total);
    free_d_strings(l, 0);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)(kWords + kLookups));
}

void BM_GStringChunkAppendGet(benchmark::State& state) {
  const word_input& in = input();
  for (auto _ : state) {
    GStringChunk* chunk = g_string_chunk_new(4096);
    GPtrArray* index = g_ptr_array_new();
    for (const auto& w : in.words) g_ptr_array_add(index, g_string_chunk_insert_len(chunk, w.c_str(), (gssize)w.size()));
    uint64_t total = 0;
    for (uint32_t p : in.picks) total += (uint8_t)((const char*)g_ptr_array_index(index, p))[0];
    benchmark::DoNotOptimize(total);
    g_ptr_array_free(index, TRUE);
    g_string_chunk_free(chunk);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)(kWords + kLookups));
}

}  // namespace

BENCHMARK(BM_IntArrayAppendSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GArrayAppendSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DStringsAppendGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GStringChunkAppendGet)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
