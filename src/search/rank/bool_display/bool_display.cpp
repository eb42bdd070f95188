/*
 * Turns the boolean terms of the shown hits into ranked display terms. A first pass over the hits
 * gives each term that matches a display prefix a slot and counts it there; a second weighs the
 * slots with weight_term_frequency_qix and pushes them on a bounded queue per group; the last
 * drains the queues into the result. The hash, arrays and queues belong to the query context and
 * are reused, so two calls must not run on one context at the same time.
 */
#include "search/rank/bool_display/bool_display.h"

#include <math.h>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_counts.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/rank/ranked_search/hit_compare.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/concept_return.h"
#include "search/rank/result_set/result_set.h"
#include "search/rank/boolean_search/result_list.h"
#include "containers/hash/hash_long.h"
#include "containers/string_map/ptr_pqueue.h"
#include "containers/trie/byte_count_table.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"

namespace {

// Stands for "none" in two places: what find_hash_long gives for a term without a slot, and the
// concept_return of a query that names no concept.
constexpr uint32_t ABSENT = 100000000;
constexpr double MOST = 4294967295.0;

// Truncated to an integer; 0 for NaN, infinities and negatives, MOST above it.
uint32_t truncated(double w) {
  // Written as !(w > 0) because every comparison with NaN is false, so NaN ends here too. Infinity
  // must be caught before the cap below, which would otherwise turn it into MOST.
  if (!(w > 0) || isinf(w)) return 0;
  // Converting a double beyond the range of uint32_t is undefined, so the cap comes before the
  // cast.
  return w >= MOST ? (uint32_t)MOST : (uint32_t)w;
}

uint32_t group_mode(const qix_search_query* q, uint32_t group) {
  return group < q->blnsort_count && q->blnsort ? (uint32_t)get_int_array(q->blnsort, group) : 0;
}

float group_balance(const qix_search_query* q, uint32_t group) {
  float k = 0;
  if (group < q->blnfbal_count && q->blnfbal) get_float_array(q->blnfbal, group, &k);
  return k;
}

int32_t by_first_word(const void* a, const void* b, void*) { return compare_uint_qix(a, b); }

// Slot records: term id, count, group (3 words each).
enum : uint32_t { SLOT_TERM = 0, SLOT_COUNT = 1, SLOT_GROUP = 2, SLOT_WORDS = 3 };

// Slot 2, for example, keeps its group at word 2 * 3 + 2 = 8.
uint32_t slot_word(const int_array* slots, uint32_t slot, uint32_t word) {
  return (uint32_t)get_int_array(slots, slot * SLOT_WORDS + word);
}

// The shown document's boolean terms, through the patch when there is one.
uint32_t doc_terms(const uint32_t** ids, qix* index, uint32_t doc, int_array* patched) {
  if (index->patch) {
    uint32_t n = get_doc_bool_terms_patched_qix(patched, index, doc);
    *ids = (const uint32_t*)patched->items;
    return n;
  }
  return get_doc_bool_terms_qix(index, doc, ids);
}

// Adds 1 to the term's slot in group, making the slot when new; false when no memory.
bool count_term(int_array* slots, uint32_t* slot_count, hash_long* slot_of_term, uint32_t term, uint32_t group) {
  uint32_t slot = find_hash_long(term, slot_of_term);
  if (slot == ABSENT) {
    slot = *slot_count;
    uint32_t at = slot * SLOT_WORDS;
    // The highest of the slot's three words goes first: once this checked write has made room, the
    // two lower ones fit without a check of their own.
    if (!set_int_array(slots, at + SLOT_GROUP, (int32_t)group)) return false;
    set_int_array(slots, at + SLOT_TERM, (int32_t)term);
    set_int_array(slots, at + SLOT_COUNT, 0);
    if (set_hash_long(slot_of_term, term, slot) != slot + 1) return false;
    (*slot_count)++;
  }
  uint32_t at = slot * SLOT_WORDS + SLOT_COUNT;
  set_int_array(slots, at, get_int_array(slots, at) + 1);
  return true;
}

}  // namespace

uint32_t weight_term_frequency_qix(uint32_t term, uint32_t x, uint32_t group, const qix_bool_counts* counts,
                                   qix* index, const qix_search_query* query, qix_query_context* context) {
  uint32_t mode = query ? group_mode(query, group) : 0;
  // Decided before the index is read, so a group without a mode keeps its plain count.
  if (mode < 1 || mode > 5) return x;
  if (!counts && mode >= 4) return 0;
  uint32_t f = get_row_count_qix(index, get_term_row_qix(index ? index->alph : nullptr, term, index));
  if (f == 0) return 0;
  uint32_t D = get_header_count_qix(index);
  // With D 1000, x 3 and f 2, mode 1 gives 1500, mode 2 gives 2121 (3000 / 1.4142) and mode 3
  // gives 4328 (3000 / 0.6931).
  switch (mode) {
    case 1:
      return truncated((float)D * (float)x / (float)f);
    case 2:
      return truncated((double)D * x / sqrt((double)f));
    case 3:
      // ln(1) is 0: a term seen once weighs as in mode 1.
      if (f <= 1) return truncated((float)D * (float)x / (float)f);
      return truncated((double)D * x / log((double)f));
    default: {
      float kk = group_balance(query, group);
      kk *= kk;
      // With k 1, x' 25, H 150 and f 50 this is 2 * 25 / 200 = 0.25, which mode 4 turns into 250
      // for a D of 1000. With k 0 the frequency f drops out, and a total of 0 then divides by
      // zero, which truncated turns into 0.
      float scaled = (1.0f + kk) * (float)counts->scaled_count / ((float)counts->total + kk * (float)f);
      return truncated(scaled * (mode == 4 ? (float)D : 100000000.0f));
    }
  }
}

void count_boolean_terms_qix(qix_search_result* r, const qix_result_list* shown, const qix_search_query* query,
                             qix* index, qix_query_context* context) {
  if (!r || !shown || !query || !index || !context) return;
  qix_bool_counts counts{};
  counts.total = r->total;
  // Scales counts from the shown hits up to the whole result: 500 hits with 20 shown give 25, so a
  // term counted 4 times stands for 100. With no hit shown no slot is made, and the fallback is
  // never multiplied in.
  double a = shown->count ? (double)r->total / shown->count : 100000000.0;

  uint32_t groups = query->blnrtn_count;
  if (!query->blnrtn || groups > query->blnrtn->count) groups = query->blnrtn ? query->blnrtn->count : 0;
  byte_count_table* prefixes = context->byte_counts;
  hash_long* slot_of_term = context->ids;
  int_array* slots = context->work[0];
  int_array* records = context->work[1];
  int_array* patched = context->work[2];
  if (!prefixes || !slot_of_term || !slots || !records || !patched) return;
  // A slot number left from an earlier query would send a term to the wrong record. The slots
  // array needs no clearing, as a new slot writes its three words.
  clear_hash_long(slot_of_term);
  clear_byte_count_table(prefixes);
  for (uint32_t g = 0; g < groups; g++) add_text_byte_count_table(prefixes, get_d_strings(nullptr, query->blnrtn, g));

  const qix_concept_return* concepts = query->concept_return != ABSENT ? get_concept_return_qix(index) : nullptr;
  uint32_t doc_count = get_doc_count_qix(index);
  uint32_t slot_count = 0;
  for (uint32_t h = 0; h < shown->count; h++) {
    uint32_t doc = shown->docs[h];
    if (doc >= doc_count) continue;
    const uint32_t* ids = nullptr;
    uint32_t n = doc_terms(&ids, index, doc, patched);
    for (uint32_t i = 0; i < n; i++) {
      uint32_t term = ids[i];
      if (concepts) count_concept_term_qix(r, concepts, term);
      if (!groups) continue;
      const char* text = get_term_qix_alph(index->alph, term);
      // The prefix table answers with the group number plus 1, keeping 0 for a term that no prefix
      // covers.
      uint32_t group = text ? find_prefix_byte_count_table(prefixes, text) : 0;
      if (group == 0) continue;
      if (!count_term(slots, &slot_count, slot_of_term, term, group - 1)) return;
    }
  }
  // Tested after the loop, not before, because the concept return counts terms even when the query
  // has no display groups.
  if (!groups) return;

  // MAXBLN comes with the request: a queue never holds more than the slots
  // there are, so a huge one costs no more room than that.
  uint32_t bound = query->maxbln < slot_count ? query->maxbln : slot_count;
  ptr_pqueue** heaps = ensure_heaps_qix_query_context(context, bound, groups);
  if (!heaps) return;
  for (uint32_t g = 0; g < groups; g++) reset_ptr_pqueue(heaps[g], bound, by_first_word, nullptr, nullptr);
  // Queue records (weight, term id), all made before the first push so that
  // the array no longer moves under the queued pointers.
  if (!reserve_int_array(records, 2 * slot_count)) return;
  for (uint32_t s = 0; s < slot_count; s++) {
    uint32_t term = slot_word(slots, s, SLOT_TERM), count = slot_word(slots, s, SLOT_COUNT);
    uint32_t group = slot_word(slots, s, SLOT_GROUP);
    counts.scaled_count = truncated(count * a);
    uint32_t weight = weight_term_frequency_qix(term, count, group, &counts, index, query, context);
    records->items[2 * s] = (int32_t)weight;
    records->items[2 * s + 1] = (int32_t)term;
  }
  // The queues hold pointers into records, which must stay untouched until they are drained.
  for (uint32_t s = 0; s < slot_count; s++)
    push_ptr_pqueue(heaps[slot_word(slots, s, SLOT_GROUP)], records->items + 2 * s);

  for (uint32_t g = 0; g < groups; g++) {
    ptr_pqueue* q = heaps[g];
    // Popped weakest first: the best lands at the end of this run, which is
    // then written backwards.
    uint32_t taken = 0;
    for (const uint32_t* rec; (rec = (const uint32_t*)pop_ptr_pqueue(q)) != nullptr; taken++) {
      // The patched array is free again once the documents are read, and it is refilled from the
      // start for every group.
      set_int_array(patched, taken * 2, (int32_t)rec[0]);
      set_int_array(patched, taken * 2 + 1, (int32_t)rec[1]);
    }
    // Weights popped as 3, 7, 9 are appended as 9, 7, 3.
    for (uint32_t i = taken; i-- > 0;) {
      uint32_t weight = (uint32_t)get_int_array(patched, 2 * i), term = (uint32_t)get_int_array(patched, 2 * i + 1);
      const char* text = get_term_qix_alph(index->alph, term);
      if (!text) continue;
      uint32_t at = r->term_count;
      // Text and count share one index, and term_count moves on after both are stored, so a failed
      // write leaves no half entry within the count.
      if (!set_d_strings(r->term_texts, at, text) || !set_int_array(r->term_counts, at, (int32_t)truncated(weight * a)))
        return;
      r->term_count = at + 1;
    }
  }
}
