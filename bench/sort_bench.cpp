// The engine's in-place record sort (add_items_sorted_list with a list kept
// between sorts) against glibc qsort: 1,000,000 records of 12 bytes keyed by a
// random u32, one compare for both. Reported per record.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include "containers/sort/sorted_list.h"

namespace {

// Sorts the same million seeded records with the engine's sorted list and with qsort, using one
// comparator. input() makes the records once, and each benchmark copies them into its own work
// array before every sort.
struct record {
  uint32_t key;
  uint32_t a, b;
};
// Padding would change the bytes moved per record and so the figures.
static_assert(sizeof(record) == 12);

constexpr uint32_t N = 1000000;

int compare_records(const void* x, const void* y) {
  // Comparing instead of subtracting keeps the sign right for distant keys: 1 against
  // 3,000,000,000 gives 0 - 1 = -1.
  uint32_t a = ((const record*)x)->key, b = ((const record*)y)->key;
  return (a > b) - (a < b);
}

const std::vector<record>& input() {
  static std::vector<record> v = [] {
    std::mt19937 rng(12345);
    std::vector<record> r(N);
    for (uint32_t i = 0; i < N; i++) r[i] = {(uint32_t)rng(), i, ~i};
    return r;
  }();
  return v;
}

void BM_sorted_list_reused(benchmark::State& state) {
  std::vector<record> work(N);
  // Made outside the loop, so its creation is not timed.
  sorted_list* list = new_sorted_list(N, compare_records);
  for (auto _ : state) {
    state.PauseTiming();
    // The sort works in place, so without a fresh copy later iterations would sort sorted data.
    memcpy(work.data(), input().data(), N * sizeof(record));
    state.ResumeTiming();
    add_items_sorted_list(work.data(), N, sizeof(record), compare_records, list);
    benchmark::DoNotOptimize(work.data());
  }
  release_sorted_list(list, 0);
  // Rate and invert together give time divided by records: 0.05 s per million prints as 50n, in
  // seconds.
  state.counters["ns_per_record"] =
      benchmark::Counter((double)N * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_glibc_qsort(benchmark::State& state) {
  std::vector<record> work(N);
  for (auto _ : state) {
    state.PauseTiming();
    memcpy(work.data(), input().data(), N * sizeof(record));
    state.ResumeTiming();
    qsort(work.data(), N, sizeof(record), compare_records);
    benchmark::DoNotOptimize(work.data());
  }
  state.counters["ns_per_record"] =
      benchmark::Counter((double)N * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_sorted_list_reused)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_glibc_qsort)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
