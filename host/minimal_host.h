// The project's minimal host: a service table, pools and per-thread tasks,
// enough to load and drive the engine as a host platform would. Tests and the
// host program share it. Pools count their calls and can be told to fail.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "memory/mem/mem.h"
#include "memory/host/host_iface.h"

struct mh_services;

struct mh_pool {
  host_pool base;  // must stay first: the engine calls through it
  mh_services* owner;
  std::string name;
  uint64_t alloc_calls = 0;
  uint64_t alloc_bytes = 0;
  uint64_t free_calls = 0;
  uint64_t release_calls = 0;
  int64_t fail_after = -1;  // allocations beyond this many return null; -1 never
  int fill = -1;            // byte that new blocks are filled with; -1 leaves them as malloc gives
  std::vector<uint64_t> sizes;  // size of each allocation, in order
  std::vector<void*> live;      // blocks not given back yet
};

struct mh_services {
  host_services base;  // must stay first
  bool fail_create_pool = false;
  int64_t new_pool_fail_after = -1;  // fail_after given to pools created from now on
  int new_pool_fill = -1;            // fill given to pools created from now on
  uint64_t next_key = 1;
  std::vector<std::string> events;   // "create_pool NAME", "create_task_key K", "release_task_key K", "release NAME"
  std::vector<mh_pool*> pools;
};

// Returns a new service table whose entries all work.
mh_services* mh_new_services();
// Frees the table and every pool it still holds.
void mh_free_services(mh_services* s);
// Creates a pool directly (as the host would for its own tasks).
mh_pool* mh_create_pool(mh_services* s, const char* name);
// Sets the calling thread's value under key.
void mh_set_task_value(uint64_t key, void* value);
// Returns the calling thread's value under key (null when unset).
void* mh_get_task_value(uint64_t key);
// Returns a zeroed pooled-allocator state drawing from pool (free with mh_free_alloc_state).
pool_alloc_state* mh_new_alloc_state(mh_pool* pool);
void mh_free_alloc_state(pool_alloc_state* st);

// The four exports of a loaded librvqb.so.
struct mh_library {
  void* handle = nullptr;
  int64_t (*rvextent)(host_services*) = nullptr;
  int64_t (*rvextver)(host_services*, int64_t*, int64_t*) = nullptr;
  void** (*rvqb)(void*, void*) = nullptr;
  int64_t (*rvvercn1)(void*) = nullptr;
};
// Loads the library at path with dlopen; false (and a message in error) on failure.
bool mh_open_library(const char* path, mh_library* lib, std::string* error);
void mh_close_library(mh_library* lib);

// Calls slot n of table as a function of type F.
template <typename F>
F mh_slot(void** table, uint32_t n) {
  return (F)table[n];
}
