// qix_feature_set: the query-term positions of the hits of one result list,
// and the relevance features computed from them, one entry per hit.
//
// Each entry holds, per query term found in its hit, the record
// {u32 query term index, u32 position count, the positions ascending}. The
// four feature arrays are indexed by entry; their item pointers are cached
// after every resize. A set is shared by reference count: the first word
// counts the holders (1 on creation), release frees at the last one.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct id_table;
struct int_array;
struct float_array;

struct qix_feature_holder {
  uint32_t refcount;
  int32_t owner;
  id_table* table;
};
static_assert(sizeof(qix_feature_holder) == 16);

struct qix_feature_set {
  qix_feature_holder holder;
  uint32_t count;              // entries the arrays hold
  uint32_t pad20;
  int_array* spans;            // window span per entry
  int32_t* span_items;
  float_array* proximity;
  float* proximity_items;
  float_array* position;
  float* position_items;
  float_array* density;
  float* density_items;
};
static_assert(sizeof(qix_feature_set) == 88);
static_assert(offsetof(qix_feature_set, count) == 16);
static_assert(offsetof(qix_feature_set, spans) == 24);
static_assert(offsetof(qix_feature_set, proximity) == 40);
static_assert(offsetof(qix_feature_set, position) == 56);
static_assert(offsetof(qix_feature_set, density) == 72);

// A new empty set with arrays of capacity entries and one reference, or null.
qix_feature_set* new_qix_feature_set(uint32_t capacity);
// Empties the position records and zeroes the features; the arrays are kept.
void clear_qix_feature_set(qix_feature_set* s);
// The arrays hold at least size entries (count = size, new ones zero); 1, or 0
// when no memory (nothing changed).
int32_t resize_qix_feature_set(qix_feature_set* s, uint32_t size);
// Releases one reference; frees at the last one. Nothing for null.
void release_qix_feature_set(qix_feature_set* s, int32_t owner);
// The same as release_qix_feature_set.
void free_qix_feature_set(qix_feature_set* s, int32_t owner);
// Stores position_count x 4 + 8 bytes of record ({term index, count,
// positions}) under entry; 1, or 0 when no memory. The third argument is unused.
int32_t add_positions_qix_feature_set(qix_feature_set* s, uint32_t entry, uint32_t ignored,
                                      const uint32_t* record, uint32_t position_count);
