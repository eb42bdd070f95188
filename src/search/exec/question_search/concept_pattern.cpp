/*
 * Matches a concept automaton against a context's flattened list of items and, separately, reports
 * the concept annotations a question selects. Matching uses an interning hash table as a work
 * queue: follow adds successor configurations while the loop in apply_hquery_pattern_tocc reads
 * them in order of arrival, and accepted ones go to the part's candidate table, which is merged
 * once at the end. The two reporting functions share the selection rule and the END-terminated
 * word list; one reads the flattened arrays, the other works out the same positions from a record
 * view.
 */
#include "search/exec/question_search/concept_pattern.h"

#include <string.h>

#include "search/index/records/qix_context.h"
#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/exec/question_search/concept_automaton.h"
#include "search/index/core/print_error_qix.h"
#include "containers/hash/hash_lset.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "search/qa/records/annotations.h"
#include "search/qa/records/answers.h"
#include "search/qa/records/question_record.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t NONE = 100000000;
constexpr uint32_t END = 100000001;

bool is_annotation(const qix_context* c, uint32_t i) { return c->annotation_marks->buf[i] == '1'; }
bool is_term(const qix_context* c, uint32_t i) { return c->term_marks->buf[i] != 0; }
uint32_t item_id(const qix_context* c, uint32_t i) { return (uint32_t)get_int_array(c->flat_ids, i); }
uint32_t item_span(const qix_context* c, uint32_t i) { return (uint32_t)get_int_array(c->flat_spans, i); }

// The work of one run: the next configuration is built in next.
struct run {
  fsobject* fso;
  fso_iter* it;
  hash_lset* table;
  int_array* next;
  const qix_context* c;
  uint32_t n;
  // Turns 0 at the first failed allocation; the loops test it, and the candidates are then not
  // merged.
  uint32_t ok;
};

// Interns (p, target, w + weight x 1000, outputs [+ covered term ids]) for
// every transition of state labelled label.
void follow(run& r, uint32_t state, uint32_t label, uint32_t p, uint32_t from, uint32_t to, int32_t w,
            const uint32_t* outputs, uint32_t output_count) {
  if (label == NONE) return;
  fsobject* f = r.fso;
  for (fso_iter* t = f->firstTransLetX(f, r.it, state, label, 0); t && r.ok; t = f->nextTransLetX(f, t, label, 0)) {
    uint32_t l[3];
    f->labelsX(f, l, t);
    float weight;
    memcpy(&weight, &l[1], sizeof weight);
    uint32_t k = 0;
    // next is rewritten from index 0 for each transition, and END hides what a longer earlier set
    // left behind. The scaled weight is cut to a whole number: 0.25 adds 250 to w.
    r.ok = set_int_array(r.next, k++, (int32_t)p) && set_int_array(r.next, k++, (int32_t)f->arrStateX(f, t)) &&
           set_int_array(r.next, k++, w + (int32_t)(weight * 1000.0f));
    for (uint32_t i = 0; r.ok && i < output_count; i++) r.ok = set_int_array(r.next, k++, (int32_t)outputs[i]) != nullptr;
    for (uint32_t i = from; r.ok && l[2] && i < to && i < r.n; i++)
      if (is_term(r.c, i)) r.ok = set_int_array(r.next, k++, (int32_t)item_id(r.c, i)) != nullptr;
    if (r.ok) r.ok = set_int_array(r.next, k, (int32_t)END) != nullptr;
    if (r.ok && add_set_hash_lset(r.table, (const uint32_t*)r.next->items) == NONE) r.ok = 0;
  }
}

}  // namespace

uint32_t apply_hquery_pattern_tocc(answer_part* part, qix_context* c, int32_t unit, int32_t context_number,
                                   fsobject* fso, question_record* q, qix* index, void*) {
  if (!part || !c || !fso) return 0;
  if (!c->formatted) {
    report_error_text(ERR_WARNING, "Non formatted concept");
    return 0;
  }
  candidate_table* cands = part->candidates;
  reset_candidate_table(cands);
  cands->document = unit;
  cands->context_offset = context_number;
  uint32_t any = any_term_label_qix(fso);
  run r = {fso, fso->getTransX(fso), new_hash_lset(64, 1024), new_int_array(64), c, c->flat_length, 1};
  uint32_t* outputs = (uint32_t*)alloc_mem((CONCEPT_OUTPUT_LIMIT + 1) * sizeof(uint32_t));
  if (!r.it || !r.table || !r.next || !outputs) r.ok = 0;
  // Each start gets its own search with a cleared table, beginning in state 0 with score 0 and no
  // outputs. For PERSON_[john smith] born the starts are 0, 2, 3 and 4, as the pair fills places 0
  // and 1.
  for (uint32_t s = 0; r.ok && s < r.n;) {
    clear_hash_lset(r.table);
    uint32_t start[4] = {s, 0, 0, END};
    if (add_set_hash_lset(r.table, start) == NONE) r.ok = 0;
    // set_count grows as follow adds sets, so this loop drains a queue. It ends because each
    // transition leads to a larger p.
    for (uint32_t v = 0; r.ok && v < r.table->set_count; v++) {
      const uint32_t* conf = get_set_pointer_hash_lset(r.table, v);
      uint32_t p = conf[0], state = conf[1];
      int32_t w = (int32_t)conf[2];
      uint32_t count = 0;
      const uint32_t* o = conf + 3;
      while (o[count] != END) count++;
      if (count > CONCEPT_OUTPUT_LIMIT) {
        print_error_qix("apply_hquery_pattern_tocc ERROR yy_output too int32_t\n");
        count = CONCEPT_OUTPUT_LIMIT;
      }
      // Copied out because follow adds sets to the table that conf points into, and the list is
      // needed again on each call.
      memcpy(outputs, o, count * sizeof(uint32_t));
      outputs[count] = END;
      // Accepting does not stop the search: longer matches from the same start are still explored.
      // The end p is taken before any pairs at p are passed.
      if (fso->stateType(fso, state))
        add_candidate(cands, w - (int32_t)(p - s), 0, (const int32_t*)outputs, (int32_t)s, (int32_t)p);
      if (p >= r.n) continue;
      // Pairs at one place are alternatives: each is tried from the same state and w, and p then
      // steps over the pair alone, so the walk can also enter the annotation and match its words
      // one by one.
      while (p < r.n && is_annotation(c, p) && r.ok) {
        uint32_t k = item_span(c, p);
        follow(r, state, item_id(c, p), p + 2 + k, p, p + 2 + k, w, outputs, count);
        p += 2;
      }
      if (p < r.n && is_term(c, p)) {
        uint32_t t = item_id(c, p);
        follow(r, state, t, p + 1, p, p + 1, w, outputs, count);
        // "?" stands for any one term.
        if (any != t) follow(r, state, any, p + 1, p, p + 1, w, outputs, count);
      }
    }
    // A start at an annotation goes on past all the pairs that start there.
    if (is_annotation(c, s)) {
      while (s < r.n && is_annotation(c, s)) s += 2;
    } else {
      s++;
    }
  }
  if (!r.ok) report_error_text(ERR_MEMORY, "out of memory");
  else merge_candidates(part->collection, cands, q, part);
  free_mem(outputs);
  if (r.it) fso->freeTransX(fso, r.it);
  if (r.table) free_hash_lset(r.table);
  free_array(r.next);
  (void)index;
  return 0;
}

uint32_t apply_concept_annotations_qix_context(annotation_state* s, qix_context* c, int32_t unit,
                                               int32_t context_number, question_record* q, qix* index) {
  if (!s || !c || !q || !index) return 0;
  if (!c->formatted) {
    report_error_text(ERR_WARNING, "Non formatted concept");
    return 0;
  }
  int_array* words = new_int_array(32);
  if (!words) return 0;
  uint32_t n = c->flat_length;
  for (uint32_t i = 0; i < n;) {
    if (!is_annotation(c, i)) {
      i++;
      continue;
    }
    uint32_t k = item_span(c, i), concept_id = item_id(c, i);
    // Both bounds are tested before the mark byte is read: an id must lie below mark_count and
    // inside the buffer.
    bool selected = q->all_sets || (concept_id < (uint32_t)q->mark_count && concept_id < q->term_marks->capacity && q->term_marks->buf[concept_id]);
    if (selected) {
      uint32_t m = 0, ok = 1;
      for (uint32_t j = i + 2; ok && j < i + 2 + k && j < n; j++)
        if (is_term(c, j)) ok = set_int_array(words, m++, (int32_t)item_id(c, j)) != nullptr;
      if (ok && set_int_array(words, m, (int32_t)END)) {
        const char* name = get_term_qix_alph(index->alph, concept_id);
        add_annotation(s, concept_id, name ? name : "", words->items, unit, context_number);
      }
    }
    // Only the pair is skipped, not its span, so annotations nested inside it are reported in
    // their turn.
    i += 2;
  }
  free_array(words);
  return 1;
}

uint32_t apply_concept_annotations_qix_view(annotation_state* s, qix_context_view* v, int32_t unit,
                                            int32_t context_number, question_record* q, qix* index) {
  if (!s || !v || !q || !index) return 0;
  uint32_t placed = v->annotation_count, terms = v->term_count;
  for (uint32_t a = 0; a < placed; a++) {
    const uint32_t* t = v->annotations + 3 * (uint64_t)a;
    uint32_t start = t[0], span = t[1], concept_id = t[2];
    bool selected = q->all_sets || (concept_id < (uint32_t)q->mark_count && concept_id < q->term_marks->capacity &&
                                     q->term_marks->buf[concept_id]);
    if (!selected) continue;
    // In the flattened form the annotation's pair stands at start + 2a and
    // covers the span items after it; term j stands at j plus two per
    // annotation starting at or before it, so the covered terms run from
    // start on while their place is inside the span.
    uint64_t end = (uint64_t)start + 2 * (uint64_t)a + 2 + span;
    // before starts at a + 1 and only moves forward, which relies on the view listing annotations
    // in order of start. In PERSON_[john smith] born in CITY_[paris], CITY_ has a = 1, start 4 and
    // span 1: end is 4 + 2 + 2 + 1 = 9, and paris, at 4 + 2 x 2 = 8, is covered. The sums are
    // 64-bit so that they cannot wrap.
    uint32_t before = a + 1, m = 0;
    for (uint32_t j = start; j < terms; j++) {
      while (before < placed && v->annotations[3 * (uint64_t)before] <= j) before++;
      if ((uint64_t)j + 2 * (uint64_t)before >= end) break;
      v->words[m++] = v->term_ids[j];
    }
    // words needs room for all the term ids plus this END, and is overwritten by the next selected
    // annotation.
    v->words[m] = END;
    const char* name = get_term_qix_alph(index->alph, concept_id);
    add_annotation(s, concept_id, name ? name : "", (const int32_t*)v->words, unit, context_number);
  }
  return 1;
}
