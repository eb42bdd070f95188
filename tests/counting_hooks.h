// Memory-layer hooks that count the calls made through them and note the
// largest request; fail_allocs makes them return null. install() puts them in
// through the entry table, counting_hooks_scope directly for one scope.
#pragma once
#include <stdint.h>
#include <stdlib.h>

#include "entry_fixture.h"
#include "qbmemd/mem/mem.h"

struct counting_hooks {
  static inline uint64_t allocs = 0, frees = 0, largest = 0;
  static inline bool fail_allocs = false;
  static void note(uint64_t n) {
    allocs++;
    if (n > largest) largest = n;
  }
  static void* alloc(uint64_t n) {
    note(n);
    return fail_allocs ? nullptr : malloc(n ? n : 1);
  }
  static void* re(void* p, uint64_t n) {
    note(n);
    return fail_allocs ? nullptr : realloc(p, n ? n : 1);
  }
  static void release(void* p) {
    frees++;
    free(p);
  }
  // Every call so far: allocations, reallocations and frees.
  static uint64_t calls() { return allocs + frees; }
  // Zeroes the counts and lets allocations succeed again.
  static void reset() { allocs = frees = largest = 0, fail_allocs = false; }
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
