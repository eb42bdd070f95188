// The shared accessor bodies as a host calls them, through a function pointer
// from the entry table, against the same read or write done through a plain
// function that checks nothing: 100,000,000 calls over 1,024 records each.
// The bodies refuse a null record; what that check costs on a record that is
// there is the ratio.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "base/shared/shared_bodies.h"

namespace {

constexpr uint32_t kRecords = 1024;
constexpr uint64_t kCalls = 100'000'000;

struct record {
  uint32_t ref_count, owner, count, pad;
  void* members[6];
};

std::vector<record>& records() {
  static std::vector<record> r = [] {
    std::vector<record> v(kRecords);
    for (uint32_t i = 0; i < kRecords; i++) {
      memset(&v[i], 0, sizeof v[i]);
      v[i].count = i;
    }
    return v;
  }();
  return r;
}

// The reads without a check, called the same way (not inlined into the loop).
__attribute__((noinline)) uint32_t unchecked_count(void* r) {
  uint32_t v;
  memcpy(&v, (char*)r + 8, sizeof v);
  return v;
}
__attribute__((noinline)) void unchecked_set(void* r, int32_t value) { memcpy((char*)r + 4, &value, sizeof value); }

template <typename F>
F through_pointer(F f) {
  // A volatile pointer, as a slot read from the entry table: the call stays indirect.
  F volatile p = f;
  return p;
}

void count_loop(benchmark::State& state, uint32_t (*get)(void*)) {
  std::vector<record>& r = records();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint64_t i = 0; i < kCalls; i++) sum += get(&r[i & (kRecords - 1)]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed((int64_t)(state.iterations() * kCalls));
}

void set_loop(benchmark::State& state, void (*set)(void*, int32_t)) {
  std::vector<record>& r = records();
  for (auto _ : state) {
    for (uint64_t i = 0; i < kCalls; i++) set(&r[i & (kRecords - 1)], (int32_t)i);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed((int64_t)(state.iterations() * kCalls));
}

void BM_GetCount_Shared(benchmark::State& state) { count_loop(state, through_pointer(&get_count_list)); }
void BM_GetCount_Unchecked(benchmark::State& state) { count_loop(state, through_pointer(&unchecked_count)); }
void BM_SetInt_Shared(benchmark::State& state) { set_loop(state, through_pointer(&set_second_int_member)); }
void BM_SetInt_Unchecked(benchmark::State& state) { set_loop(state, through_pointer(&unchecked_set)); }

}  // namespace

BENCHMARK(BM_GetCount_Shared)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetCount_Unchecked)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetInt_Shared)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetInt_Unchecked)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
