/*
 * Gives each distinct path a numeric id and keeps, per id, the path text and a list of child ids.
 * New ids come from add_id, which ties together the hash index, the path strings, the child lists
 * and the count. Adding a full path also adds its missing ancestors, while adding a child starts
 * from a known parent id. Child lists live in the region, so they go as a whole with it. Writing
 * and reading use the same field order.
 */
#include "containers/tree/path_table.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/ptr_array_ops.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t NONE = QB_ABSENT;

path_children* children_of(const path_table* t, uint32_t id) {
  // add_id passes NONE for a path without a parent and counts on getting null here.
  if (id >= t->count) return nullptr;
  return (path_children*)get_ptr_array(t->children, id);
}

// An empty child list in the region, stored for id; null when no memory.
path_children* new_children(path_table* t, uint32_t id) {
  path_children* c = (path_children*)plmr_alloc(t->region, sizeof(path_children));
  if (!c) return nullptr;
  c->count = 0;
  c->ids = new_pool_int_array(100, t->region);
  if (!c->ids || !set_ptr_array(t->children, id, c)) return nullptr;
  return c;
}

bool append_child(path_children* c, uint32_t child) {
  if (!set_int_array(c->ids, c->count, (int32_t)child)) return false;
  c->count++;
  return true;
}

// Gives path the next id, below parent (NONE: no parent); NONE when no memory.
uint32_t add_id(path_table* t, const char* path, uint32_t parent) {
  uint32_t id = t->count;
  if (id >= NONE) return NONE;
  if (!new_children(t, id) || !set_d_strings(t->paths, id, path)) return NONE;
  if (path_children* up = children_of(t, parent)) {
    if (!append_child(up, id)) return NONE;
  }
  set_hash_string(t->index, path, id);
  // Raised last: when one of the checked steps above fails, count is unchanged and the next add
  // takes the same id.
  t->count++;
  return id;
}

// The end of the cut before end: the position of the last "/" before end when
// that leaves a non-empty parent, else 0.
uint64_t parent_cut(const char* path, uint64_t end) {
  while (end > 0 && path[end - 1] != '/') end--;
  // For "/a/b" the cut from 4 gives 2, the parent "/a"; from 2 it gives 0, as the leading slash
  // alone is not a parent.
  return end > 1 ? end - 1 : 0;
}

}  // namespace

path_table* new_path_table(void) {
  path_table* t = (path_table*)alloc_zeroed_mem(sizeof(path_table));
  if (!t) return nullptr;
  t->region = new_plmr(1000);
  t->index = new_hash_string(1000, 0);
  t->children = new_ptr_array(0);
  t->paths = new_d_strings(100);
  t->scratch = new_scratch_pool();
  if (!t->region || !t->index || !t->children || !t->paths || !t->scratch) {
    free_path_table(t, 0);
    return nullptr;
  }
  return t;
}

uint32_t add_path_path_table(path_table* t, const char* path) {
  if (!path || !*path) return NONE;
  uint32_t id = find_hash_string(path, t->index);
  if (id != NONE) return id;

  d_string* prefix = get_tmp_d_string(t->scratch);
  if (!prefix) return NONE;
  // The longest ancestor already known, if any; everything after it is added
  // from the top down, each below the one before.
  uint64_t length = strlen(path);
  uint64_t known = parent_cut(path, length);
  uint32_t parent = NONE;
  // With only "/a" known, "/a/b/c" is cut to 4 (not found), then to 2 (found). The loop below then
  // adds "/a/b" at end 4 and "/a/b/c" at end 6.
  while (known > 0) {
    set_bytes_d_string(prefix, path, known);
    parent = find_hash_string(prefix->buf, t->index);
    if (parent != NONE) break;
    known = parent_cut(path, known);
  }
  // Starting at known + 1 steps over the slash after the known part, or over the path's first byte
  // when nothing is known, so no empty prefix is added.
  for (uint64_t end = known + 1; end <= length && id == NONE; end++) {
    if (end < length && path[end] != '/') continue;
    set_bytes_d_string(prefix, path, end);
    uint32_t added = add_id(t, prefix->buf, parent);
    if (added == NONE) break;
    if (end == length) id = added;
    parent = added;
  }
  release_tmp_d_string(t->scratch, prefix);
  return id;
}

uint32_t add_child_path_table(path_table* t, uint32_t parent, const char* name) {
  if (parent >= t->count) return NONE;
  d_string* path = get_tmp_d_string(t->scratch);
  if (!path) return NONE;
  set_d_string(path, get_path_path_table(t, parent));
  append_fast_d_string(path, "/");
  // name is not split: a new "b/c" below "/a" becomes "/a/b/c", a direct child of "/a", and "/a/b"
  // is not added.
  append_fast_d_string(path, name);
  uint32_t id = find_hash_string(path->buf, t->index);
  if (id == NONE) id = add_id(t, path->buf, parent);
  release_tmp_d_string(t->scratch, path);
  return id;
}

uint32_t get_child_count_path_table(const path_table* t, uint32_t id) {
  path_children* c = children_of(t, id);
  return c ? c->count : 0;
}

uint32_t get_child_path_table(const path_table* t, uint32_t id, uint32_t j) {
  path_children* c = children_of(t, id);
  if (!c || j >= c->count) return NONE;
  return (uint32_t)get_int_array(c->ids, j);
}

const char* get_path_path_table(const path_table* t, uint32_t id) {
  return get_d_strings(nullptr, t->paths, id);
}

const char* get_basename_string_table(const path_table* t, uint32_t id) {
  // A path without a slash gives null, one that ends in a slash an empty string.
  const char* slash = strrchr(get_path_path_table(t, id), '/');
  return slash ? slash + 1 : nullptr;
}

void clear_path_table(path_table* t) {
  t->count = 0;
  reset_plmr(t->region);
  clear_hash_string(t->index);
  // The stored pointers lead into the region just reset, so they must be dropped too.
  clear_ptr_array(t->children);
  clear_d_strings(t->paths);
}

void free_path_table(path_table* t, int32_t owner) {
  if (!t) return;
  if (t->region) free_plmr(t->region);
  release_hash_string(t->index, owner);
  if (t->paths) free_d_strings(t->paths, owner);
  release_scratch_pool(t->scratch, owner);
  free_array(t->children);
  free_mem(t);
}

// read_path_table expects exactly this order: index, paths, count, then for each id its child
// count followed by the child ids.
void write_path_table(FILE* f, const path_table* t) {
  write_hash_string(f, t->index);
  write_d_strings(f, t->paths);
  write_uint32_stream(f, t->count);
  for (uint32_t id = 0; id < t->count; id++) {
    path_children* c = children_of(t, id);
    uint32_t n = c ? c->count : 0;
    write_uint32_stream(f, n);
    for (uint32_t j = 0; j < n; j++) write_uint32_stream(f, (uint32_t)get_int_array(c->ids, j));
  }
}

path_table* read_path_table(FILE* f) {
  path_table* t = (path_table*)alloc_zeroed_mem(sizeof(path_table));
  if (!t) return nullptr;
  t->region = new_plmr(1000);
  t->children = new_ptr_array(0);
  t->scratch = new_scratch_pool();
  t->index = read_hash_string(f);
  t->paths = t->index ? read_into_d_strings(nullptr, f) : nullptr;
  uint32_t count = 0;
  // The last test asks for count * 4 bytes because each id has at least a four-byte child count;
  // the product is taken in 64 bits so that it cannot wrap.
  bool ok = t->region && t->children && t->scratch && t->index && t->paths &&
            read_uint32_checked_stream(f, &count) && count == t->paths->count &&
            stream_may_hold(f, (uint64_t)count * 4);
  for (uint32_t id = 0; ok && id < count; id++) {
    uint32_t n = 0;
    path_children* c = new_children(t, id);
    ok = c && read_uint32_checked_stream(f, &n) && stream_may_hold(f, (uint64_t)n * 4);
    for (uint32_t j = 0; ok && j < n; j++) {
      uint32_t child = 0;
      ok = read_uint32_checked_stream(f, &child) && child < count && append_child(c, child);
    }
  }
  if (!ok) {
    free_path_table(t, 0);
    return nullptr;
  }
  // Set only once all lists are in; until then children_of would give null for every id, so the
  // loop works on c directly.
  t->count = count;
  return t;
}
