/*
 * Connects the library to its host and builds the table of function pointers the host calls
 * through. rvextent or rvextver must run first, because rvqb and the task-key code reach the host
 * through the global service pointer they store. rvqb then creates a pool, places the table in it
 * and creates two task keys, which shutdown_rvqb gives back along with the pool.
 */
#include "api/rvqb.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "api/entry_table.h"
#include "memory/host/host_iface.h"

host_services* g_host_services = nullptr;
uint64_t g_first_task_key = 0;
uint64_t g_second_task_key = 0;

// The value starts as null, so a lookup that writes nothing yields null.
void* get_current_task_value(uint64_t key) {
  host_task* ops = g_host_services->current_task(g_host_services);
  host_task* self = g_host_services->current_task(g_host_services);
  void* value = nullptr;
  ops->get_task_value(self, key, &value);
  return value;
}

namespace {
const build_record k_build_record = {
    "rvqb01000020261214",
    "rvqb",
    "",
    1797206400,  // 2026-12-14 00:00 UTC
    "rvqb host",
    "RVQB",
    "rvqb",
    "rvqb-1.0.0-linux-64",
    "",
    "version",
    "::",
    "",
    "HOTFIX=                                                          ",
    "",
    "IMAGE=                                                           ",
    "lx64 ",
    "Mon Dec 14 00:00:00 UTC 2026",
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
};
}  // namespace

int64_t rvextent(host_services* services) {
  g_host_services = services;
  return 0;
}

int64_t rvextver(host_services* services, int64_t* major, int64_t* minor) {
  *major = 5;
  *minor = 1;
  g_host_services = services;
  return 0;
}

void** rvqb(void* unused, void* context) {
  (void)unused;
  unsigned char attributes[24] = {0};
  host_pool* pool = g_host_services->create_pool(g_host_services, attributes, context, "RVQB memory pool");
  if (!pool) return nullptr;
  // 26544 bytes hold 3318 eight-byte slots, 0 to 3317. Nothing clears them here, so slots 0, 1, 2,
  // 5, 7 and 8 keep whatever bytes the pool returned.
  void** table = (void**)pool->allocate(pool, ENTRY_TABLE_BYTES, 0);
  if (!table) {
    pool->release(pool);
    return nullptr;
  }
  table[ENTRY_POOL_SLOT] = pool;
  table[3] = (void*)&report_version_rvqb;
  table[4] = (void*)&report_build_rvqb;
  table[6] = (void*)&shutdown_rvqb;
  fill_entry_slots(table);
  g_host_services->create_task_key(g_host_services, &g_first_task_key, 0, 0);
  g_host_services->create_task_key(g_host_services, &g_second_task_key, 0, 0);
  table[3315] = (void*)&get_first_handle_rvqb;
  table[3316] = (void*)&get_second_handle_rvqb;
  table[3317] = (void*)&install_pool_hooks_rvqb;
  return table;
}

int64_t rvvercn1(void* buffer) {
  // Only the pointers are copied; the strings stay in the library's static data, so they last only
  // while it is loaded.
  memcpy(buffer, &k_build_record, sizeof k_build_record);
  return 0;
}

int64_t report_version_rvqb(void*, int64_t* a, int64_t* b, int64_t* c) {
  *a = 5;
  *b = 1;
  *c = 1;
  return 0;
}

int64_t report_build_rvqb(void*, int64_t* a, int64_t* b, int64_t* c) {
  *a = 1;
  *b = 0;
  *c = 165733200;
  return 0;
}

int64_t shutdown_rvqb(void** table) {
  // Zero means no key: if the host gave 0 and 1, only 1 is released.
  if (g_second_task_key) g_host_services->release_task_key(g_host_services, g_second_task_key);
  if (g_first_task_key) g_host_services->release_task_key(g_host_services, g_first_task_key);
  host_pool* pool = (host_pool*)table[ENTRY_POOL_SLOT];
  // The table lives in this pool, so its slot is read first and the table is gone afterwards.
  pool->release(pool);
  return 0;
}

uint64_t get_first_handle_rvqb(void) { return g_first_task_key; }
uint64_t get_second_handle_rvqb(void) { return g_second_task_key; }

int64_t install_pool_hooks_rvqb(void) {
  // rvqb only stores this function's address, so the hooks change when the host calls the slot.
  set_hooks_mem(pool_alloc_hook, pool_realloc_hook, pool_free_hook);
  return 0;
}
