/*
 * Creates, fills, resets and releases the question record and the term list it owns. Creation uses
 * zeroed memory, and when a member cannot be allocated the half-built record goes through the
 * normal release with owner 0. The term list keeps its texts in a two-dimensional table and the
 * number of valid alternatives per position in a parallel array, so those counts decide which
 * texts are visible. Resetting a question leaves its term list alone; that is emptied separately
 * before it is filled again.
 */
#include "search/qa/records/question_record.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "search/qa/records/last_holder.h"
#include "search/qa/transform/transformation.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

term_list_record* new_term_list_record(void) {
  term_list_record* t = (term_list_record*)alloc_zeroed_mem(sizeof(term_list_record));
  if (!t) return nullptr;
  t->alternative_counts = new_int_array(100);
  t->texts = new_array_2d(100);
  if (!t->alternative_counts || !t->texts) {
    free_term_list_record(t, 0);
    return nullptr;
  }
  return t;
}

void free_term_list_record(term_list_record* t, int32_t owner) {
  if (!last_holder(t, owner)) return;
  free_array(t->alternative_counts);
  free_d_strings_2d(t->texts);
  free_mem(t);
}

void empty_term_list_record(term_list_record* t) {
  t->position_count = 0;
  int_array* counts = t->alternative_counts;
  // Clears the whole array, not just the first position_count entries, because set_term can raise
  // the count of a position beyond position_count. Old texts stay in the table but are hidden by
  // the zero counts.
  for (uint32_t i = 0; i < counts->size; i++) counts->items[i] = 0;
}

// Positions are meant to be filled in ascending order, alternative 0 first: alternative 0 assigns
// position_count instead of taking a maximum. For example (2, 0, "john") gives position_count 3
// and count 1, then (2, 1, "jon") gives count 2; storing (2, 0) again would drop the count back to
// 1.
void set_term(term_list_record* t, uint32_t position, uint32_t alternative, const char* text) {
  if (!t || position >= 100000000u || alternative >= 100000000u) return;
  // The counts change only after the text is stored, so a failed store leaves the list as it was.
  if (set_d_strings_2d(t->texts, position, alternative, text) != 1) return;
  if (alternative == 0) {
    t->position_count = position + 1;
    set_int_array(t->alternative_counts, position, 1);
  } else if ((uint32_t)get_int_array(t->alternative_counts, position) < alternative + 1) {
    set_int_array(t->alternative_counts, position, (int32_t)alternative + 1);
  }
}

void dump_term_list(d_string* out, const term_list_record* t) {
  append_printf_d_string(out, "QQL_QUERY_NBOOL %d entries\n", (int32_t)t->position_count);
  for (uint32_t p = 0; p < t->position_count; p++) {
    uint32_t n = (uint32_t)get_int_array(t->alternative_counts, p);
    for (uint32_t a = 0; a < n; a++) {
      // An alternative that was skipped while a higher one was stored has no text and prints as a
      // lone space. A position with count 0 prints just the newline.
      const char* s = get_d_strings_2d(t->texts, p, a);
      append_printf_d_string(out, "%s ", s ? s : "");
    }
    append_char_d_string(out, '\n');
  }
}

question_record* new_question_record(void) {
  question_record* q = (question_record*)alloc_zeroed_mem(sizeof(question_record));
  if (!q) return nullptr;
  q->question = new_d_string(100);
  q->question_for_tokens = new_d_string(100);
  q->term_ids = new_int_array(100);
  q->terms = new_term_list_record();
  q->transformation = new_transformation_holder();
  q->set_names = new_d_strings(10);
  q->term_marks = new_d_string(100);
  q->constraint = new_d_string(100);
  if (!q->question || !q->question_for_tokens || !q->term_ids || !q->terms || !q->transformation ||
      !q->set_names || !q->term_marks || !q->constraint) {
    free_question_record(q, 0);
    return nullptr;
  }
  // The end mark goes into slot 0, so a new record reads as having no index terms.
  set_int_array(q->term_ids, 0, 100000001);
  reset_question_record(q);
  return q;
}

void free_question_record(question_record* q, int32_t owner) {
  if (!last_holder(q, owner)) return;
  free_d_string(q->question);
  free_d_string(q->question_for_tokens);
  free_array(q->term_ids);
  free_term_list_record(q->terms, 0);
  free_transformation_holder(q->transformation, 0);
  free_d_strings(q->set_names, 0);
  free_d_string(q->term_marks);
  free_d_string(q->constraint);
  free_mem(q);
}

void reset_question_record(question_record* q) {
  q->concept_set = 0;
  q->all_sets = 0;
  q->set_name_count = 0;
  clear_d_strings(q->set_names);
  // The marks are bytes addressed by term id, not a string, so the full capacity is zeroed and not
  // only the used length.
  if (q->term_marks->buf) memset(q->term_marks->buf, 0, q->term_marks->capacity);
  q->mark_count = 0;
  reset_d_string(q->constraint);
  q->max_entities = 20;
  q->max_concepts = 10;
  q->concept_search = 0;
}

void update_kind_question_record(question_record* q, int32_t kind) {
  if (q->kind == QUESTION_KIND_FIXED) return;
  if (kind == QUESTION_KIND_FIXED || kind == QUESTION_KIND_ROUTE) {
    // Kind 4 matches neither branch and is ignored here; the router assigns the kind directly
    // instead of going through this method.
    q->kind = kind;
  } else if (kind == QUESTION_KIND_READY && q->kind != QUESTION_KIND_ROUTE) {
    q->kind = kind;
  }
}
