/*
 * Turns a question into a term list, a transformation text and a kind by trying routes in a fixed
 * order. The dictionary route needs the normalizer resources and reports false before it touches
 * the question, which lets the inexact route start from the same state. Both routes work through
 * the parser and normalizer held by the context, so their state belongs to one question at a time.
 * The rest of the code manages the router's owned resources and parses the info text of dictionary
 * entries.
 */
#include "search/qa/router/qis_router.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "search/qa/normalizer/normalizer.h"
#include "search/qa/qqd/qqd.h"
#include "search/qa/records/qa_context.h"
#include "search/qa/records/question_record.h"
#include "search/qa/syndic/syndic.h"
#include "search/qa/templates/templates.h"
#include "search/qa/transform/transformation.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

const char* text_of(const d_string* s) { return s && s->buf ? s->buf : ""; }

// The synonym-dictionary route; false when the dictionary has no key for the
// question or the entry's info text holds no item.
bool route_by_syndic(question_record* q, normalizer_resources* res, qa_context* c) {
  syndic_dictionary* d = res->syndic;
  syndic_parser_state* s = c->parser->state;
  syndic_workspace* w = c->normalizer->syndic;
  if (!d || !parse_question_syndic(s, text_of(q->question), d, w)) return false;
  // Both early exits come before the question is changed, so the caller can go on to another route
  // after false.
  if (read_info_pairs(c->info_pairs, text_of(s->entry->info)) == 0) return false;
  // The first pair's value selects the case: "[TYPE:AFF],[X:Y]" has AFF at index 0, so equivalents
  // are generated before the parse is copied and the exact transformation is written.
  if (strcmp(get_value_info_pair(c->info_pairs, 0), "AFF") == 0) generate_equic_syndic(s, d, 1, w);
  empty_term_list_record(q->terms);
  if (copy_equivalent_syndic(w->work, s, 0)) {
    syndic_parse* p = w->work;
    compute_texts_syndic(p, d, w);
    d_string* marked = new_d_string(100);
    // The position runs apart from the element index: skipped elements take no position, while an
    // element of two words takes two.
    uint32_t position = 0;
    for (uint32_t i = 0; marked && i < p->element_count; i++) {
      if (get_not_a_term_syndic(p, i)) continue;
      uint32_t words = get_word_count_syndic(p, i);
      if (words) {
        for (uint32_t k = 0; k < words; k++) set_term(q->terms, position++, 0, get_word_syndic(p, i, k));
      } else {
        // An element without words is stored as one marked concept text.
        mark_concept_word(marked, get_element_text_syndic(p, i));
        set_term(q->terms, position++, 0, marked->buf);
      }
    }
    free_d_string(marked);
  }
  write_exact_transformation(q->transformation, s, d, w);
  // A failed normalization does not undo the dictionary match: the second text becomes an empty
  // SCRAMBLE and the question is still ready.
  if (!normalize_question(c->parser, text_of(q->question), res, c->normalizer)) {
    set_d_string(q->transformation->second, "SCRAMBLE[]");
    q->transformation->second_flag = 0;
  }
  q->kind = QUESTION_KIND_READY;
  return true;
}

// The inexact route: every normalized word with its forms is one position.
void route_inexact(question_record* q, normalizer_resources* res, qa_context* c) {
  if (!normalize_question(c->parser, text_of(q->question), res, c->normalizer)) {
    q->kind = QUESTION_KIND_NO_ROUTE;
    return;
  }
  term_list* terms = c->parser->terms;
  empty_term_list_record(q->terms);
  uint32_t position = 0;
  for (uint32_t i = 0; i < terms->count; i++) {
    if (!is_word_term_list(terms, i)) continue;
    uint32_t n = get_variant_count_term_list(terms, i);
    // Variants are stored from j = 0 upwards, as set_term needs: 0 opens the position and later
    // ones raise its count. Terms that are not words get no position and appear only in the
    // transformation.
    for (uint32_t j = 0; j < n; j++) set_term(q->terms, position, j, get_variant_term_list(terms, i, j));
    position++;
  }
  write_scramble_transformation(q->transformation, terms, 0);
  q->kind = QUESTION_KIND_READY;
}

}  // namespace

qis_router* new_qis_router(void) { return (qis_router*)alloc_zeroed_mem(sizeof(qis_router)); }

void free_qis_router(qis_router* r, int32_t owner) {
  if (!r || r->owner != owner) return;
  // Counts of 0 and 1 both mean the last holder, so a router straight from new_qis_router is freed
  // by one release.
  if (r->refcount >= 2) {
    r->refcount--;
    return;
  }
  free_normalizer_resources(r->resources, 0);
  free_qqd(r->decomposition, 0);
  free_mem(r);
}

qqd* load_qqd_qis_router(qis_router* r, const char* path) {
  if (!r || !path) return nullptr;
  qqd* q = load_qqd(path);
  if (!q) return nullptr;
  // The old file is released only after the new one has loaded, so a failed load leaves the router
  // usable.
  free_qqd(r->decomposition, 0);
  r->decomposition = q;
  return q;
}

lei_d* get_engine_qis_router(qis_router* r) { return r && r->decomposition ? r->decomposition->engine : nullptr; }

// In "[TYPE:AFF]" the colon is at offset 5 and the closing bracket at 9, so the name gets 5 - 0 -
// 1 = 4 characters and the value 9 - 5 - 1 = 3. Pieces are cut at commas first, so neither part
// can contain one. A null text empties the list.
uint32_t read_info_pairs(info_pair_list* l, const char* text) {
  if (!l) return 0;
  l->count = 0;
  if (!text) return 0;
  const char* piece = text;
  while (*piece) {
    const char* end = strchr(piece, ',');
    if (!end) end = piece + strlen(piece);
    const char* colon = piece;
    while (colon < end && *colon != ':') colon++;
    const char* close = colon < end ? colon + 1 : end;
    while (close < end && *close != ']') close++;
    if (*piece == '[' && colon < end && close < end) {
      // highest counts the pairs allocated so far and count those in use. Pairs from earlier calls
      // are refilled, and a new one is made only when all are taken.
      if (l->count == l->highest) {
        qa_text_pair* fresh = new_qa_text_pair();
        if (!fresh || !set_ptr_array(l->pairs, l->highest, fresh)) {
          // The array did not take the new pair, so it is freed here; the pairs already read stay
          // valid and are counted in the result.
          free_qa_text_pair(fresh);
          return l->count;
        }
        l->highest++;
      }
      qa_text_pair* pair = (qa_text_pair*)l->pairs->items[l->count++];
      set_n_d_string(pair->first, piece + 1, (uint64_t)(colon - piece - 1));
      set_n_d_string(pair->second, colon + 1, (uint64_t)(close - colon - 1));
    }
    piece = *end ? end + 1 : end;
  }
  return l->count;
}

int32_t route_question_qis_router(question_record* q, qis_router* r, qa_context* c) {
  if (!q || !r || !c) return 1;
  if (q->concept_search) {
    // Without a qqd there is no tokenizer to read with: the question keeps its kind.
    if (read_query_string(q, text_of(q->question_for_tokens), r->decomposition, c->templates))
      q->kind = QUESTION_KIND_READY;
    return 1;
  }
  // Once a decomposition file is loaded the later routes are not tried, even when no template
  // answers; the kind then stays as the template step left it.
  if (r->decomposition) {
    answer_with_template(q, r->decomposition, c->templates);
    return 1;
  }
  if (r->resources && route_by_syndic(q, r->resources, c)) return 1;
  if (get_inexact_qis_router() && r->resources) {
    route_inexact(q, r->resources, c);
    return 1;
  }
  q->kind = QUESTION_KIND_NO_ROUTE;
  return 1;
}
