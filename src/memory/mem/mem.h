// Memory layer: every allocation of the engine goes through these wrappers.
//
// Each wrapper calls the installed hook when there is one, else the system
// allocator, and turns a failed allocation into a report with code 2 to the
// memory error handler. Hooks are installed all three together (slot 3317
// installs the pooled hooks below) and cleared together (slot 830).
//
// The pooled hooks may leave an allocation by a long jump to the task's
// recovery point (see pool_alloc.cpp). That is why no engine function keeps an
// object with a non-trivial destructor on its frame: the jump would skip it.
//
// zlib streams allocate through bind_allocator_inflate
// (filters/pdf/pdf_inflate.h): a host pool named "inflate pool", blocks
// allocated with flags 0x80000000, when a host service table is installed,
// else this layer.
#pragma once
#include <stddef.h>
#include <stdint.h>

typedef void* (*alloc_hook_fn)(uint64_t n);
typedef void* (*realloc_hook_fn)(void* p, uint64_t n);
typedef void (*free_hook_fn)(void* p);
typedef void (*mem_error_handler_fn)(uint32_t code, const char* text);

// Returns a block of n bytes; null only for n = 0 or after a handler that returns.
inline void* alloc_mem(uint64_t n);
// Returns a block of n bytes, every byte zero, from the memory layer (free it with
// free_mem). When no memory is left it reports "Unable to allocate %lu bytes" (code 2)
// to the memory error handler and returns null if that handler returns; null also for
// n = 0 when the allocator gives nothing.
void* alloc_zeroed_mem(uint64_t n);
// Resizes the block p (from this memory layer; null allocates a new one) to n
// bytes and returns its new address, the contents kept up to the smaller size.
// On failure p stays valid and unchanged and the result is null after "Unable
// to reallocate %lu bytes" (code 2) to the memory error handler; n = 0 may
// free p and give null without a report. Free the result with free_mem.
void* realloc_mem(void* p, uint64_t n);
// Returns a new NUL-terminated copy of s (s must not be null), to be freed with free_mem.
// When no memory is left: with an allocation hook installed it reports "Unable to allocate
// %lu bytes" (code 2) to the memory error handler and returns null; without a hook it
// returns null with no report.
char* strdup_mem(const char* s);
// Frees a block that alloc_mem, alloc_zeroed_mem, realloc_mem or strdup_mem
// returned (through the free hook when one is installed); null frees nothing.
// Never pass memory from another allocator or a block twice.
inline void free_mem(void* p);
// Allocations (and reallocations) that failed on this thread so far: a reader that
// builds through many helpers compares it before and after to learn that it lost one.
uint64_t failed_allocations_mem(void);
// Installs the host's allocation hooks: a allocates n bytes, r resizes a
// block, f frees one; every engine allocation from then on goes through them.
// The hooks are process-wide and not locked: install all three together (a
// null one leaves that call to the system allocator) before the engine
// allocates anything a hook must free.
void set_hooks_mem(alloc_hook_fn a, realloc_hook_fn r, free_hook_fn f);
// Clears the three allocation hooks, so that allocations go to the system
// allocator again (blocks taken from the hooks must not be freed after this).
// Always returns 0.
int32_t reset_hooks_mem(void);
// Installs handler as the function the memory layer calls when an allocation fails, with code 2
// and a text such as "Unable to allocate <n> bytes" or "Unable to reallocate <n> bytes"; the
// failing call then returns null to its caller once the handler returns. The default handler
// prints the text and aborts the process. handler must not be null. Returns nothing.
void set_error_handler_mem(mem_error_handler_fn handler);
// Default memory error handler: prints "Caught mem exception, code %u:\n%s\n" and aborts.
[[noreturn]] void abort_on_error_mem(uint32_t code, const char* text);
// Returns a rounded up to the next multiple of b.
uint32_t round_up_mem(uint32_t a, uint32_t b);

// alloc_mem and free_mem are inline: they run on every allocation of the
// engine. Their target is a pointer that holds the installed hook or else the
// system allocator itself, so that without hooks they add no test of their
// own: one indirect call, as a call into the system allocator's library makes
// anyway. The failure report stays out of line in mem.cpp.
namespace mem_internal {
// What alloc_mem and free_mem call: the installed hooks, else the system
// allocator's malloc and free; never null.
extern alloc_hook_fn alloc_fn;
extern free_hook_fn free_fn;
// Reports that n bytes could not be had (nothing for n = 0) and returns null.
void* alloc_failed(uint64_t n);
}  // namespace mem_internal

inline void* alloc_mem(uint64_t n) {
  void* p = mem_internal::alloc_fn(n);
  if (__builtin_expect(p != nullptr, 1)) return p;
  return mem_internal::alloc_failed(n);
}

inline void free_mem(void* p) {
  if (p) mem_internal::free_fn(p);
}

// Protection bits and flags of mmap_mem.
enum : uint32_t { MEM_PROT_READ = 1, MEM_PROT_WRITE = 2, MEM_MAP_FIXED = 0x10 };
// Maps length bytes of fd at offset; returns the view or (void*)-1 with errno 22.
void* mmap_mem(void* addr, uint64_t length, uint32_t prot, uint32_t flags, int fd, int64_t offset);
// Unmaps the view at addr; returns 0, or -1 with errno 22.
int32_t munmap_mem(void* addr, uint64_t length);

// Pooled hooks over the per-task host pools.
void* pool_alloc_hook(uint64_t n);
void* pool_realloc_hook(void* p, uint64_t n);
void pool_free_hook(void* p);

// Size of the largest class in the pooled allocator's state.
constexpr uint64_t POOL_MAX_CLASS_BYTES = 40960;
// Size above which a pooled block comes straight from the host pool (and goes back to it).
constexpr uint64_t POOL_CHUNKED_CLASS_BYTES = 4096;
// Value passed to the task's recovery point when its pool is exhausted.
constexpr uint32_t POOL_EXHAUSTED_STATUS = 0x803FC002u;

// One size class of the pooled allocator: 32 bytes.
struct pool_size_class {
  void* first_chunk;
  void* current_chunk;
  void* free_head;
  void* free_tail;
};
static_assert(sizeof(pool_size_class) == 32);

struct host_pool;

// Per-task state of the pooled allocator, kept by the host under the first task key.
struct pool_alloc_state {
  host_pool* pool;
  void* host_words[4];
  pool_size_class classes[POOL_MAX_CLASS_BYTES / 8 + 1];
};
static_assert(offsetof(pool_alloc_state, classes) == 40);
static_assert(sizeof(pool_alloc_state) == 163912);
