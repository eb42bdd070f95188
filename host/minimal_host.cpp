/*
 * Builds a host in memory: a table of service functions whose pools and tasks are plain C++
 * objects. The callbacks receive a base pointer and cast it back to the enclosing struct, so base
 * has to stay the first member. Pools draw blocks from malloc, keep them in live and count the
 * calls, while the services object owns the pools and logs events in order. Task values are kept
 * per thread. A library opened here is driven through four looked-up exports.
 */
#include "minimal_host.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <map>

#include "memory/mem/mem.h"

namespace {

struct mh_task {
  host_task base;
  std::map<uint64_t, void*> values;
};

int64_t task_get_value(host_task* self, uint64_t key, void** out) {
  mh_task* t = (mh_task*)self;
  auto it = t->values.find(key);
  *out = it == t->values.end() ? nullptr : it->second;
  return 0;
}

mh_task& this_task() {
  static thread_local mh_task task = [] {
    mh_task t{};
    t.base.get_task_value = task_get_value;
    return t;
  }();
  return task;
}

void* pool_allocate(host_pool* self, uint64_t bytes, uint32_t) {
  mh_pool* p = (mh_pool*)self;
  // alloc_calls counts successes only, so with fail_after 2 two calls succeed and the third and
  // later ones return null, with nothing recorded for them.
  if (p->fail_after >= 0 && (int64_t)p->alloc_calls >= p->fail_after) return nullptr;
  // A request for 0 bytes still gets a block of its own that can be found in live.
  void* b = malloc(bytes ? bytes : 1);
  if (!b) return nullptr;
  if (p->fill >= 0) memset(b, p->fill, bytes);
  p->alloc_calls++;
  p->alloc_bytes += bytes;
  p->sizes.push_back(bytes);
  p->live.push_back(b);
  return b;
}

void pool_free_block(host_pool* self, void* block) {
  mh_pool* p = (mh_pool*)self;
  p->free_calls++;
  // Blocks mostly go back soon after they were taken: search from the newest.
  auto it = std::find(p->live.rbegin(), p->live.rend(), block);
  if (it != p->live.rend()) {
    // next(it).base() is the forward iterator to the element that it refers to; it.base() alone
    // would be one past it. A block that live does not hold is counted but not freed.
    p->live.erase(std::next(it).base());
    free(block);
  }
}

void pool_release(host_pool* self) {
  mh_pool* p = (mh_pool*)self;
  p->release_calls++;
  p->owner->events.push_back("release " + p->name);
  // Frees the blocks but keeps the pool object, so its counters can be read until mh_free_services
  // deletes it.
  for (void* b : p->live) free(b);
  p->live.clear();
}

host_pool* svc_create_pool(host_services* self, void*, void*, const char* name) {
  mh_services* s = (mh_services*)self;
  s->events.push_back(std::string("create_pool ") + name);
  // The event is logged before the refusal, so failed attempts show up too.
  if (s->fail_create_pool) return nullptr;
  return &mh_create_pool(s, name)->base;
}

host_task* svc_current_task(host_services*) { return &this_task().base; }

int64_t svc_create_task_key(host_services* self, uint64_t* key_out, uint64_t, uint64_t) {
  mh_services* s = (mh_services*)self;
  *key_out = s->next_key++;
  s->events.push_back("create_task_key " + std::to_string(*key_out));
  return 0;
}

void svc_release_task_key(host_services* self, uint64_t key) {
  mh_services* s = (mh_services*)self;
  s->events.push_back("release_task_key " + std::to_string(key));
}

}  // namespace

mh_services* mh_new_services() {
  mh_services* s = new mh_services();
  s->base.create_pool = svc_create_pool;
  s->base.current_task = svc_current_task;
  s->base.create_task_key = svc_create_task_key;
  s->base.release_task_key = svc_release_task_key;
  return s;
}

void mh_free_services(mh_services* s) {
  for (mh_pool* p : s->pools) {
    for (void* b : p->live) free(b);
    delete p;
  }
  delete s;
}

mh_pool* mh_create_pool(mh_services* s, const char* name) {
  mh_pool* p = new mh_pool();
  p->base.release = pool_release;
  p->base.allocate = pool_allocate;
  p->base.free_block = pool_free_block;
  p->owner = s;
  p->name = name;
  p->fail_after = s->new_pool_fail_after;
  p->fill = s->new_pool_fill;
  s->pools.push_back(p);
  return p;
}

void mh_set_task_value(uint64_t key, void* value) { this_task().values[key] = value; }

void* mh_get_task_value(uint64_t key) {
  void* v = nullptr;
  task_get_value(&this_task().base, key, &v);
  return v;
}

pool_alloc_state* mh_new_alloc_state(mh_pool* pool) {
  pool_alloc_state* st = (pool_alloc_state*)calloc(1, sizeof(pool_alloc_state));
  st->pool = &pool->base;
  return st;
}

void mh_free_alloc_state(pool_alloc_state* st) { free(st); }

bool mh_open_library(const char* path, mh_library* lib, std::string* error) {
  lib->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib->handle) {
    if (error) *error = dlerror();
    return false;
  }
  lib->rvextent = (int64_t(*)(host_services*))dlsym(lib->handle, "rvextent");
  lib->rvextver = (int64_t(*)(host_services*, int64_t*, int64_t*))dlsym(lib->handle, "rvextver");
  lib->rvqb = (void** (*)(void*, void*))dlsym(lib->handle, "rvqb");
  lib->rvvercn1 = (int64_t(*)(void*))dlsym(lib->handle, "rvvercn1");
  if (!lib->rvextent || !lib->rvextver || !lib->rvqb || !lib->rvvercn1) {
    if (error) *error = "missing export";
    dlclose(lib->handle);
    // A null handle makes a later mh_close_library do nothing.
    lib->handle = nullptr;
    return false;
  }
  return true;
}

void mh_close_library(mh_library* lib) {
  if (lib->handle) dlclose(lib->handle);
  lib->handle = nullptr;
}
