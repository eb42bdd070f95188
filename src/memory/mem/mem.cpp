// Allocation wrappers over the hooks or the system allocator. The system
// allocator is called only in this file (alloc_mem and free_mem in mem.h reach
// it through the pointers set here).
#include "memory/mem/mem.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace mem_internal {
constinit alloc_hook_fn alloc_fn = malloc;
constinit free_hook_fn free_fn = free;
}  // namespace mem_internal

namespace {
// The allocation hook as installed (null: none). alloc_zeroed_mem and
// strdup_mem take the system's calloc and strdup when there is none.
alloc_hook_fn g_alloc_hook = nullptr;
realloc_hook_fn g_realloc_hook = nullptr;
mem_error_handler_fn g_mem_error_handler = abort_on_error_mem;
thread_local uint64_t g_failed_allocations = 0;

// The report text is bounded: it only ever holds a short fixed message. Kept
// out of line so that the wrappers' common path needs no stack frame for it.
__attribute__((cold, noinline)) void report_mem_failure(const char* format, uint64_t n) {
  g_failed_allocations++;
  char text[64];
  snprintf(text, sizeof text, format, (unsigned long)n);
  g_mem_error_handler(2, text);
}
}  // namespace

void* mem_internal::alloc_failed(uint64_t n) {
  if (n != 0) report_mem_failure("Unable to allocate %lu bytes", n);
  return nullptr;
}

void* alloc_zeroed_mem(uint64_t n) {
  if (g_alloc_hook) {
    void* p = alloc_mem(n);
    if (p) memset(p, 0, n);
    return p;
  }
  // Without a hook, calloc: a large block comes as fresh zero pages that
  // stay out of the resident set until they are written, where zeroing them
  // here would make a grown array resident to its whole capacity.
  void* p = calloc(1, n);
  if (__builtin_expect(p != nullptr, 1) || n == 0) return p;
  report_mem_failure("Unable to allocate %lu bytes", n);
  return nullptr;
}

void* realloc_mem(void* p, uint64_t n) {
  void* q = g_realloc_hook ? g_realloc_hook(p, n) : realloc(p, n);
  if (q || n == 0) return q;
  report_mem_failure("Unable to reallocate %lu bytes", n);
  return nullptr;
}

char* strdup_mem(const char* s) {
  if (!g_alloc_hook) return strdup(s);
  uint64_t n = strlen(s) + 1;
  char* copy = (char*)g_alloc_hook(n);
  if (!copy) {
    report_mem_failure("Unable to allocate %lu bytes", n);
    return nullptr;
  }
  memcpy(copy, s, n);
  return copy;
}

uint64_t failed_allocations_mem(void) { return g_failed_allocations; }

void set_hooks_mem(alloc_hook_fn a, realloc_hook_fn r, free_hook_fn f) {
  g_alloc_hook = a;
  g_realloc_hook = r;
  mem_internal::alloc_fn = a ? a : malloc;
  mem_internal::free_fn = f ? f : free;
}

int32_t reset_hooks_mem(void) {
  set_hooks_mem(nullptr, nullptr, nullptr);
  return 0;
}

void set_error_handler_mem(mem_error_handler_fn handler) { g_mem_error_handler = handler; }

void abort_on_error_mem(uint32_t code, const char* text) {
  fprintf(stderr, "Caught mem exception, code %u:\n%s\n", code, text);
  fflush(stderr);
  abort();
}

uint32_t round_up_mem(uint32_t a, uint32_t b) {
  uint32_t r = a % b;
  return r ? a + (b - r) : a;
}
