#include "memory/mem/mem.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "minimal_host.h"
#include "api/rvqb.h"
#include "test_support.h"

namespace {

// ---------------------------------------------------------------------------
// Wrappers without the pooled hooks.

struct MemWrappers : ::testing::Test {
  capture_errors reports;
  void SetUp() override { set_error_handler_mem(capture_errors::handler); }
  void TearDown() override {
    reset_hooks_mem();
    set_error_handler_mem(abort_on_error_mem);
  }
};

TEST_F(MemWrappers, FailedAllocationsReportTheirSizeWithCodeTwo) {
  counting_hooks_scope failing(true);
  EXPECT_EQ(alloc_mem(1000), nullptr);
  EXPECT_EQ(alloc_zeroed_mem(12), nullptr);
  EXPECT_EQ(realloc_mem(nullptr, 77), nullptr);
  EXPECT_EQ(strdup_mem("abc"), nullptr);
  // A zero-byte request that gives null is not a failure.
  EXPECT_EQ(alloc_mem(0), nullptr);
  EXPECT_EQ(realloc_mem(nullptr, 0), nullptr);
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0], std::make_pair(2u, std::string("Unable to allocate 1000 bytes")));
  EXPECT_EQ(reports[1], std::make_pair(2u, std::string("Unable to allocate 12 bytes")));
  EXPECT_EQ(reports[2], std::make_pair(2u, std::string("Unable to reallocate 77 bytes")));
  EXPECT_EQ(reports[3], std::make_pair(2u, std::string("Unable to allocate 4 bytes")));
}

TEST_F(MemWrappers, SystemAllocatorPathsKeepContents) {
  char* p = (char*)alloc_zeroed_mem(64);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; i++) ASSERT_EQ(p[i], 0);
  memcpy(p, "hello", 6);
  p = (char*)realloc_mem(p, 4096);
  EXPECT_STREQ(p, "hello");
  char* d = strdup_mem(p);
  EXPECT_STREQ(d, "hello");
  EXPECT_NE(d, p);
  free_mem(d);
  free_mem(p);
  free_mem(nullptr);
  // The system allocator refusing a huge request reports like a hook would.
  EXPECT_EQ(alloc_mem(UINT64_C(1) << 62), nullptr);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].second, "Unable to allocate 4611686018427387904 bytes");
  EXPECT_TRUE(reports.size() == 1);
}

// Each hook of the three goes in on its own: a null one leaves that call to
// the system allocator (the blocks of these hooks are malloc's, so mixing is
// sound here), and reset_hooks_mem puts the system allocator back for all.
TEST_F(MemWrappers, HooksGoInAndOutOneByOne) {
  struct {
    alloc_hook_fn a;
    free_hook_fn f;
    uint64_t allocs, frees;
  } cases[] = {
      {counting_hooks::alloc, nullptr, 1, 0},
      {nullptr, counting_hooks::release, 0, 1},
      {counting_hooks::alloc, counting_hooks::release, 1, 1},
      {nullptr, nullptr, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "allocs " << c.allocs << ", frees " << c.frees);
    counting_hooks::reset();
    set_hooks_mem(c.a, nullptr, c.f);
    char* p = (char*)alloc_mem(40);
    ASSERT_NE(p, nullptr);
    memset(p, 'x', 40);
    free_mem(p);
    free_mem(nullptr);  // never reaches a hook
    EXPECT_EQ(counting_hooks::allocs, c.allocs);
    EXPECT_EQ(counting_hooks::frees, c.frees);
    reset_hooks_mem();
    p = (char*)alloc_mem(40);
    ASSERT_NE(p, nullptr);
    free_mem(p);
    EXPECT_EQ(counting_hooks::allocs, c.allocs);
    EXPECT_EQ(counting_hooks::frees, c.frees);
  }
  EXPECT_TRUE(reports.empty());
}

uint64_t resident_kib() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  uint64_t kib = 0;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmRSS:", 6) == 0) kib = strtoull(line + 6, nullptr, 10);
  fclose(f);
  return kib;
}

// Zeroed blocks are zero whichever allocator gives them; without hooks a
// large one is fresh pages that take no memory until written, so that an
// array grown to twice what it holds is resident only for what it holds.
TEST_F(MemWrappers, ZeroedBlocksAreZeroAndStayOutOfMemoryUntilWritten) {
  const uint64_t size = UINT64_C(64) << 20;
  uint64_t before = resident_kib();
  unsigned char* big = (unsigned char*)alloc_zeroed_mem(size);
  ASSERT_NE(big, nullptr);
  // Resident size first: some kernels give a read of a fresh page a page of
  // its own instead of the shared zero page, so reading the block below may
  // make it resident; what matters is that nothing wrote it.
  if (before) {
    EXPECT_LT(resident_kib() - before, UINT64_C(32) << 10);  // KiB
  }
  unsigned char any = 0;
  for (uint64_t i = 0; i < size; i += 4096) any |= big[i] | big[i + 4095];
  EXPECT_EQ(any, 0);
  big[size / 2] = 1;
  free_mem(big);
  {
    // Through a hook: a block that held bytes comes back zeroed, from the hook.
    counting_hooks_scope hooks;
    unsigned char* dirty = (unsigned char*)alloc_mem(512);
    ASSERT_NE(dirty, nullptr);
    memset(dirty, 0xAB, 512);
    free_mem(dirty);
    unsigned char* clean = (unsigned char*)alloc_zeroed_mem(512);
    ASSERT_NE(clean, nullptr);
    EXPECT_EQ(std::count(clean, clean + 512, 0), 512);
    EXPECT_EQ(counting_hooks::allocs, 2u);
    free_mem(clean);
  }
  EXPECT_TRUE(reports.empty());
}

TEST(MemWrappersDeathTest, DefaultHandlerPrintsAndAborts) {
  EXPECT_DEATH(
      {
        counting_hooks_scope failing(true);
        alloc_mem(1000);
      },
      "Caught mem exception, code 2:\nUnable to allocate 1000 bytes");
}

TEST(MemRoundUp, RoundsToTheNextMultiple) {
  struct {
    uint32_t a, b, want;
  } cases[] = {{0, 8, 0}, {1, 8, 8}, {8, 8, 8}, {9, 8, 16}, {4095, 4096, 4096}, {7, 1, 7}};
  for (auto& c : cases) EXPECT_EQ(round_up_mem(c.a, c.b), c.want) << c.a << " " << c.b;
}

// ---------------------------------------------------------------------------
// Pooled allocator, reached through the entry table as a host drives it.

struct PooledAllocator : ::testing::Test {
  mh_services* services = nullptr;
  void** table = nullptr;
  mh_pool* pool = nullptr;
  pool_alloc_state* state = nullptr;
  jmp_buf recovery;

  void SetUp() override {
    services = mh_new_services();
    rvextent(&services->base);
    table = rvqb(nullptr, nullptr);
    ASSERT_NE(table, nullptr);
    pool = mh_create_pool(services, "task pool");
    state = mh_new_alloc_state(pool);
    mh_set_task_value(mh_slot<uint64_t (*)()>(table, 3315)(), state);
    mh_set_task_value(mh_slot<uint64_t (*)()>(table, 3316)(), &recovery);
    mh_slot<int64_t (*)()>(table, 3317)();
  }
  void TearDown() override {
    EXPECT_EQ(mh_slot<int32_t (*)()>(table, 830)(), 0);
    mh_slot<int64_t (*)(void**)>(table, 6)(table);
    mh_free_alloc_state(state);
    mh_free_services(services);
  }
  void* alloc(uint64_t n) { return mh_slot<void* (*)(uint64_t)>(table, 835)(n); }
  void release(void* p) { mh_slot<void (*)(void*)>(table, 834)(p); }
  void* resize(void* p, uint64_t n) { return mh_slot<void* (*)(void*, uint64_t)>(table, 832)(p, n); }
};

TEST_F(PooledAllocator, ChunksHandOutBlocksFromTheLastToTheFirst) {
  char* first = (char*)alloc(1);
  ASSERT_EQ(pool->alloc_calls, 1u);
  EXPECT_EQ(pool->sizes[0], 64u * 24 + 16);
  char* chunk = (char*)pool->live[0];
  EXPECT_EQ(first, chunk + 16 + 63 * 24 + 16);
  EXPECT_EQ(*(uint64_t*)(first - 16), 24u);                  // header: block size
  EXPECT_EQ(*(pool_alloc_state**)(first - 8), state);        // header: the state
  EXPECT_EQ((char*)alloc(8), first - 24);                    // same class (24 bytes)
  for (int i = 2; i < 64; i++) alloc(3);
  EXPECT_EQ(pool->alloc_calls, 1u);  // 64 blocks from one chunk
  alloc(5);
  EXPECT_EQ(pool->alloc_calls, 2u);  // the 65th takes a new chunk
  // The first chunk now points to the second.
  EXPECT_EQ(*(void**)chunk, pool->live[1]);
}

TEST_F(PooledAllocator, FreedBlocksComeBackFirstInFirstOut) {
  void* a = alloc(100);
  void* b = alloc(100);
  void* c = alloc(100);
  release(b);
  release(a);
  EXPECT_EQ(alloc(97), b);
  EXPECT_EQ(alloc(104), a);
  EXPECT_NE(alloc(100), c);
  release(nullptr);
}

// A class whose free list was emptied by an allocation starts a new list with the
// next freed block: nothing is chained behind the block just handed out.
TEST_F(PooledAllocator, AnEmptiedFreeListStartsAgain) {
  char* a = (char*)alloc(40);
  char* c = (char*)alloc(40);
  release(a);
  char* again = (char*)alloc(40);
  ASSERT_EQ(again, a);
  memset(again, 'x', 40);
  release(c);
  EXPECT_EQ(alloc(40), c);  // the freed block, not a fresh one from the chunk
  char* moved = (char*)resize(again, 80);
  for (int i = 0; i < 40; i++) ASSERT_EQ(moved[i], 'x') << i;  // untouched by the free list
}

// Blocks up to 4,096 bytes (header included) are carved from 64-block chunks;
// larger ones come from the pool one by one and go back to it when freed, so a
// task that touches every size takes megabytes from its host, not gigabytes.
TEST_F(PooledAllocator, LargeBlocksComeFromThePoolOneByOne) {
  alloc(4080);  // 4,096 with its header: the largest class carved from a chunk
  EXPECT_EQ(pool->sizes.back(), 64u * 4096 + 16);
  for (uint64_t n : {4081ull, 40944ull, 40945ull}) {
    uint64_t calls = pool->alloc_calls;
    void* big = alloc(n);
    EXPECT_EQ(pool->alloc_calls, calls + 1) << n;
    EXPECT_EQ(pool->sizes.back(), ((n + 7) & ~7ull) + 16) << n;
    uint64_t frees = pool->free_calls;
    release(big);
    EXPECT_EQ(pool->free_calls, frees + 1) << n;  // given back to the pool at once
  }
}

TEST_F(PooledAllocator, ResizeAlwaysMovesAndKeepsTheSmallerSize) {
  char* p = (char*)alloc(40);
  for (int i = 0; i < 40; i++) p[i] = (char)i;
  char* q = (char*)resize(p, 20);
  EXPECT_NE(q, p);
  for (int i = 0; i < 20; i++) ASSERT_EQ(q[i], (char)i);
  char* r = (char*)resize(q, 50000);
  EXPECT_NE(r, q);
  for (int i = 0; i < 20; i++) ASSERT_EQ(r[i], (char)i);  // old usable size is 24
  char* s = (char*)resize(r, 16);
  for (int i = 0; i < 16; i++) ASSERT_EQ(s[i], (char)i);
  char* t = (char*)resize(nullptr, 10);
  EXPECT_NE(t, nullptr);
}

TEST_F(PooledAllocator, ExhaustedPoolJumpsToTheRecoveryPoint) {
  pool->fail_after = 0;
  volatile int reached_after_alloc = 0;
  int status = setjmp(recovery);
  if (status == 0) {
    alloc(10);
    reached_after_alloc = 1;
  }
  EXPECT_EQ((uint32_t)status, POOL_EXHAUSTED_STATUS);
  EXPECT_EQ(reached_after_alloc, 0);
}

TEST_F(PooledAllocator, BlocksFreedOnAnotherStateReturnToTheirOwn) {
  void* a = alloc(30);
  mh_pool* other_pool = mh_create_pool(services, "other task");
  pool_alloc_state* other = mh_new_alloc_state(other_pool);
  mh_set_task_value(mh_slot<uint64_t (*)()>(table, 3315)(), other);
  release(a);                         // goes back to the state in its header
  EXPECT_EQ(other->classes[6].free_head, nullptr);
  mh_set_task_value(mh_slot<uint64_t (*)()>(table, 3315)(), state);
  EXPECT_EQ(alloc(30), a);
  mh_free_alloc_state(other);
}

// Tasks on several threads allocate at once, each from its own state and pool
// (the allocator takes no lock): every block comes from its own task's chunks
// or pool, carries its task's state and keeps what its task wrote in it; each
// block that a pool served alone goes back to that pool once; a pool that runs
// dry sends only its own task to its own recovery point.
struct pooled_task {
  void** table;
  mh_pool* pool;
  pool_alloc_state* state;
  int id;
  int64_t fail_after;  // allocations the pool serves before it fails; -1 never
  // Filled by the thread.
  int status;
  uint64_t steps;
  uint64_t served_alone;  // allocations and resizes above the largest chunked class
  uint64_t bad_contents;
  uint64_t foreign_blocks;
};

uint64_t block_size(uint64_t n) { return ((n + 7) & ~7ull) + 16; }

// Whether the block p of n bytes lies in a chunk of its class in the task's
// own state, or (above the chunked classes) is a block of the task's own pool.
bool owned_by(const pooled_task* t, const unsigned char* p, uint64_t n) {
  const unsigned char* start = p - 16;
  uint64_t size = block_size(n);
  if (size > POOL_CHUNKED_CLASS_BYTES)
    return std::find(t->pool->live.begin(), t->pool->live.end(), (void*)start) != t->pool->live.end();
  for (const unsigned char* c = (const unsigned char*)t->state->classes[size / 8].first_chunk; c;
       c = *(const unsigned char* const*)c)
    if (start >= c + 16 && start < c + 16 + 64 * size) return true;
  return false;
}

constexpr uint64_t kChurnSteps = 10000;

void* churn_as_task(void* arg) {
  pooled_task* t = (pooled_task*)arg;
  jmp_buf recovery;
  mh_set_task_value(mh_slot<uint64_t (*)()>(t->table, 3315)(), t->state);
  mh_set_task_value(mh_slot<uint64_t (*)()>(t->table, 3316)(), &recovery);
  auto alloc = mh_slot<void* (*)(uint64_t)>(t->table, 835);
  auto release = mh_slot<void (*)(void*)>(t->table, 834);
  auto resize = mh_slot<void* (*)(void*, uint64_t)>(t->table, 832);
  struct held {
    unsigned char* p;
    uint64_t n;
  };
  held window[64] = {};
  auto pattern = [t](uint64_t n) { return (unsigned char)(t->id * 16 + n); };
  auto check = [t](const held& h, unsigned char want) {
    for (uint64_t k = 0; k < h.n; k++)
      if (h.p[k] != want) {
        t->bad_contents++;
        break;
      }
    if (*(pool_alloc_state**)(h.p - 8) != t->state || !owned_by(t, h.p, h.n)) t->foreign_blocks++;
  };
  t->pool->fail_after = t->fail_after;
  t->status = setjmp(recovery);
  if (t->status != 0) return nullptr;  // the pool ran dry: its blocks go with the pool
  uint32_t seed = 12345u + (uint32_t)t->id;
  for (uint64_t i = 0; i < kChurnSteps; i++) {
    seed = seed * 1103515245u + 12345u;
    // Mostly chunked classes; one request in 16 above them.
    uint64_t n = (seed >> 8) % 16 == 0 ? 4081 + (seed >> 12) % 12000 : 1 + (seed >> 12) % 4000;
    held& h = window[i % 64];
    if (h.p) {
      check(h, pattern(h.n));
      if (i % 7 == 0) {
        // A resize to about half keeps the first half of the old contents.
        unsigned char old = pattern(h.n);
        h.n = h.n / 2 + 1;
        if (block_size(h.n) > POOL_CHUNKED_CLASS_BYTES) t->served_alone++;
        h.p = (unsigned char*)resize(h.p, h.n);
        check(h, old);
      }
      release(h.p);
    }
    if (block_size(n) > POOL_CHUNKED_CLASS_BYTES) t->served_alone++;
    h.p = (unsigned char*)alloc(n);
    h.n = n;
    memset(h.p, pattern(n), n);
    t->steps = i + 1;
  }
  for (held& h : window) {
    check(h, pattern(h.n));
    release(h.p);
  }
  return nullptr;
}

TEST_F(PooledAllocator, TasksOnSeveralThreadsKeepToTheirOwnStates) {
  constexpr int kTasks = 4;
  pooled_task tasks[kTasks];
  for (int i = 0; i < kTasks; i++) {
    mh_pool* p = mh_create_pool(services, "thread task");
    // The last task's pool runs dry after 300 allocations.
    tasks[i] = {table, p, mh_new_alloc_state(p), i, i == kTasks - 1 ? 300 : -1, -1, 0, 0, 0, 0};
  }
  pthread_t threads[kTasks];
  for (int i = 0; i < kTasks; i++) ASSERT_EQ(pthread_create(&threads[i], nullptr, churn_as_task, &tasks[i]), 0);
  for (pthread_t& th : threads) pthread_join(th, nullptr);
  for (pooled_task& t : tasks) {
    SCOPED_TRACE(t.id);
    EXPECT_EQ(t.bad_contents, 0u);
    EXPECT_EQ(t.foreign_blocks, 0u);
    if (t.fail_after >= 0) {
      EXPECT_EQ((uint32_t)t.status, POOL_EXHAUSTED_STATUS);
      EXPECT_LT(t.steps, kChurnSteps);
      EXPECT_EQ(t.pool->alloc_calls, (uint64_t)t.fail_after);
    } else {
      EXPECT_EQ(t.status, 0);
      EXPECT_EQ(t.steps, kChurnSteps);
      EXPECT_GT(t.served_alone, 0u);
      EXPECT_EQ(t.pool->free_calls, t.served_alone);
      EXPECT_EQ(t.pool->live.size(), t.pool->alloc_calls - t.served_alone);  // the chunks
    }
    mh_free_alloc_state(t.state);
  }
}

// ---------------------------------------------------------------------------
// File mapping.

struct TempFile {
  std::string path;
  int fd = -1;
  explicit TempFile(const std::string& content) {
    char name[] = "/tmp/rvqb_mmap_XXXXXX";
    fd = mkstemp(name);
    path = name;
    EXPECT_EQ(write(fd, content.data(), content.size()), (ssize_t)content.size());
  }
  ~TempFile() {
    close(fd);
    unlink(path.c_str());
  }
};

TEST(MmapMem, ReadOnlyReadWriteAndPrivateViews) {
  TempFile f("0123456789");
  char* ro = (char*)mmap_mem(nullptr, 10, MEM_PROT_READ, 0, f.fd, 0);
  ASSERT_NE(ro, (char*)-1);
  EXPECT_EQ(std::string(ro, 10), "0123456789");
  EXPECT_EQ(munmap_mem(ro, 10), 0);

  char* rw = (char*)mmap_mem(nullptr, 10, MEM_PROT_READ | MEM_PROT_WRITE, 0, f.fd, 0);
  ASSERT_NE(rw, (char*)-1);
  rw[0] = 'X';
  EXPECT_EQ(munmap_mem(rw, 10), 0);
  char buf[10];
  ASSERT_EQ(pread(f.fd, buf, 10, 0), 10);
  EXPECT_EQ(buf[0], 'X');  // written through to the file

  char* cow = (char*)mmap_mem(nullptr, 10, 0, 0, f.fd, 0);
  ASSERT_NE(cow, (char*)-1);
  cow[1] = 'Y';
  ASSERT_EQ(pread(f.fd, buf, 10, 0), 10);
  EXPECT_EQ(buf[1], '1');  // a private copy
  EXPECT_EQ(munmap_mem(cow, 10), 0);
}

TEST(MmapMem, FixedAddressRules) {
  TempFile f(std::string(8192, 'a'));
  errno = 0;
  EXPECT_EQ(mmap_mem(nullptr, 10, MEM_PROT_READ, MEM_MAP_FIXED, f.fd, 0), (void*)-1);
  EXPECT_EQ(errno, 22);

  // A free address is honoured; an occupied one fails rather than replacing it.
  char* probe = (char*)mmap(nullptr, 3 * 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(probe, MAP_FAILED);
  munmap(probe + 4096, 4096);
  void* want = probe + 4096;
  void* got = mmap_mem(want, 4096, MEM_PROT_READ, MEM_MAP_FIXED, f.fd, 4096);
  EXPECT_EQ(got, want);
  errno = 0;
  EXPECT_EQ(mmap_mem(probe, 4096, MEM_PROT_READ, MEM_MAP_FIXED, f.fd, 0), (void*)-1);
  EXPECT_EQ(errno, 22);
  // Without the flag an occupied address is only a hint.
  void* hinted = mmap_mem(probe, 4096, MEM_PROT_READ, 0, f.fd, 0);
  EXPECT_NE(hinted, (void*)-1);
  EXPECT_NE(hinted, (void*)probe);
  munmap_mem(hinted, 4096);
  munmap(probe, 3 * 4096);

  errno = 0;
  EXPECT_EQ(mmap_mem(nullptr, 10, MEM_PROT_READ, 0, -1, 0), (void*)-1);
  EXPECT_EQ(errno, 22);
  EXPECT_EQ(munmap_mem(nullptr, 10), -1);
}

}  // namespace
