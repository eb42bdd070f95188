// Dynamic strings and regions against their usual peers, each pair on the same
// input: (a) building 64 MiB from 1-80-byte NUL-terminated pieces,
// append_fast_d_string against g_string_append (both find each piece's
// length); (b) 1,000,000 "%s=%d\n" appends,
// append_printf_d_string against g_string_append_printf; (c) 10,000,000
// allocations of 8-128 bytes with a reset every 1,000,000, plmr_alloc against
// obstack_alloc with obstack_free to the base. Items are appends or allocations.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <obstack.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"

// Times three workloads, each once through the base library and once through GLib or obstack on
// equal input. The string builds share one set of random pieces made on first use, while each
// region run rebuilds the same size list from a fixed seed before its timed loop. Results go
// through DoNotOptimize so the work is not discarded, and item counts turn the timings into rates
// per append or allocation.
#define obstack_chunk_alloc malloc
// obstack_init is a macro that picks up these two names where it is expanded, so both must be
// defined before its use below.
#define obstack_chunk_free free

namespace {

constexpr uint64_t kBuildBytes = 64ull << 20;
constexpr uint64_t kPrintfAppends = 1'000'000;
constexpr uint64_t kRegionAllocs = 10'000'000;
// Also the length of the size list, so i % kResetEvery indexes it directly; 10,000,000 allocations
// make 10 resets per iteration.
constexpr uint64_t kResetEvery = 1'000'000;

// 4096 NUL-terminated pieces of 1 to 80 random letters (fixed seed).
struct pieces {
  std::vector<std::string> text;
  pieces() {
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> len(1, 80), letter('a', 'z');
    text.resize(4096);
    for (auto& t : text) {
      t.resize(len(rng));
      for (auto& c : t) c = (char)letter(rng);
    }
  }
};
const pieces& the_pieces() {
  static pieces p;
  return p;
}

std::vector<uint32_t> alloc_sizes() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> size(8, 128);
  std::vector<uint32_t> sizes(kResetEvery);
  for (auto& s : sizes) s = size(rng);
  return sizes;
}

void BM_Build64MiB_DString(benchmark::State& state) {
  const auto& p = the_pieces();
  uint64_t appends = 0;
  for (auto _ : state) {
    d_string* s = new_d_string(0);
    // The mask wraps the index (4095 + 1 gives 0) and works only while the piece count is 4096, a
    // power of two. Length is tested before each append, so the last piece may pass the 64 MiB
    // mark.
    for (size_t i = 0; s->len < kBuildBytes; i = (i + 1) & 4095, appends++) append_fast_d_string(s, p.text[i].c_str());
    benchmark::DoNotOptimize(s->buf);
    free_d_string(s);
  }
  // Counted in the loop because the number of appends depends on the random piece lengths.
  state.SetItemsProcessed((int64_t)appends);
}

void BM_Build64MiB_GString(benchmark::State& state) {
  const auto& p = the_pieces();
  uint64_t appends = 0;
  for (auto _ : state) {
    GString* s = g_string_new(nullptr);
    for (size_t i = 0; s->len < kBuildBytes; i = (i + 1) & 4095, appends++)
      g_string_append(s, p.text[i].c_str());
    benchmark::DoNotOptimize(s->str);
    // TRUE frees the character buffer along with the GString; FALSE would leak over 64 MiB per
    // iteration.
    g_string_free(s, TRUE);
  }
  state.SetItemsProcessed((int64_t)appends);
}

void BM_Printf_DString(benchmark::State& state) {
  for (auto _ : state) {
    d_string* s = new_d_string(0);
    for (uint64_t i = 0; i < kPrintfAppends; i++) append_printf_d_string(s, "%s=%d\n", "key", (int)i);
    benchmark::DoNotOptimize(s->buf);
    free_d_string(s);
  }
  state.SetItemsProcessed((int64_t)(state.iterations() * kPrintfAppends));
}

void BM_Printf_GString(benchmark::State& state) {
  for (auto _ : state) {
    GString* s = g_string_new(nullptr);
    for (uint64_t i = 0; i < kPrintfAppends; i++) g_string_append_printf(s, "%s=%d\n", "key", (int)i);
    benchmark::DoNotOptimize(s->str);
    g_string_free(s, TRUE);
  }
  state.SetItemsProcessed((int64_t)(state.iterations() * kPrintfAppends));
}

void BM_RegionAlloc_Plmr(benchmark::State& state) {
  std::vector<uint32_t> sizes = alloc_sizes();
  plmr* r = new_plmr(4096);
  for (auto _ : state) {
    for (uint64_t i = 0; i < kRegionAllocs; i++) {
      uint32_t k = (uint32_t)(i % kResetEvery);
      // True at i = 0 as well, so an iteration first drops what the previous one left in the
      // region.
      if (k == 0) reset_plmr(r);
      char* p = (char*)plmr_alloc(r, sizes[k]);
      p[0] = 1;
      benchmark::DoNotOptimize(p);
    }
  }
  free_plmr(r);
  state.SetItemsProcessed((int64_t)(state.iterations() * kRegionAllocs));
}

void BM_RegionAlloc_Obstack(benchmark::State& state) {
  std::vector<uint32_t> sizes = alloc_sizes();
  struct obstack ob;
  obstack_init(&ob);
  // Marks the bottom of the stack: obstack_free releases the given object and everything allocated
  // after it.
  char* base = (char*)obstack_alloc(&ob, 1);
  for (auto _ : state) {
    for (uint64_t i = 0; i < kRegionAllocs; i++) {
      uint32_t k = (uint32_t)(i % kResetEvery);
      if (k == 0) {
        // This frees the marker too, so a new one must be allocated before the next sized block.
        obstack_free(&ob, base);
        base = (char*)obstack_alloc(&ob, 1);
      }
      char* p = (char*)obstack_alloc(&ob, sizes[k]);
      p[0] = 1;
      benchmark::DoNotOptimize(p);
    }
  }
  obstack_free(&ob, nullptr);
  state.SetItemsProcessed((int64_t)(state.iterations() * kRegionAllocs));
}

}  // namespace

BENCHMARK(BM_Build64MiB_DString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build64MiB_GString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Printf_DString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Printf_GString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionAlloc_Plmr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionAlloc_Obstack)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
