// Sorted linked lists: insert_sorted_long_list on a region against GLib's
// g_slist_insert_sorted. 200,000 lists of 32 distinct values each (fixed
// pseudo-random samples of 0-1023), each list built by sorted insertion and
// then walked; the region is reset every 10,000 lists, the GLib lists are
// freed one by one.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdint.h>

#include <vector>

#include "containers/list/long_list.h"
#include "base/regions/plmr.h"

namespace {

constexpr uint32_t LISTS = 200000;
constexpr uint32_t PER_LIST = 32;
constexpr uint32_t RESET_EVERY = 10000;

// The samples of every list, drawn once with a fixed seed.
const std::vector<uint32_t>& samples() {
  static const std::vector<uint32_t> values = [] {
    std::vector<uint32_t> v;
    v.reserve((size_t)LISTS * PER_LIST);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (uint32_t l = 0; l < LISTS; l++) {
      uint64_t taken[1024 / 64] = {};
      for (uint32_t k = 0; k < PER_LIST;) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        uint32_t x = (uint32_t)(state >> 33) & 1023;
        if (taken[x / 64] & (1ull << (x % 64))) continue;
        taken[x / 64] |= 1ull << (x % 64);
        v.push_back(x);
        k++;
      }
    }
    return v;
  }();
  return values;
}

void BM_insert_sorted_long_list(benchmark::State& state) {
  const uint32_t* values = samples().data();
  plmr* region = new_plmr(1 << 16);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint32_t l = 0; l < LISTS; l++) {
      if (l % RESET_EVERY == 0) reset_plmr(region);
      long_list* head = nullptr;
      const uint32_t* v = values + (size_t)l * PER_LIST;
      for (uint32_t k = 0; k < PER_LIST; k++) insert_sorted_long_list(&head, v[k], 0, region);
      for (long_list* n = head; n; n = n->next) sum += n->value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)LISTS * PER_LIST);
  free_plmr(region);
}

gint compare_unsigned(gconstpointer a, gconstpointer b) {
  guint x = GPOINTER_TO_UINT(a), y = GPOINTER_TO_UINT(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

void BM_g_slist_insert_sorted(benchmark::State& state) {
  const uint32_t* values = samples().data();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint32_t l = 0; l < LISTS; l++) {
      GSList* head = nullptr;
      const uint32_t* v = values + (size_t)l * PER_LIST;
      for (uint32_t k = 0; k < PER_LIST; k++) head = g_slist_insert_sorted(head, GUINT_TO_POINTER(v[k]), compare_unsigned);
      for (GSList* n = head; n; n = n->next) sum += GPOINTER_TO_UINT(n->data);
      g_slist_free(head);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)LISTS * PER_LIST);
}

BENCHMARK(BM_insert_sorted_long_list)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_g_slist_insert_sorted)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
