// Memory-layer hooks that count the calls made through them and note the
// largest request; fail_allocs makes them return null, succeed_first (when not
// negative) lets only that many requests succeed. live counts the blocks handed
// out and not yet freed. install() puts them in through the entry table,
// counting_hooks_scope directly for one scope.
#pragma once
#include <stdint.h>
#include <stdlib.h>

#include "entry_fixture.h"
#include "memory/mem/mem.h"

struct counting_hooks {
  static inline uint64_t allocs = 0, frees = 0, largest = 0, refused = 0;
  static inline int64_t live = 0, succeed_first = -1;
  static inline bool fail_allocs = false;
  // Counts a request; true when it is to fail.
  static bool note(uint64_t n) {
    allocs++;
    if (n > largest) largest = n;
    bool refuse = fail_allocs || (succeed_first >= 0 && allocs > (uint64_t)succeed_first);
    if (refuse) refused++;
    return refuse;
  }
  static void* alloc(uint64_t n) {
    if (note(n)) return nullptr;
    live++;
    return malloc(n ? n : 1);
  }
  static void* re(void* p, uint64_t n) {
    if (note(n)) return nullptr;
    void* q = realloc(p, n ? n : 1);
    if (q && !p) live++;
    return q;
  }
  static void release(void* p) {
    frees++;
    if (p) live--;
    free(p);
  }
  // Every call so far: allocations, reallocations and frees.
  static uint64_t calls() { return allocs + frees; }
  // Zeroes the counts and lets allocations succeed again.
  static void reset() { allocs = frees = largest = refused = 0, live = 0, succeed_first = -1, fail_allocs = false; }
  // Resets, then makes these the memory layer's hooks.
  static void install() {
    reset();
    slot_fn<void (*)(alloc_hook_fn, realloc_hook_fn, free_hook_fn)>(831)(alloc, re, release);
  }
  // Puts the memory layer's own hooks back.
  static void remove() { slot_fn<int32_t (*)(void)>(830)(); }
};

// counting_hooks, reset, are the memory layer's hooks until scope end (every
// allocation fails when fail is true); then the layer's own come back.
struct counting_hooks_scope {
  explicit counting_hooks_scope(bool fail = false) {
    counting_hooks::reset();
    counting_hooks::fail_allocs = fail;
    set_hooks_mem(counting_hooks::alloc, counting_hooks::re, counting_hooks::release);
  }
  ~counting_hooks_scope() { reset_hooks_mem(); }
  counting_hooks_scope(const counting_hooks_scope&) = delete;
  counting_hooks_scope& operator=(const counting_hooks_scope&) = delete;
};
