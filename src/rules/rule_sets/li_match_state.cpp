/*
 * Builds, empties and frees the working memory that rule matching runs on, so that tables and
 * lists are allocated once and reused from text to text. Two clears serve two lifetimes: the reset
 * runs at the start of a text and again for each chunk, while the field work, filled before the
 * first chunk is cut, has to outlast those resets and is dropped separately. Match lists hold
 * records and a trigger set for the second pass. States and lists are freed by owner number and
 * reference count, and a half-built one goes through the same free function.
 */
#include "rules/rule_sets/li_match_state.h"

#include "cjk/universal_tagger/uhtagger.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "automata/at_l44/at_l44.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_classifier/li_classifier.h"
#include "rules/text_items/ti.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "tagging/htagger/htagger.h"
#include "extract/concepts/concepts.h"

namespace {

constexpr uint32_t LIST_RECORDS = 100;
constexpr uint32_t SECOND_SET_STATES = 100;
constexpr uint32_t RECORD_LIST_ENTRIES = 100;

// Accepts null, which lets objects whose construction stopped halfway pass through the free
// functions. Entries that the list owns are freed by the callers beforehand.
void free_ptr_list(ptr_array* a) {
  if (a) free_array(a);
}

void free_int(int_array* a) {
  if (a) free_array(a);
}

}  // namespace

// ---- match records and lists

li_match_record* new_li_match_record(void) {
  li_match_record* r = (li_match_record*)alloc_zeroed_mem(sizeof(li_match_record));
  if (!r) return nullptr;
  r->memory = new_int_array(RECORD_LIST_ENTRIES);
  r->params = new_int_array(RECORD_LIST_ENTRIES);
  // The record starts zeroed, so a list that could not be made is null here and the free function
  // skips it.
  if (!r->memory || !r->params) {
    free_li_match_record(r);
    return nullptr;
  }
  return r;
}

// Only the counts go back to zero. Both arrays keep their storage and old values, so a reader has
// to stop at the counts.
void clear_li_match_record(li_match_record* r) {
  if (!r) return;
  r->memory_count = 0;
  r->param_count = 0;
}

void free_li_match_record(li_match_record* r) {
  if (!r) return;
  free_int(r->memory);
  free_int(r->params);
  free_mem(r);
}

li_match_list* new_li_match_list(void) {
  li_match_list* l = (li_match_list*)alloc_zeroed_mem(sizeof(li_match_list));
  if (!l) return nullptr;
  l->records = new_ptr_array(LIST_RECORDS);
  // The second pass reads this set from the first list and matches it into the second list.
  l->second_set = (li_trigset*)alloc_zeroed_mem(sizeof(li_trigset));
  if (l->second_set) l->second_set->automaton = init_at_l44(SECOND_SET_STATES);
  if (!l->records || !l->second_set || !l->second_set->automaton) {
    // Owner, reference count and created are still zero from the allocation, so this call passes
    // the owner test, frees no records and releases whatever was made.
    free_li_match_list(l, 0);
    return nullptr;
  }
  return l;
}

// A wrong owner number leaves the list untouched. Counts of 0 and 1 both mean a last holder: with
// ref_count 3, two calls lower it to 2 and then 1, and the third frees.
void free_li_match_list(li_match_list* l, uint32_t owner) {
  if (!l || l->owner != owner) return;
  if (l->ref_count >= 2) {
    l->ref_count--;
    return;
  }
  // The walk is bounded by created, not by record_count, which stands for the matches of the
  // current pass.
  for (uint32_t i = 0; l->records && i < l->created; i++)
    free_li_match_record((li_match_record*)get_ptr_array(l->records, i));
  free_ptr_list(l->records);
  if (l->second_set) {
    if (l->second_set->automaton) release_at_l44(l->second_set->automaton, (int32_t)owner);
    // The automaton has just been released, so the pointer is dropped before the trigger set is
    // freed; otherwise the set would still refer to released memory.
    l->second_set->automaton = nullptr;
    free_li_trigset(l->second_set, l->second_set->owner);
  }
  free_mem(l);
}

// ---- the state

li_match_state* new_li_match_state(void) {
  li_match_state* s = (li_match_state*)alloc_zeroed_mem(sizeof(li_match_state));
  if (!s) return nullptr;
  // Each step runs only if all earlier ones succeeded. After the first failure nothing more is
  // allocated, and the remaining members stay null from the zeroed allocation.
  bool ok = (s->scratch = new_scratch_pool()) != nullptr;
  ok = ok && (s->nodes = new_int_array(1000000)) != nullptr;
  ok = ok && (s->slot_sizes = new_int_array(100000)) != nullptr;
  ok = ok && (s->constraints = new_int_array(100000)) != nullptr;
  ok = ok && (s->tagging = new_htagger_workspace()) != nullptr;
  ok = ok && (s->items = new_ti()) != nullptr;
  ok = ok && (s->classifier_work = new_li_classifier_matches()) != nullptr;
  ok = ok && (s->holder = new_pool_set_holder()) != nullptr;
  ok = ok && (s->concepts_work = new_concepts_workspace()) != nullptr;
  ok = ok && (s->first_list = new_li_match_list()) != nullptr;
  ok = ok && (s->second_list = new_li_match_list()) != nullptr;
  ok = ok && (s->predictors = new_hash_long(100)) != nullptr;
  ok = ok && (s->predictor_list = new_int_array(100)) != nullptr;
  ok = ok && (s->selection_a = new_int_array(100)) != nullptr;
  ok = ok && (s->selection_b = new_int_array(100)) != nullptr;
  ok = ok && (s->coref_links = new_hash_long(100)) != nullptr;
  ok = ok && (s->field_results = new_ptr_array(5)) != nullptr;
  ok = ok && (s->field_list_b = new_ptr_array(5)) != nullptr;
  ok = ok && (s->field_list_c = new_ptr_array(5)) != nullptr;
  ok = ok && (s->field_classifiers = new_ptr_array(10)) != nullptr;
  ok = ok && (s->field_ptrs_a = new_ptr_array(10)) != nullptr;
  ok = ok && (s->field_ptrs_b = new_ptr_array(10)) != nullptr;
  ok = ok && (s->field_ints_a = new_int_array(10)) != nullptr;
  ok = ok && (s->field_ptrs_c = new_ptr_array(10)) != nullptr;
  ok = ok && (s->field_strings_a = new_d_strings(10)) != nullptr;
  ok = ok && (s->field_strings_b = new_d_strings(10)) != nullptr;
  ok = ok && (s->field_ints_b = new_int_array(10)) != nullptr;
  ok = ok && (s->field_int_lists = new_ptr_array(10)) != nullptr;
  ok = ok && (s->field_table = new_hash_string(11, 1)) != nullptr;
  ok = ok && (s->field_ints_c = new_int_array(10)) != nullptr;
  ok = ok && (s->field_pair_ints = new_ptr_array(10)) != nullptr;
  ok = ok && (s->field_pair_strings = new_ptr_array(10)) != nullptr;
  ok = ok && (s->memo = new_hash_string(11, 0)) != nullptr;
  ok = ok && (s->memo_offsets = new_int_array(10)) != nullptr;
  ok = ok && (s->memo_values = new_int_array(100)) != nullptr;
  ok = ok && (s->merge_table = new_hash_string(111, 0)) != nullptr;
  ok = ok && (s->arg_groups = new_array_2d(10)) != nullptr;
  ok = ok && (s->arg_group_lengths = new_int_array(10)) != nullptr;
  ok = ok && (s->arg_specs = new_array_2d(10)) != nullptr;
  ok = ok && (s->arg_spec_counts = new_int_array(10)) != nullptr;
  ok = ok && (s->arg_spec_indexes = new_int_array(10)) != nullptr;
  ok = ok && (s->message = new_d_string(1000)) != nullptr;
  if (!ok) {
    // The owner is still 0 here, so 0 is the number that gets past the owner test.
    free_li_match_state(s, nullptr, 0);
    return nullptr;
  }
  return s;
}

int32_t set_owner_li_match_state(li_match_state* s, uint32_t owner) {
  if (!s) return 1;
  s->owner = owner;
  // The items carry the state's number because freeing the state passes that number on to free_ti.
  // They can be null while a multi match has set them aside.
  if (s->items) s->items->owner = owner;
  return 1;
}

// The table and both counters are cleared together; the offset and value arrays keep their storage
// and old contents.
void clear_memo_li_match_state(li_match_state* s) {
  if (!s) return;
  if (s->memo) clear_hash_string(s->memo);
  s->memo_count = 0;
  s->memo_used = 0;
}

int32_t reset_li_match_state(li_match_state* s) {
  if (!s) return 1;
  if (s->items) reset_ti(s->items);
  // Links are dropped per chunk, so a coreference chain never runs from one chunk into the next.
  if (s->coref_links) clear_hash_long(s->coref_links);
  clear_memo_li_match_state(s);
  s->params_present = 0;
  // Callers that need a running total save it before the reset and put it back after. If chunk one
  // leaves 40 items, the total is 40, becomes 0 here for chunk two and is restored to 40, which
  // keeps rule-tree node names from repeating.
  s->item_total = 0;
  s->matched_items = 0;
  // Making a holder allocates and zeroes a whole scratch pool; one that nobody
  // took anything from is what a new one would be, so it stays.
  if (!is_unused_pool_set_holder(s->holder)) {
    release_pool_set_holder(s->holder, 0);
    s->holder = new_pool_set_holder();
  }
  return 1;
}

// Frees what the lists point to but keeps the lists themselves. It must not move into the reset:
// that runs per chunk and would drop field results computed once for the whole text.
void clear_field_work_li_match_state(li_match_state* s) {
  if (!s) return;
  for (uint32_t i = 0; i < s->field_result_count; i++) {
    free_concepts_result((concepts_result*)get_ptr_array(s->field_results, i), 0);
    // Emptying the slot keeps a freed pointer from being reached again through the reused list.
    set_ptr_array(s->field_results, i, nullptr);
  }
  for (uint32_t i = 0; i < s->field_classifier_count; i++) {
    free_li_classifier_matches((li_classifier_matches*)get_ptr_array(s->field_classifiers, i));
    set_ptr_array(s->field_classifiers, i, nullptr);
  }
  // One count covers two parallel lists: with a count of 2, integer lists 0 and 1 and strings 0
  // and 1 are freed.
  for (uint32_t i = 0; i < s->field_pair_count; i++) {
    free_int((int_array*)get_ptr_array(s->field_pair_ints, i));
    free_d_string((d_string*)get_ptr_array(s->field_pair_strings, i));
    set_ptr_array(s->field_pair_ints, i, nullptr);
    set_ptr_array(s->field_pair_strings, i, nullptr);
  }
  if (s->field_table) clear_hash_string(s->field_table);
  for (uint32_t i = 0; i < s->field_int_list_count; i++) {
    free_int((int_array*)get_ptr_array(s->field_int_lists, i));
    set_ptr_array(s->field_int_lists, i, nullptr);
  }
  // With the counts at zero, a second call finds nothing to free.
  s->field_result_count = 0;
  s->field_classifier_count = 0;
  s->field_pair_count = 0;
  s->field_int_list_count = 0;
}

void free_li_match_state(li_match_state* s, li* rules, uint32_t owner) {
  if (!s || s->owner != owner) return;
  if (s->ref_count >= 2) {
    s->ref_count--;
    return;
  }
  // Has to come before the pointer lists are freed, since the entries can be reached only through
  // them. If construction stopped before field_results existed, the counts are zero and there is
  // nothing to clear.
  if (s->field_results) clear_field_work_li_match_state(s);
  free_ti(s->items, rules, owner);
  release_scratch_pool(s->scratch, (int32_t)owner);
  free_pool_set_holder(s->holder, owner);
  free_int(s->nodes);
  free_int(s->slot_sizes);
  free_int(s->constraints);
  free_htagger_workspace(s->tagging, 0);
  free_uhtagger_context(s->utagging, 0);
  free_li_classifier_matches(s->classifier_work);
  free_concepts_result(s->concepts_found, 0);
  free_concepts_workspace(s->concepts_work, 0);
  // The lists keep owner 0 whatever number the state was given. Passing the state's owner instead
  // would fail their owner test and leave them allocated.
  free_li_match_list(s->first_list, 0);
  free_li_match_list(s->second_list, 0);
  free_hash_long(s->predictors);
  free_int(s->predictor_list);
  free_int(s->selection_a);
  free_int(s->selection_b);
  free_hash_long(s->coref_links);
  free_ptr_list(s->field_results);
  free_ptr_list(s->field_list_b);
  free_ptr_list(s->field_list_c);
  free_ptr_list(s->field_classifiers);
  free_ptr_list(s->field_ptrs_a);
  free_ptr_list(s->field_ptrs_b);
  free_int(s->field_ints_a);
  free_ptr_list(s->field_ptrs_c);
  free_d_strings(s->field_strings_a, 0);
  free_d_strings(s->field_strings_b, 0);
  free_int(s->field_ints_b);
  free_ptr_list(s->field_int_lists);
  free_hash_string(s->field_table);
  free_int(s->field_ints_c);
  free_ptr_list(s->field_pair_ints);
  free_ptr_list(s->field_pair_strings);
  free_hash_string(s->memo);
  free_int(s->memo_offsets);
  free_int(s->memo_values);
  free_hash_string(s->merge_table);
  free_int_array_2d(s->arg_groups);
  free_int(s->arg_group_lengths);
  free_int_array_2d(s->arg_specs);
  free_int(s->arg_spec_counts);
  free_int(s->arg_spec_indexes);
  free_d_string(s->message);
  free_mem(s);
}
