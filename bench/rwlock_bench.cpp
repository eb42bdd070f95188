// rw_lock against glibc's pthread_rwlock_t set to prefer writers (the policy
// rw_lock follows): 8 threads, each 1,000,000 lock/unlock pairs, 90% of them
// reads, around one 64-byte block of counters. Time is the wall time of one
// run of 8,000,000 operations; items_per_second is per thread (x 8 for all).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <stdint.h>

#include "threads/sync/rw_lock.h"

namespace {

constexpr int OPS_PER_THREAD = 1000000;

struct alignas(64) counter_block {
  uint64_t v[8];
};
counter_block block;

rw_lock* engine_lock = new_rw_lock();

pthread_rwlock_t* make_glibc_lock() {
  static pthread_rwlock_t lock;
  pthread_rwlockattr_t attr;
  pthread_rwlockattr_init(&attr);
  pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
  pthread_rwlock_init(&lock, &attr);
  pthread_rwlockattr_destroy(&attr);
  return &lock;
}
pthread_rwlock_t* glibc_lock = make_glibc_lock();

// One in ten operations writes; the choice comes from a per-thread xorshift.
inline bool is_write(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x % 10 == 0;
}

inline void read_block() {
  uint64_t s = 0;
  for (uint64_t v : block.v) s += v;
  benchmark::DoNotOptimize(s);
}

inline void write_block() {
  for (uint64_t& v : block.v) v++;
}

void BM_rw_lock(benchmark::State& state) {
  uint32_t x = 2463534242u + (uint32_t)state.thread_index();
  for (auto _ : state) {
    for (int i = 0; i < OPS_PER_THREAD; i++) {
      if (is_write(x)) {
        write_lock_rw_lock(engine_lock);
        write_block();
        write_unlock_rw_lock(engine_lock);
      } else {
        read_lock_rw_lock(engine_lock);
        read_block();
        read_unlock_rw_lock(engine_lock);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * OPS_PER_THREAD);
}

void BM_glibc_rwlock_prefer_writer(benchmark::State& state) {
  uint32_t x = 2463534242u + (uint32_t)state.thread_index();
  for (auto _ : state) {
    for (int i = 0; i < OPS_PER_THREAD; i++) {
      if (is_write(x)) {
        pthread_rwlock_wrlock(glibc_lock);
        write_block();
        pthread_rwlock_unlock(glibc_lock);
      } else {
        pthread_rwlock_rdlock(glibc_lock);
        read_block();
        pthread_rwlock_unlock(glibc_lock);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * OPS_PER_THREAD);
}

}  // namespace

BENCHMARK(BM_rw_lock)->Threads(8)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_glibc_rwlock_prefer_writer)->Threads(8)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
