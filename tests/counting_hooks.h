// Memory-layer hooks that count the calls made through them; fail_allocs makes
// them return null. install() puts them in through the entry table.
#pragma once
#include <stdint.h>
#include <stdlib.h>

#include "entry_fixture.h"
#include "qbmemd/mem/mem.h"

struct counting_hooks {
  static inline uint64_t allocs = 0, frees = 0;
  static inline bool fail_allocs = false;
  static void* alloc(uint64_t n) {
    allocs++;
    return fail_allocs ? nullptr : malloc(n ? n : 1);
  }
  static void* re(void* p, uint64_t n) {
    allocs++;
    return fail_allocs ? nullptr : realloc(p, n ? n : 1);
  }
  static void release(void* p) {
    frees++;
    free(p);
  }
  // Zeroes the counts and lets allocations succeed again.
  static void reset() { allocs = frees = 0, fail_allocs = false; }
  // Resets, then makes these the memory layer's hooks.
  static void install() {
    reset();
    slot_fn<void (*)(alloc_hook_fn, realloc_hook_fn, free_hook_fn)>(831)(alloc, re, release);
  }
  // Puts the memory layer's own hooks back.
  static void remove() { slot_fn<int32_t (*)(void)>(830)(); }
};
