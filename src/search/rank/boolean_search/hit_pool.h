// Hit records of the boolean search and the pool they are taken from, so a
// warm search allocates no hit. A record holds what the SORT code's key maker
// computed; the pool keeps the given-back records for reuse.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct ptr_array;
struct qix;
struct qix_search_query;

struct qix_hit {
  uint32_t doc;          // 100000000 in an empty hit
  uint32_t pad4;
  double score;          // score or distance
  uint32_t date;
  uint32_t pad20;
  d_string* text_key;    // capacity 1024 when made
  int32_t int_key;
  uint32_t pad36;
};
static_assert(sizeof(qix_hit) == 40);
static_assert(offsetof(qix_hit, score) == 8);
static_assert(offsetof(qix_hit, date) == 16);
static_assert(offsetof(qix_hit, text_key) == 24);
static_assert(offsetof(qix_hit, int_key) == 32);

struct qix_hit_pool {
  uint32_t free_count;
  uint32_t pad4;
  ptr_array* free_hits;      // 128 entries when made
  qix_search_query* query;   // of the current search
  qix* index;
  d_string* scratch[2];      // capacity 10 when made
};
static_assert(sizeof(qix_hit_pool) == 48);
static_assert(offsetof(qix_hit_pool, free_hits) == 8);
static_assert(offsetof(qix_hit_pool, query) == 16);
static_assert(offsetof(qix_hit_pool, index) == 24);
static_assert(offsetof(qix_hit_pool, scratch) == 32);

// An empty pool; null (nothing kept) when no memory.
qix_hit_pool* new_hit_pool_qix(void);
// The last given-back record reset (doc 100000000, score 0, text key empty,
// integer key 0), or a new one; null when no memory.
qix_hit* take_hit_qix(qix_hit_pool* pool);
// Keeps h for the next take; a record the pool cannot keep (no memory) is freed.
void give_back_hit_qix(qix_hit_pool* pool, qix_hit* h);
// Frees every kept record with its text key, then the pool. Nothing for null.
void free_hit_pool_qix(qix_hit_pool* pool);
