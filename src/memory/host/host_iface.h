// The host service table, pools and tasks as the engine sees them. The host
// owns these records; the engine only calls the entries at fixed positions.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct host_pool;
struct host_task;

struct host_services {
  void* unused0[6];
  host_pool* (*create_pool)(host_services* self, void* attributes24, void* context, const char* name);
  void* unused7[4];
  host_task* (*current_task)(host_services* self);
  void* unused12[4];
  int64_t (*create_task_key)(host_services* self, uint64_t* key_out, uint64_t zero1, uint64_t zero2);
  void (*release_task_key)(host_services* self, uint64_t key);
};
static_assert(offsetof(host_services, create_pool) == 48);
static_assert(offsetof(host_services, current_task) == 88);
static_assert(offsetof(host_services, create_task_key) == 128);
static_assert(offsetof(host_services, release_task_key) == 136);

struct host_pool {
  void* unused0[2];
  void (*release)(host_pool* self);
  void* (*allocate)(host_pool* self, uint64_t bytes, uint32_t flags);
  void (*free_block)(host_pool* self, void* block);
};
static_assert(offsetof(host_pool, release) == 16);
static_assert(offsetof(host_pool, allocate) == 24);
static_assert(offsetof(host_pool, free_block) == 32);

struct host_task {
  void* unused0[20];
  int64_t (*get_task_value)(host_task* self, uint64_t key, void** value_out);
};
static_assert(offsetof(host_task, get_task_value) == 160);

// Process-wide state of the entry file (zero at load).
extern host_services* g_host_services;
extern uint64_t g_first_task_key;
extern uint64_t g_second_task_key;

// Returns the calling task's value under key.
void* get_current_task_value(uint64_t key);
