/*
 * Holds a taxonomy as linked lists threaded through int arrays and uses it to count concepts in a
 * search result. A head cell per concept leads to a link, and a next cell per link leads on; each
 * link sits in two lists, one followed downwards by marking and one followed upwards by counting.
 * Marking has to come first, because counting passes over a concept whose count is still 0. The
 * walks recurse and depend on cycles being refused when a link is added.
 */
#include "search/rank/result_set/concept_return.h"

#include "search/index/core/qix.h"
#include "search/rank/result_set/result_set.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// A stored "number + 1" cell: the number, or ABSENT for 0.
uint32_t unbiased(const int_array* a, uint32_t index) {
  uint32_t v = (uint32_t)get_int_array(a, index);
  return v ? v - 1 : ABSENT;
}

// Adds 1 to cell index of a, raising *bound past index; false when the cell cannot be stored.
bool raise(int_array* a, uint32_t* bound, uint32_t index) {
  if (!set_int_array(a, index, get_int_array(a, index) + 1)) return false;
  // Raised only after the store worked, so the bound is not moved for a cell that failed.
  if (index >= *bound) *bound = index + 1;
  return true;
}

// 1 when target can be reached from start by going up broader links (start included).
// The taxonomy is acyclic, so the walk ends; seen keeps a diamond from being walked twice.
bool reaches_upward(const qix_concept_return* t, uint32_t start, uint32_t target, uint8_t* seen) {
  if (start == target) return true;
  // A concept seen before did not lead to target, or the search would have ended there with true.
  if (seen[start]) return false;
  seen[start] = 1;
  for (uint32_t l = unbiased(t->first_broader, start); l != ABSENT; l = unbiased(t->next_broader, l))
    if (reaches_upward(t, (uint32_t)get_int_array(t->link_broader, l), target, seen)) return true;
  return false;
}

void mark_down(qix_search_result* r, const qix_concept_return* t, uint32_t c) {
  // A concept already at 1 was marked by this walk, with everything under it.
  if (get_int_array(r->concept_counts, c) == 1) return;
  // Written before going down, so a concept met again on a second path stops at the test above.
  if (!set_int_array(r->concept_counts, c, 1)) return;
  if (c >= r->concept_bound) r->concept_bound = c + 1;
  for (uint32_t l = unbiased(t->first_narrower, c); l != ABSENT; l = unbiased(t->next_narrower, l))
    mark_down(r, t, (uint32_t)get_int_array(t->link_narrower, l));
}

}  // namespace

qix_concept_return* new_qix_concept_return(void) {
  qix_concept_return* t = (qix_concept_return*)alloc_zeroed_mem(sizeof(qix_concept_return));
  if (!t) return nullptr;
  bool ok = (t->concept_names = new_d_strings(100)) && (t->names = new_hash_string(1000, 0));
  int_array** lists[] = {&t->term_concepts, &t->first_narrower, &t->first_broader, &t->link_narrower,
                         &t->link_broader,  &t->next_narrower,  &t->next_broader};
  // The record starts zeroed and nothing more is made after the first failure, so lists not
  // reached stay null and are passed over on release.
  for (int_array** a : lists) ok = ok && (*a = new_int_array(100));
  if (!ok) {
    free_qix_concept_return(t);
    return nullptr;
  }
  return t;
}

void free_qix_concept_return(qix_concept_return* t) {
  if (!t) return;
  // refcount leaves out one holder: at 2, two calls only lower it and the third frees.
  if (t->refcount) {
    t->refcount--;
    return;
  }
  if (t->concept_names) free_d_strings(t->concept_names, 0);
  free_hash_string(t->names);
  int_array* lists[] = {t->term_concepts, t->first_narrower, t->first_broader, t->link_narrower,
                        t->link_broader,  t->next_narrower,  t->next_broader};
  for (int_array* a : lists)
    if (a) free_array(a);
  free_mem(t);
}

uint32_t add_concept_qix_concept_return(qix_concept_return* t, const char* name) {
  if (!name || !*name) return ABSENT;
  uint32_t id = find_hash_string(name, t->names);
  if (id != ABSENT) return id;
  id = t->concept_count;
  // The hash takes the name first and gives it up again when the name table fails. concept_count
  // rises after both, so a failed add leaves the id free for the next name.
  if (set_hash_string(t->names, name, id) != id + 1) return ABSENT;
  if (append_d_strings(t->concept_names, name) == ABSENT) {
    remove_hash_string(t->names, name);
    return ABSENT;
  }
  t->concept_count = id + 1;
  return id;
}

uint32_t add_concept_link_qix_concept_return(qix_concept_return* t, uint32_t narrower, uint32_t broader) {
  if (narrower >= t->concept_count || broader >= t->concept_count || narrower == broader) return 0;
  // The counting walks follow links without a visited set (a concept reached
  // along two paths counts twice), so a cycle would never end them.
  uint8_t* seen = (uint8_t*)alloc_zeroed_mem(t->concept_count);
  if (!seen) return 0;
  // Looks for narrower above broader: with dogs under mammals under animals, linking animals under
  // dogs starts at dogs, arrives at animals and is refused.
  bool cycle = reaches_upward(t, broader, narrower, seen);
  free_mem(seen);
  if (cycle) return 0;
  uint32_t l = t->link_count;
  // The steps that can fail run while slot l is still in no list, and they include room for both
  // head cells. A failure thus leaves the old lists whole, and the next call writes the slot
  // again.
  bool ok = set_int_array(t->link_narrower, l, (int32_t)narrower) && set_int_array(t->link_broader, l, (int32_t)broader) &&
            set_int_array(t->next_narrower, l, get_int_array(t->first_narrower, broader)) &&
            set_int_array(t->next_broader, l, get_int_array(t->first_broader, narrower)) &&
            ensure_size_int_array(t->first_narrower, broader + 1) && ensure_size_int_array(t->first_broader, narrower + 1);
  if (!ok) return 0;
  // The new link goes in front, its next cells already holding the old heads. With mammals under
  // animals as link 0 and birds as link 1, the head of animals goes from 1 to 2, and next_narrower
  // of link 1 is 1, which leads on to link 0.
  set_int_array(t->first_narrower, broader, (int32_t)(l + 1));
  set_int_array(t->first_broader, narrower, (int32_t)(l + 1));
  t->link_count = l + 1;
  return 1;
}

uint32_t set_term_concept_qix_concept_return(qix_concept_return* t, uint32_t term, uint32_t concept_id) {
  if (concept_id >= t->concept_count || term >= ABSENT) return 0;
  return set_int_array(t->term_concepts, term, (int32_t)(concept_id + 1)) ? 1 : 0;
}

const char* get_concept_name_qix_concept_return(const qix_concept_return* t, uint32_t concept_id) {
  if (!t || concept_id >= t->concept_count) return nullptr;
  return get_d_strings(nullptr, t->concept_names, concept_id);
}

qix_concept_return* get_concept_return_qix(const qix* index) {
  if (!index || index->kind != QIX_LOCAL) return nullptr;
  return (qix_concept_return*)index->engine_object;
}

uint32_t find_concept_qix(const qix_concept_return* t, const char* name) {
  if (!t || !name || !t->names) return ABSENT;
  return find_hash_string(name, t->names);
}

void mark_concept_return_qix(qix_search_result* r, const qix_concept_return* t, uint32_t concept_id) {
  if (!r || !t || concept_id >= t->concept_count) return;
  mark_down(r, t, concept_id);
}

void count_concept_term_qix(qix_search_result* r, const qix_concept_return* t, uint32_t term) {
  if (!r || !t || term >= ABSENT) return;
  uint32_t c = unbiased(t->term_concepts, term);
  // A term without concept arrives here as ABSENT and is dropped by the range test before it can
  // serve as an index.
  if (c >= t->concept_count || get_int_array(r->concept_counts, c) == 0) return;
  if (!raise(r->concept_term_counts, &r->term_bound, term)) return;
  // The mark itself counts 1, so a concept reached by n occurrences along one path each stands at
  // n + 1.
  if (!raise(r->concept_counts, &r->concept_bound, c)) return;
  for (uint32_t l = unbiased(t->first_broader, c); l != ABSENT; l = unbiased(t->next_broader, l))
    count_concept_links_qix(r, t, (uint32_t)get_int_array(t->link_broader, l));
}

void count_concept_links_qix(qix_search_result* r, const qix_concept_return* t, uint32_t concept_id) {
  // A gap in the marks cuts off what lies above it on this path; another path may still get there.
  if (!r || !t || concept_id >= t->concept_count || get_int_array(r->concept_counts, concept_id) == 0) return;
  if (!raise(r->concept_counts, &r->concept_bound, concept_id)) return;
  for (uint32_t l = unbiased(t->first_broader, concept_id); l != ABSENT; l = unbiased(t->next_broader, l))
    count_concept_links_qix(r, t, (uint32_t)get_int_array(t->link_broader, l));
}
