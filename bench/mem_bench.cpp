// The pooled host allocator against glibc malloc on one replayed trace, and
// the cost of the allocation wrappers over the system allocator.
//
// Trace: sizes log-uniform from 1 byte to 64 KiB with 95% at most 4 KiB;
// a window of live blocks; each step allocates one block and frees the
// oldest (FIFO) or the newest (LIFO). 10 million allocations in all, split
// over the threads; one host task (and pool) per thread.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <math.h>
#include <stdlib.h>

#include <atomic>
#include <random>
#include <vector>

#include "qbmemd/mem/mem.h"
#include "qbstd/entry/host_iface.h"
#include "qbstd/entry/rvqb.h"

namespace {

constexpr uint64_t kTotalAllocations = 10'000'000;
constexpr size_t kWindow = 1024;

std::vector<uint32_t> make_sizes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<uint32_t> sizes(n);
  for (auto& s : sizes) {
    double r = u(rng);
    if (u(rng) < 0.95)
      s = (uint32_t)exp(r * log(4096.0));  // 1 .. 4096
    else
      s = (uint32_t)exp(log(4097.0) + r * (log(65536.0) - log(4097.0)));
  }
  return sizes;
}

// ---- a lean host: per-thread task values in a plain array, pools over malloc

// Per-thread byte counts: a shared counter would make the pool itself the bottleneck.
thread_local uint64_t t_pool_bytes = 0;
thread_local uint64_t t_pool_peak = 0;

struct bench_pool {
  host_pool base;
};
void* bp_alloc(host_pool*, uint64_t n, uint32_t) {
  t_pool_bytes += n;
  if (t_pool_bytes > t_pool_peak) t_pool_peak = t_pool_bytes;
  uint64_t* b = (uint64_t*)malloc(n + 16);
  b[0] = n;
  return b + 2;
}
void bp_free(host_pool*, void* p) {
  uint64_t* b = (uint64_t*)p - 2;
  t_pool_bytes -= b[0];
  free(b);
}
void bp_release(host_pool*) {}

struct bench_task {
  host_task base;
  void* values[4];
};
int64_t bt_get(host_task* t, uint64_t key, void** out) {
  *out = ((bench_task*)t)->values[key];
  return 0;
}
thread_local bench_task t_task = [] {
  bench_task t{};
  t.base.get_task_value = bt_get;
  return t;
}();

host_pool* bs_create_pool(host_services*, void*, void*, const char*) {
  bench_pool* p = (bench_pool*)calloc(1, sizeof(bench_pool));
  p->base.allocate = bp_alloc;
  p->base.free_block = bp_free;
  p->base.release = bp_release;
  return &p->base;
}
host_task* bs_current(host_services*) { return &t_task.base; }
uint64_t g_next_key = 1;
int64_t bs_create_key(host_services*, uint64_t* k, uint64_t, uint64_t) {
  *k = g_next_key++;
  return 0;
}
void bs_release_key(host_services*, uint64_t) {}

host_services g_services = [] {
  host_services s{};
  s.create_pool = bs_create_pool;
  s.current_task = bs_current;
  s.create_task_key = bs_create_key;
  s.release_task_key = bs_release_key;
  return s;
}();

void** g_table = nullptr;

void attach_this_thread() {
  if (t_task.values[1]) return;
  pool_alloc_state* st = (pool_alloc_state*)calloc(1, sizeof(pool_alloc_state));
  st->pool = bs_create_pool(&g_services, nullptr, nullptr, "task pool");
  t_task.values[1] = st;
  t_task.values[2] = nullptr;
}

// ---- the replay

template <bool kLifo, typename Alloc, typename Free>
void replay(const std::vector<uint32_t>& sizes, Alloc alloc, Free release) {
  std::vector<void*> live;
  live.reserve(kWindow + 1);
  size_t head = 0;  // FIFO: index of the oldest block
  std::vector<void*> ring(kWindow, nullptr);
  for (size_t i = 0; i < sizes.size(); i++) {
    void* p = alloc(sizes[i]);
    benchmark::DoNotOptimize(p);
    if (kLifo) {
      live.push_back(p);
      if (live.size() > kWindow) {
        release(live.back());
        live.pop_back();
      }
    } else {
      if (ring[head]) release(ring[head]);
      ring[head] = p;
      head = (head + 1) % kWindow;
    }
  }
  for (void* p : live) release(p);
  for (void* p : ring)
    if (p) release(p);
}

template <bool kLifo>
void BM_Pooled(benchmark::State& state) {
  if (state.thread_index() == 0 && !g_table) {
    rvextent(&g_services);
    g_table = rvqb(nullptr, nullptr);
  }
  static std::atomic<int> ready{0};
  attach_this_thread();
  auto sizes = make_sizes(kTotalAllocations / state.threads(), 7 + state.thread_index());
  if (state.thread_index() == 0) {
    install_pool_hooks_rvqb();
  }
  (void)ready;
  t_pool_peak = t_pool_bytes;
  for (auto _ : state) replay<kLifo>(sizes, alloc_mem, free_mem);
  state.counters["peak_MiB"] = t_pool_peak / 1048576.0;  // summed over the threads
  if (state.thread_index() == 0) reset_hooks_mem();
  state.SetItemsProcessed(state.iterations() * sizes.size() * 2);
}

template <bool kLifo>
void BM_Malloc(benchmark::State& state) {
  auto sizes = make_sizes(kTotalAllocations / state.threads(), 7 + state.thread_index());
  // Peak of the usable bytes malloc holds for live blocks (its own overhead excluded).
  uint64_t live = 0, peak = 0;
  auto counting_malloc = [&](size_t n) {
    void* p = malloc(n);
    live += malloc_usable_size(p);
    if (live > peak) peak = live;
    return p;
  };
  auto counting_free = [&](void* p) {
    live -= malloc_usable_size(p);
    free(p);
  };
  for (auto _ : state) replay<kLifo>(sizes, counting_malloc, counting_free);
  state.counters["peak_MiB"] = peak / 1048576.0;  // summed over the threads
  state.SetItemsProcessed(state.iterations() * sizes.size() * 2);
}

// ---- wrapper cost without hooks

void BM_WrapperNoHooks(benchmark::State& state) {
  auto sizes = make_sizes(1'000'000, 3);
  for (auto _ : state) replay<false>(sizes, alloc_mem, free_mem);
  state.SetItemsProcessed(state.iterations() * sizes.size() * 2);
}
void BM_MallocDirect(benchmark::State& state) {
  auto sizes = make_sizes(1'000'000, 3);
  for (auto _ : state) replay<false>(sizes, malloc, free);
  state.SetItemsProcessed(state.iterations() * sizes.size() * 2);
}

}  // namespace

BENCHMARK(BM_Pooled<false>)->Name("pooled/fifo")->Threads(1)->Threads(8)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Malloc<false>)->Name("malloc/fifo")->Threads(1)->Threads(8)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Pooled<true>)->Name("pooled/lifo")->Threads(1)->Threads(8)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Malloc<true>)->Name("malloc/lifo")->Threads(1)->Threads(8)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WrapperNoHooks)->Name("alloc_mem+free_mem");
BENCHMARK(BM_MallocDirect)->Name("malloc+free");
BENCHMARK_MAIN();
