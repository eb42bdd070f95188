/*
 * Collects the entities of a concept search and merges the collections of several partial results
 * into one ranked by score. Entities and items live in parallel tables, and an entity owns a run
 * of consecutive items, given by its first item and its item count. Items go to the entity added
 * last, so an entity's items must be added before the next entity. The merge ranks references into
 * the parts, then replays the leading ones through the same two add functions.
 */
#include "search/rank/result_set/concept_search.h"

#include "search/index/core/qix.h"
#include "search/rank/result_set/result_set.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"

qix_concept_search* new_qix_concept_search(void) {
  qix_concept_search* c = (qix_concept_search*)alloc_zeroed_mem(sizeof(qix_concept_search));
  if (!c) return nullptr;
  bool ok = (c->names = new_d_strings(10)) && (c->scores = new_float_array(10)) &&
            (c->numbers = new_int_array(10)) && (c->item_counts = new_int_array(10)) &&
            (c->first_items = new_int_array(10)) && (c->item_texts[0] = new_d_strings(10)) &&
            (c->item_texts[1] = new_d_strings(10)) && (c->item_texts[2] = new_d_strings(10)) &&
            (c->item_numbers = new_int_array(10));
  if (!ok) {
    free_qix_concept_search(c);
    return nullptr;
  }
  return c;
}

void free_qix_concept_search(qix_concept_search* c) {
  if (!c) return;
  d_strings* lists[] = {c->names, c->item_texts[0], c->item_texts[1], c->item_texts[2]};
  for (d_strings* l : lists)
    if (l) free_d_strings(l, 0);
  void* arrays[] = {c->scores, c->numbers, c->item_counts, c->first_items, c->item_numbers};
  for (void* a : arrays)
    if (a) free_array(a);
  free_mem(c);
}

// The number and score tables keep their old cells; those past the counts are stale and get
// overwritten as entities and items are added.
void clear_qix_concept_search(qix_concept_search* c) {
  c->entity_count = 0;
  c->item_count = 0;
  c->best_score = 0;
  clear_d_strings(c->names);
  for (d_strings* l : c->item_texts) clear_d_strings(l);
}

uint32_t add_entity_qix_concept_search(qix_concept_search* c, const char* name, float score, int32_t number) {
  uint32_t e = c->entity_count;
  // Writes slot e while entity_count still excludes it, so a failed add is not counted. The item
  // count must be set to 0 here because the cell may hold a value from before a clear.
  bool ok = set_d_strings(c->names, e, name ? name : "") && set_float_array(c->scores, e, score) &&
            set_int_array(c->numbers, e, number) && set_int_array(c->item_counts, e, 0) &&
            set_int_array(c->first_items, e, (int32_t)c->item_count);
  if (!ok) {
    report_error_text(ERR_MEMORY, "no memory for the concept search");
    return 100000000;
  }
  // The first entity sets the best score whatever it is: a lone score of -2 gives -2, not the 0
  // left by the clear.
  if (c->entity_count == 0 || score > c->best_score) c->best_score = score;
  c->entity_count++;
  return e;
}

uint32_t add_item_qix_concept_search(qix_concept_search* c, const char* first, const char* second,
                                     const char* third, int32_t number) {
  if (!c->entity_count) return 0;
  uint32_t i = c->item_count;
  const char* texts[] = {first, second, third};
  bool ok = set_int_array(c->item_numbers, i, number) != nullptr;
  for (uint32_t k = 0; ok && k < 3; k++) ok = set_d_strings(c->item_texts[k], i, texts[k] ? texts[k] : "");
  if (!ok) {
    report_error_text(ERR_MEMORY, "no memory for the concept search");
    return 0;
  }
  c->item_count++;
  // The cell exists, since an entity gets its item count on being added. It rises only once the
  // number and the three texts are stored.
  c->item_counts->items[c->entity_count - 1]++;
  return 1;
}

namespace {

struct ranked_entity {
  float score;
  uint32_t order;  // gathering order: part, then entity
  const qix_concept_search* from;
  uint32_t entity;
};

// Higher scores come first, equal ones in gathering order. As order is unique, the result does not
// hang on how the sort treats ties: scores 0.9, 0.4, 0.9 come out as orders 0, 2, 1.
int32_t compare_ranked(const void* a, const void* b) {
  const ranked_entity* x = (const ranked_entity*)a;
  const ranked_entity* y = (const ranked_entity*)b;
  if (x->score != y->score) return x->score > y->score ? -1 : 1;
  return x->order < y->order ? -1 : x->order > y->order ? 1 : 0;
}

// A stored cell, or 0 / "" where a part read from a remote reply holds less.
int32_t int_at(const int_array* a, uint32_t i) { return a && i < a->size ? a->items[i] : 0; }
const char* text_at(const d_strings* l, uint32_t i) {
  const char* t = l && i < l->count ? get_d_strings(nullptr, l, i) : nullptr;
  return t ? t : "";
}

}  // namespace

void merge_concept_search_results_qix(qix_search_result* merged, uint32_t max_entities, qix*, qix_query_context*) {
  if (!merged->concept_search && !(merged->concept_search = new_qix_concept_search())) {
    report_error_text(ERR_MEMORY, "no memory for the concept search");
    return;
  }
  qix_concept_search* out = (qix_concept_search*)merged->concept_search;
  clear_qix_concept_search(out);
  uint64_t n = 0;
  for (uint32_t p = 0; p < merged->merge_count; p++) {
    const qix_concept_search* c = (const qix_concept_search*)((qix_search_result*)merged->merge_parts->items[p])->concept_search;
    if (c) n += c->entity_count;
  }
  // Asks for one element when there are no entities, since a null for a request of 0 bytes would
  // pass for lack of memory.
  ranked_entity* all = (ranked_entity*)alloc_mem(sizeof(ranked_entity) * (n ? n : 1));
  if (!all) {
    report_error_text(ERR_MEMORY, "no memory for the concept search");
    return;
  }
  uint32_t at = 0;
  float best = 0;
  bool any = false;
  for (uint32_t p = 0; p < merged->merge_count; p++) {
    const qix_concept_search* c = (const qix_concept_search*)((qix_search_result*)merged->merge_parts->items[p])->concept_search;
    if (!c) continue;
    if (c->entity_count && (!any || c->best_score > best)) best = c->best_score, any = true;
    for (uint32_t e = 0; e < c->entity_count; e++, at++) {
      float s = 0;
      get_float_array(c->scores, e, &s);
      all[at] = {s, at, c, e};
    }
  }
  sort_items_qix(all, at, sizeof(ranked_entity), compare_ranked);
  // The cut comes after the sort over the parts: with 0.9 and 0.2 in one, 0.5 in another and a
  // limit of 2, 0.9 and 0.5 stay.
  for (uint32_t k = 0; k < at && k < max_entities; k++) {
    const qix_concept_search* c = all[k].from;
    uint32_t e = all[k].entity;
    // Going on after a failed add would hang this entity's items on the one before it.
    if (add_entity_qix_concept_search(out, text_at(c->names, e), all[k].score, int_at(c->numbers, e)) == 100000000)
      break;
    uint32_t first = (uint32_t)int_at(c->first_items, e);
    uint32_t count = (uint32_t)int_at(c->item_counts, e);
    // A run from 4 with count 3 is items 4 to 6; should the part hold only 6 items, copying ends
    // after item 5.
    for (uint32_t i = first; i < first + count && i < c->item_count; i++)
      add_item_qix_concept_search(out, text_at(c->item_texts[0], i), text_at(c->item_texts[1], i),
                                  text_at(c->item_texts[2], i), int_at(c->item_numbers, i));
  }
  free_mem(all);
  // best also covers entities cut off by the limit: with max_entities 0 nothing is copied, yet a
  // best of 0.9 is kept.
  if (any && best > out->best_score) out->best_score = best;
}
