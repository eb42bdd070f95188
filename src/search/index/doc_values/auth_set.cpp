#include "search/index/doc_values/auth_set.h"

#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "containers/hash/hash_long.h"
#include "memory/mem/mem.h"

qix_auth_set* new_qix_auth_set(void) {
  qix_auth_set* s = (qix_auth_set*)alloc_zeroed_mem(sizeof(qix_auth_set));
  if (!s) return nullptr;
  s->refcount = 1;
  s->ids = new_hash_long(100);
  s->list = new_int_array(10);
  s->texts = new_ptr_array(10);
  s->first = new_int_array(10);
  s->second = new_int_array(10);
  s->table = new_array_2d(10);
  s->allowed = new_d_string(100);
  if (!s->ids || !s->list || !s->texts || !s->first || !s->second || !s->table || !s->allowed) {
    s->refcount = 0;
    release_qix_auth_set(s);
    return nullptr;
  }
  return s;
}

void release_qix_auth_set(qix_auth_set* s) {
  if (!s) return;
  if (s->refcount) s->refcount--;
  if (s->refcount) return;
  free_hash_long(s->ids);
  free_array(s->list);
  if (s->texts) {
    for (uint32_t i = 0; i < s->texts->size; i++) free_d_string((d_string*)s->texts->items[i]);
    free_array(s->texts);
  }
  free_array(s->first);
  free_array(s->second);
  free_int_array_2d(s->table);
  free_d_string(s->allowed);
  free_mem(s);
}

namespace {

// Every addition to a set makes a group (the type count and the server
// hash), accepts a document (the allowed bytes) or marks it answered: a set
// showing none of these holds nothing a reader could find (a group that ran
// out of memory half made leaves only entries the next group overwrites).
// Each query term's filters own one and reset it on every request, mostly
// never used, so the clear of an untouched set is skipped.
bool untouched(const qix_auth_set* s) {
  return !s->answered && !s->type_count && !s->ids->count && !s->allowed->len;
}

}  // namespace

void clear_qix_auth_set(qix_auth_set* s) {
  if (untouched(s)) return;
  clear_hash_long(s->ids);
  clear_int_array(s->list);
  for (uint32_t i = 0; i < s->texts->size; i++) {
    free_d_string((d_string*)s->texts->items[i]);
    s->texts->items[i] = nullptr;
  }
  clear_int_array(s->first);
  clear_int_array(s->second);
  clear_int_array_2d(s->table);
  clear_d_string(s->allowed);
  s->answered = 0;
  s->type_count = 0;
}

uint32_t is_allowed_qix_auth_set(const qix_auth_set* s, uint32_t doc) {
  if (!s->answered) return 1;
  return doc < s->allowed->len && s->allowed->buf[doc] == 1;
}

int32_t check_doc_access_request_qix(const qix_auth_set* auth, uint32_t doc) {
  // Only documents with access data come here: a request without an
  // authorization part cannot vouch for any of them.
  if (!auth) return 0;
  return (int32_t)is_allowed_qix_auth_set(auth, doc);
}
