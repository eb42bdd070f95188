// The authorization set: what an authorization server answered for one
// request. The document filter applies it; document access asks it for one
// document.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct hash_long;
struct int_array;
struct ptr_array;
struct d_string;
struct array_2d;

// The documents a user may see, answered by an authorization server and
// shared by the filters of one request.
struct qix_auth_set {
  uint32_t refcount;            // holders; freed when a release brings it to 0
  uint32_t in_use;              // 1 when the filter applies it
  hash_long* ids;
  int_array* list;
  uint32_t type_count;          // authorization types
  uint32_t pad28;
  ptr_array* texts;             // d_string* per type
  int_array* first;
  int_array* second;
  array_2d* table;              // int_array_2d: (type, entry) -> document
  d_string* allowed;            // one byte per document, 1 = allowed
  uint32_t answered;            // 1 once the server answered
  uint32_t pad76;
};
static_assert(sizeof(qix_auth_set) == 80);
static_assert(offsetof(qix_auth_set, in_use) == 4);
static_assert(offsetof(qix_auth_set, ids) == 8);
static_assert(offsetof(qix_auth_set, list) == 16);
static_assert(offsetof(qix_auth_set, type_count) == 24);
static_assert(offsetof(qix_auth_set, texts) == 32);
static_assert(offsetof(qix_auth_set, table) == 56);
static_assert(offsetof(qix_auth_set, allowed) == 64);
static_assert(offsetof(qix_auth_set, answered) == 72);

// New empty set (count 1, not answered); null when no memory.
qix_auth_set* new_qix_auth_set(void);
// Lowers a non-zero count; at 0 frees everything. Nothing for null.
void release_qix_auth_set(qix_auth_set* set);
// Empties the tables and texts, not answered, no types; costs nothing for a
// set untouched since it was made or last cleared.
void clear_qix_auth_set(qix_auth_set* set);
// 1 when the set is not answered or doc's byte is 1, else 0.
uint32_t is_allowed_qix_auth_set(const qix_auth_set* set, uint32_t doc);
// The request's access check of a document with access data: 0 without an
// authorization part; 1 when the part was never answered or its byte for doc is 1.
int32_t check_doc_access_request_qix(const qix_auth_set* auth, uint32_t doc);
