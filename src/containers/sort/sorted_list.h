// sorted_list: binary heap of item pointers under a caller's compare, giving
// its largest item first (direction 1, the default) or its smallest
// (direction 0). The items belong to the caller.
//
// It is also the engine's in-place sort of fixed-size records
// (add_items_sorted_list): pointers to all records go into the heap and the
// records come back out in order through the list's scratch buffer. A list
// kept by the caller makes repeated sorts allocation-free once its pointer
// array and scratch are large enough. The sort is not stable.
//
// A list has a plain compare or a compare with user data; each sort installs
// its own and clears the other. When only one is set every operation uses it.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct ptr_array;
struct d_string;

// Negative, 0 or positive as item a compares below, equal to or above item b.
typedef int32_t (*sorted_list_compare_fn)(const void* a, const void* b);
typedef int32_t (*sorted_list_compare_data_fn)(const void* a, const void* b, void* user_data);

struct sorted_list {
  uint32_t refcount;  // 0 at creation
  int32_t owner;      // 0 at creation
  uint32_t count;
  ptr_array* items;   // heap order: children of i at 2i + 1 and 2i + 2
  int32_t direction;  // 1 largest first, 0 smallest first
  sorted_list_compare_fn compare;
  void* user_data;
  sorted_list_compare_data_fn compare_data;
  d_string* scratch;  // records gathered by the sorts
};
static_assert(sizeof(sorted_list) == 64);
static_assert(offsetof(sorted_list, count) == 8);
static_assert(offsetof(sorted_list, items) == 16);
static_assert(offsetof(sorted_list, direction) == 24);
static_assert(offsetof(sorted_list, compare) == 32);
static_assert(offsetof(sorted_list, user_data) == 40);
static_assert(offsetof(sorted_list, compare_data) == 48);
static_assert(offsetof(sorted_list, scratch) == 56);

// A new empty sorted list whose pops give its largest item first under compare
// (negative, 0 or positive as a sorts before, equal to or after b), with room for
// capacity item pointers before it grows. Released with release_sorted_list.
// Null when no memory.
sorted_list* new_sorted_list(uint32_t capacity, sorted_list_compare_fn compare);
// New empty list whose pops give its smallest item first (under compare), with
// room for capacity item pointers before it grows; null when no memory.
// Release it with release_sorted_list.
sorted_list* new_min_sorted_list(uint32_t capacity, sorted_list_compare_fn compare);
// Adds the item pointer to list l in its heap place (the item stays the
// caller's); returns the list's new count, or the old one (nothing added) when
// its pointer array cannot grow. l must not be null.
uint32_t push_sorted_list(sorted_list* l, void* item);
// The item list l would pop next (its largest under compare for direction 1,
// its smallest for direction 0), left in the list; null when the list is
// empty. l must not be null.
void* top_sorted_list(const sorted_list* l);
// Removes and returns the item that comes first in list l (its largest under
// compare for direction 1, its smallest for direction 0); the item is the
// caller's, never freed by the list. Null when the list is empty. l must not
// be null.
void* pop_sorted_list(sorted_list* l);
// 1 when list l holds no item (a pop would give null), else 0. l must not be
// null.
int32_t is_empty_sorted_list(const sorted_list* l);
// Restores the heap order of list l after the caller changed the item at
// position (from 0, in the list's heap order) so that it goes later: moves it
// down past the children that come before it under the list's compare and
// direction. position must be less than the item count; l must not be null.
void sift_down_sorted_list(sorted_list* l, uint32_t position);
// Moves the item at position down the heap to its place, ordering by the
// list's compare with user data; does nothing when the list has no such
// compare (a plain compare alone is not used here).
void sift_down_with_data_sorted_list(sorted_list* l, uint32_t position);
// Sorts n records of size bytes at array in place, ascending under compare with a list of
// direction 1 (also the temporary one made when list is null), descending with direction
// 0. A given list must be empty; it is left empty with compare installed.
void add_items_sorted_list(void* array, uint32_t n, uint32_t size, sorted_list_compare_fn compare,
                           sorted_list* list);
// The same with a compare that takes user_data.
void add_items_sorted_list_with_data(void* array, uint32_t n, uint32_t size, sorted_list_compare_data_fn compare,
                                     void* user_data, sorted_list* list);
// Drops one reference to the list on behalf of owner: nothing for a null list
// or another owner; at a refcount of 0 or 1 frees the list's pointer array, its
// scratch buffer and the record (never the items, which are the caller's),
// else lowers the refcount by 1.
void release_sorted_list(sorted_list* l, int32_t owner);
