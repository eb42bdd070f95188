// The pooled host allocator against glibc malloc on one replayed trace, and
// the cost of the allocation wrappers over the system allocator.
//
// Trace: sizes log-uniform from 1 byte to 64 KiB with 95% at most 4 KiB;
// a window of live blocks; each step allocates one block and frees the
// oldest (FIFO) or the newest (LIFO). 10 million allocations in all, split
// over the threads; one host task (and pool) per thread.
//
// Memory: peak_MiB is, for the pooled runs, the peak of the bytes the threads'
// host pools handed out, and for malloc the peak of the usable bytes of live
// blocks (both summed over the threads); rss_MiB is the growth of the
// process's peak resident size during the run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <math.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <random>
#include <vector>

#include "memory/mem/mem.h"
#include "memory/host/host_iface.h"
#include "api/rvqb.h"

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

// A pool counts the bytes it has handed out (and their peak) and frees them
// all when released. One pool per thread and run: a shared counter would make
// the pool itself the bottleneck. The blocks are 16-byte aligned, as malloc's.
struct pool_block {
  pool_block* prev;
  pool_block* next;
  uint64_t bytes;
  uint64_t pad;
};
struct bench_pool {
  host_pool base;
  pool_block head{&head, &head, 0, 0};  // the list of blocks handed out
  uint64_t bytes = 0;
  uint64_t peak = 0;
};
void* bp_alloc(host_pool* self, uint64_t n, uint32_t) {
  bench_pool* p = (bench_pool*)self;
  pool_block* b = (pool_block*)malloc(n + sizeof(pool_block));
  b->bytes = n;
  b->prev = &p->head;
  b->next = p->head.next;
  b->next->prev = b;
  p->head.next = b;
  p->bytes += n;
  if (p->bytes > p->peak) p->peak = p->bytes;
  return b + 1;
}
void bp_free(host_pool* self, void* block) {
  bench_pool* p = (bench_pool*)self;
  pool_block* b = (pool_block*)block - 1;
  b->prev->next = b->next;
  b->next->prev = b->prev;
  p->bytes -= b->bytes;
  free(b);
}
void bp_release(host_pool* self) {
  bench_pool* p = (bench_pool*)self;
  while (p->head.next != &p->head) {
    pool_block* b = p->head.next;
    p->head.next = b->next;
    free(b);
  }
  p->head.prev = &p->head;
  p->bytes = 0;
}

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

bench_pool* new_bench_pool() {
  bench_pool* p = new bench_pool();
  p->base.allocate = bp_alloc;
  p->base.free_block = bp_free;
  p->base.release = bp_release;
  return p;
}
host_pool* bs_create_pool(host_services*, void*, void*, const char*) { return &new_bench_pool()->base; }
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

// A fresh task pool and allocator state for this thread (the task keys are 1 and 2).
bench_pool* attach_this_thread() {
  bench_pool* pool = new_bench_pool();
  pool_alloc_state* st = (pool_alloc_state*)calloc(1, sizeof(pool_alloc_state));
  st->pool = &pool->base;
  t_task.values[1] = st;
  t_task.values[2] = nullptr;
  return pool;
}

void detach_this_thread(bench_pool* pool) {
  bp_release(&pool->base);
  free(t_task.values[1]);
  t_task.values[1] = nullptr;
  delete pool;
}

// ---- peak resident memory of the process during a run

// Waits until every thread of the run has arrived (the benchmark's threads
// start their loops together, but the set-up before it is their own).
struct spin_barrier {
  std::atomic<int> arrived{0}, round{0};
  void wait(int threads) {
    int r = round.load();
    if (arrived.fetch_add(1) + 1 == threads) {
      arrived = 0;
      round++;
    } else {
      while (round.load() == r) sched_yield();
    }
  }
};
spin_barrier g_barrier;

uint64_t status_kib(const char* field) {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  uint64_t v = 0;
  size_t n = strlen(field);
  while (fgets(line, sizeof line, f))
    if (strncmp(line, field, n) == 0) v = strtoull(line + n, nullptr, 10);
  fclose(f);
  return v;
}

// Returns memory the previous runs freed to the system and restarts the peak;
// the resident size at that point (KiB), or 0 when the peak cannot be reset.
uint64_t start_rss_peak() {
  malloc_trim(0);
  FILE* f = fopen("/proc/self/clear_refs", "w");
  if (!f) return 0;
  bool reset = fputs("5", f) >= 0;
  fclose(f);
  return reset ? status_kib("VmRSS:") : 0;
}

// Every thread calls these two around its replay; thread 0 measures.
struct rss_probe {
  uint64_t base = 0;
  void begin(benchmark::State& state) {
    g_barrier.wait(state.threads());
    if (state.thread_index() == 0) base = start_rss_peak();
    g_barrier.wait(state.threads());
  }
  void end(benchmark::State& state) {
    g_barrier.wait(state.threads());
    if (state.thread_index() == 0 && base) {
      uint64_t peak = status_kib("VmHWM:");
      state.counters["rss_MiB"] = (double)(peak > base ? peak - base : 0) / 1024.0;
    }
  }
};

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
  static std::atomic<bool> hooked{false};
  if (state.thread_index() == 0 && !g_table) {
    rvextent(&g_services);
    g_table = rvqb(nullptr, nullptr);
  }
  auto sizes = make_sizes(kTotalAllocations / state.threads(), 7 + state.thread_index());
  rss_probe rss;
  rss.begin(state);
  if (state.thread_index() == 0) {
    install_pool_hooks_rvqb();
    hooked = true;
  }
  while (!hooked) sched_yield();
  bench_pool* pool = attach_this_thread();
  for (auto _ : state) replay<kLifo>(sizes, alloc_mem, free_mem);
  // Bytes taken from the host at the peak, summed over the threads.
  state.counters["peak_MiB"] = (double)pool->peak / 1048576.0;
  rss.end(state);
  g_barrier.wait(state.threads());
  if (state.thread_index() == 0) {
    reset_hooks_mem();
    hooked = false;
  }
  detach_this_thread(pool);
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
  rss_probe rss;
  rss.begin(state);
  for (auto _ : state) replay<kLifo>(sizes, counting_malloc, counting_free);
  state.counters["peak_MiB"] = peak / 1048576.0;  // summed over the threads
  rss.end(state);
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
