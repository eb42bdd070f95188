#include "search/exec/question_search/concept_search_run.h"

#include <string.h>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/exec/question_search/concept_pattern.h"
#include "search/query/request/protocol_handler_record.h"
#include "search/index/records/qix_context.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_fatal.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/exec/question_search/concept_automaton.h"
#include "search/exec/question_search/concept_query.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm.h"
#include "containers/string_map/ptr_pqueue.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_listing.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "search/qa/records/annotations.h"
#include "search/qa/records/answers.h"
#include "search/qa/records/qa_context.h"
#include "search/qa/records/question_record.h"
#include "search/qa/qqd/qqd.h"
#include "search/qa/router/qis_router.h"
#include "search/qa/transform/transformation.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/static_tables/int_multimap.h"

namespace {

constexpr uint32_t NONE = 100000000;
constexpr uint32_t END = 100000001;

int32_t ranks_above(const void* a, const void* b, void*) {
  const concept_rank_item* x = (const concept_rank_item*)a;
  const concept_rank_item* y = (const concept_rank_item*)b;
  if (x->key != y->key) return x->key > y->key ? 1 : -1;
  // The earlier of two equal items stays: a newcomer must be strictly better.
  return x->order < y->order ? 1 : (x->order > y->order ? -1 : 0);
}

void out_of_memory() { report_error_text(ERR_MEMORY, "out of memory"); }

// Builds the question's concept automaton into its transformation holder's
// first slot; an EXACT table with a SCRAMBLE beside it searches both.
void build_automaton(transformation_holder* h, qix_alph* a, qix_query_context* context) {
  if (!h || !h->primary) return;
  for (uint32_t i = 0; i < 4; i++) {
    if (h->automata[i]) h->automata[i]->clearFSO(h->automata[i]);
  }
  if (!h->parsed && !(h->parsed = new_parsed_transformation())) {
    out_of_memory();
    return;
  }
  if (!parse_transformation(h->parsed, h->primary->buf)) return;
  switch (h->parsed->kind) {
    case TRANSFORMATION_FSO:
      build_fso_from_text_qix(h, a, h->primary->buf, context);
      return;
    case TRANSFORMATION_SCRAMBLE:
      build_fso_from_exemplars_qix(h, a, h->parsed, context);
      return;
    case TRANSFORMATION_EXACT:
      break;
    default:
      return;
  }
  if (!build_fso_from_pattern_table_qix(h, a, h->parsed, context)) return;
  if (!h->second || !h->second->len) return;
  transformation_holder* second = new_transformation_holder();
  parsed_transformation* parsed = new_parsed_transformation();
  if (!second || !parsed) {
    out_of_memory();
  } else if (parse_transformation(parsed, h->second->buf) && parsed->kind == TRANSFORMATION_SCRAMBLE &&
             build_fso_from_exemplars_qix(second, a, parsed, context) && second->automata[0] &&
             h->automata[0]) {
    fsobject* det = det_simple_fsobject_buff(nullptr, second->automata[0], 0);
    fsobject* both = det ? union_fso(h->automata[0], det) : nullptr;
    fsobject* pruned = nullptr;
    if (both) {
      gmnm_fso_buff(both, 0, nullptr, nullptr, nullptr);
      pruned = prune_fso(both, 0);
    }
    if (pruned) {
      release_or_destroy_fso(h->automata[0]);
      h->automata[0] = pruned;
    } else if (det) {
      out_of_memory();
    }
    release_or_destroy_fso(both);
    release_or_destroy_fso(det);
  }
  free_parsed_transformation(parsed);
  free_transformation_holder(second, 0);
}

// The number of context records of unit.
uint32_t context_count(qix* index, uint32_t unit) {
  const qix_docs* docs = index->docs;
  if (!docs || !index->vdoc_contexts || unit >= docs->unit_count) return 0;
  uint64_t first = index->vdoc_contexts[unit];
  uint64_t end = unit + 1 < docs->unit_count ? index->vdoc_contexts[unit + 1] : index->context_length;
  return end > first && end - first < NONE ? (uint32_t)(end - first) : 0;
}

// The vterm the scan walks: the concept query's root, or the question alone
// when the query names no concept (an empty sentence operator matches nothing).
vterm* scan_root(qix_query_bundle* b) {
  if (!b->pool || !b->pool->count) return nullptr;
  vterm* root = (vterm*)get_ptr_array(b->pool->vterms, 0);
  if (!root || root->kind != VTERM_BOOL || !root->bool_part) return root;
  vterm_bool* and_part = root->bool_part;
  if (and_part->op == VTERM_SENT) return and_part->count ? root : nullptr;
  if (and_part->op != VTERM_AND || and_part->count != 2) return root;
  vterm* sent = (vterm*)get_ptr_array(and_part->children, 1);
  if (sent && sent->kind == VTERM_BOOL && sent->bool_part && sent->bool_part->op == VTERM_SENT &&
      !sent->bool_part->count)
    return (vterm*)get_ptr_array(and_part->children, 0);
  return root;
}

// The question as a query: every question word the index knows, all
// required, and the request's BSEARCH_AND expression beside them.
d_string* question_query_text(question_record* q, qix_alph* a) {
  d_string* out = new_d_string(64);
  if (!out) return nullptr;
  uint32_t parts = 0;
  d_string* body = new_d_string(64);
  if (!body) {
    free_d_string(out);
    return nullptr;
  }
  for (uint32_t i = 0; q->term_ids && i < q->term_ids->size; i++) {
    uint32_t id = (uint32_t)get_int_array(q->term_ids, i);
    if (id == END) break;
    const char* text = id < NONE ? get_term_qix_alph(a, id) : nullptr;
    if (!text) continue;
    append_d_string(body, parts ? ",^" : "^");
    append_d_string(body, text);
    append_d_string(body, "^");
    parts++;
  }
  if (q->constraint && q->constraint->len) {
    if (parts) append_d_string(body, ",");
    append_d_string(body, q->constraint->buf);
    parts++;
  }
  if (parts > 1) append_d_string(out, "(AND,");
  if (parts) append_d_string(out, body->buf);
  if (parts > 1) append_d_string(out, ")");
  free_d_string(body);
  return out;
}

// Marks the term ids of the selected concept sets that the set table holds
// in q's term marks.
void mark_sets(question_record* q, qix_alph* a, hash_string* sets, qix_query_context* context) {
  if (!q->concept_set || !q->set_names || !q->term_marks || !sets) return;
  for (int32_t i = 0; i < q->set_name_count; i++) {
    const char* set = get_d_strings(nullptr, q->set_names, (uint32_t)i);
    if (!set || find_hash_string(set, sets) >= NONE) continue;
    d_string* name = new_copy_d_string(set);
    if (!name) return;
    uint32_t id = lookup_term_qix_alph(a, name->buf, 0, 0, 0, context ? context->scratch : nullptr);
    free_d_string(name);
    if (id >= NONE) continue;
    if (q->term_marks->len <= id) {
      if (!reserve_d_string(q->term_marks, (uint64_t)id + 2)) return;
      memset(q->term_marks->buf + q->term_marks->len, 0, id + 1 - q->term_marks->len);
      set_len_d_string(q->term_marks, (uint64_t)id + 1);
    }
    q->term_marks->buf[id] = 1;
    if ((int32_t)id + 1 > q->mark_count) q->mark_count = (int32_t)id + 1;
  }
}

// The trace of a question: the automaton's listing, a rule, then the
// transformation text it was built from.
void write_trace(d_string* out, fsobject* automaton, transformation_holder* h) {
  if (!out) return;
  if (automaton) sprint_fso(out, automaton);
  else reset_d_string(out);
  append_d_string(out, "-------------------------------------------------\n");
  if (h && h->primary) append_d_string(out, h->primary->buf);
}

// Answers ranked from..to (inclusive) by count, and for each its documents
// ranked from_d .. min(found, to_d) - 1 by score. False, with no answer
// shown, after a report when memory runs out.
bool rank_answers(qa_result* r, question_record* q, answer_collection* answers, qix* index, ptr_pqueue* heap,
                  qix_query_context* context) {
  uint32_t n = answers->answer_count;
  r->concept_number = (int32_t)n;
  r->answer_count = 0;
  r->highest = 0;
  if (!n || q->answer_from < 0 || q->answer_to < 0) return true;
  uint32_t to = (uint32_t)q->answer_to < n - 1 ? (uint32_t)q->answer_to : n - 1;
  concept_rank_item* items = (concept_rank_item*)alloc_mem((uint64_t)n * sizeof(concept_rank_item));
  concept_rank_item** shown = (concept_rank_item**)alloc_mem((uint64_t)n * sizeof(void*));
  d_string* records = new_d_string(256);
  d_string* text = new_d_string(256);
  bool ok = items && shown && records && text;
  uint32_t count = 0;
  if (ok) {
    for (uint32_t i = 0; i < n; i++) {
      int32_t weight = get_int_array(answers->weights, i);
      items[i] = {weight, i, {(int32_t)i, 0}};
      if (weight > r->highest) r->highest = weight;
    }
    count = rank_window_qix(heap, items, n, to + 1, (uint32_t)q->answer_from, shown);
  }
  for (uint32_t k = 0; ok && k < count; k++) {
    uint32_t id = (uint32_t)shown[k]->value[0];
    reset_d_string(text);
    const int32_t* sequence = get_row_items_int_array_2d(answers->sequences, id);
    if (sequence) write_term_ids_text_qix(text, (const uint32_t*)sequence, index);
    ok = set_int_array(r->answer_concepts, k, (int32_t)id) && set_int_array(r->answer_counts, k, shown[k]->key) &&
         set_int_array(r->answer_thirds, k, 0) && set_d_strings(r->answer_texts, k, text->buf);
  }
  // Documents of each shown answer; every answer has at least one.
  for (uint32_t k = 0; ok && k < count; k++) {
    uint32_t id = (uint32_t)get_int_array(r->answer_concepts, k);
    uint32_t found = get_values_int_multimap(records, id, answers->occurrences, nullptr);
    uint32_t width = answers->record_size / 4;
    concept_rank_item* docs = found ? (concept_rank_item*)alloc_mem((uint64_t)found * sizeof(concept_rank_item))
                                    : nullptr;
    concept_rank_item** best = found ? (concept_rank_item**)alloc_mem((uint64_t)found * sizeof(void*)) : nullptr;
    uint32_t shown_docs = 0;
    ok = docs && best && width >= 3;
    if (ok) {
      const int32_t* words = (const int32_t*)records->buf;
      for (uint32_t d = 0; d < found; d++) {
        const int32_t* w = words + (uint64_t)d * width;
        docs[d] = {w[2], d, {w[0], w[1]}};
      }
      uint32_t to_d = q->document_to < 0 ? 0 : (uint32_t)q->document_to;
      uint32_t keep = found < to_d ? found : to_d;
      shown_docs =
          q->document_from < 0 ? 0 : rank_window_qix(heap, docs, found, keep, (uint32_t)q->document_from, best);
    }
    for (uint32_t d = 0; ok && d < shown_docs; d++) {
      uint32_t unit = (uint32_t)best[d]->value[0];
      const qix_docs* table = index->docs;
      uint32_t doc = table && table->unit_doc && unit < table->unit_count ? table->unit_doc[unit] : unit;
      reset_d_string(text);
      qix_context* c = context ? context->decoded : nullptr;
      if (c && read_qix_context(c, unit, (uint32_t)best[d]->value[1], index, context->scratch))
        write_text_qix_context(text, c, index, context->scratch);
      const char* url = get_doc_url_qix(index, doc);
      const char* stored = get_doc_text_qix(index, doc);
      ok = set_int_array_2d(r->document_values, k, d, best[d]->value[0]) &&
           set_int_array_2d(r->document_scores, k, d, best[d]->key) &&
           set_d_strings_2d(r->matcher_texts, k, d, text->buf) &&
           set_d_strings_2d(r->urls, k, d, url ? url : "") &&
           set_d_strings_2d(r->stored_texts, k, d, stored ? stored : "");
    }
    ok = ok && set_int_array(r->documents_shown, k, (int32_t)shown_docs) &&
         set_int_array(r->documents_found, k, (int32_t)found);
    free_mem(docs);
    free_mem(best);
  }
  if (ok) {
    r->answer_count = (int32_t)count;
  } else {
    out_of_memory();
    r->highest = 0;
  }
  reset_ptr_pqueue(heap, 1, ranks_above, nullptr, nullptr);
  free_mem(items);
  free_mem(shown);
  free_d_string(records);
  free_d_string(text);
  return ok;
}

}  // namespace

uint32_t rank_window_qix(ptr_pqueue* heap, concept_rank_item* items, uint32_t n, uint32_t keep, uint32_t from,
                         concept_rank_item** out) {
  if (!heap || !keep || from >= keep) return 0;
  reset_ptr_pqueue(heap, keep, ranks_above, nullptr, nullptr);
  for (uint32_t i = 0; i < n; i++) {
    items[i].order = i;
    push_ptr_pqueue(heap, &items[i]);
  }
  // The heap gives its weakest first: ranks count - 1 down to 0.
  uint32_t count = heap->count;
  if (from >= count) {
    reset_ptr_pqueue(heap, keep, ranks_above, nullptr, nullptr);
    return 0;
  }
  uint32_t shown = count - from;
  for (uint32_t k = shown; k > 0; k--) out[k - 1] = (concept_rank_item*)pop_ptr_pqueue(heap);
  reset_ptr_pqueue(heap, keep, ranks_above, nullptr, nullptr);
  return shown;
}

uint32_t run_concept_search_qix(qa_result* r, question_record* q, qix* index, void* question_options,
                                qix_protocol_holder* holder, qix_query_context* context) {
  if (!r || !q || !index || !context) return 0;
  r->answer_count = 0;
  r->concept_number = 0;
  r->highest = 0;
  // Answers come from concept annotations, which the index keeps from context level 3.
  if (index->context_level < 3) {
    fatal_error_qix("not enough context level\n");
    return 0;
  }
  qa_context* qa = (qa_context*)context->qa_context;
  qix_query_bundle* bundle = (qix_query_bundle*)context->query_bundle;
  if (!qa || !qa->answers || !bundle) {
    out_of_memory();
    return 0;
  }
  answer_part* part = qa->answers;
  reset_qix_query_bundle(bundle);
  transformation_holder* h = q->transformation;
  if (!q->concept_search && h && !h->built) {
    build_automaton(h, index->alph, context);
    h->built = 1;
  }
  fsobject* automaton = h ? h->automata[0] : nullptr;
  qix_concept_request request = {};
  d_string* query = question_query_text(q, index->alph);
  if (!query) {
    out_of_memory();
    return 0;
  }
  request.query = query;
  request.set_kind = 2;
  request.automaton = automaton;
  // The question's words are read by the serving handler's query parser.
  qix_protocol_handler* handler = holder ? (qix_protocol_handler*)holder->handler : nullptr;
  qix_protocol_parser* parsers = handler ? handler->parsers : nullptr;
  // Query words are split by the tokenizer of the context's current index:
  // while the query is built that must be the index searched, which a caller
  // running the question on an index of its own (a set member, a host) has
  // not made current. Without it every word would be unknown.
  qix* current = context->current;
  context->current = index;
  uint32_t built = build_concept_query_qix(bundle, &request, index->alph, parsers, context, index);
  context->current = current;
  free_d_string(query);
  if (!built) return 1;
  // The question options are the router: with its trace flag the automaton
  // is listed; its qqd's concept markers are the table of concept sets, and
  // its concept tree ranks the annotations.
  qis_router* router = (qis_router*)question_options;
  if (router && router->trace) write_trace(r->text, automaton, h);
  qqd* decomposition = router ? router->decomposition : nullptr;
  hash_string* sets = decomposition ? decomposition->markers : nullptr;
  mark_sets(q, index->alph, sets, context);
  reset_answer_collection(part->collection);
  vterm* v = scan_root(bundle);
  ptr_pqueue* heap = new_ptr_pqueue(1, ranks_above, nullptr, nullptr);
  // A context that collects traces gets the debug form of every context scanned.
  string_list_holder* traces = context->qa_trace ? context->string_holder : nullptr;
  d_string* debug = traces ? new_d_string(256) : nullptr;
  // Contexts that only give their annotations are read without being built.
  qix_context_view* view = new_qix_context_view();
  if (!heap || (traces && !debug) || !view) {
    free_ptr_pqueue(heap);
    free_d_string(debug);
    free_qix_context_view(view);
    out_of_memory();
    return 0;
  }
  uint32_t taken = 0, concepts = 0;
  bool unread = false;  // a context record that did not decode
  // Scan.
  const qix_docs* docs = index->docs;
  if (v && docs) {
    open_vterm(v, index, context);
    uint32_t info = 0, last_doc = NONE;
    qix_context* c = context->decoded;
    for (uint32_t unit = next_doc_vterm(&info, v, index, 0, 0, context); !unread && unit < docs->unit_count;
         unit = unit + 1 < docs->unit_count ? next_doc_vterm(&info, v, index, unit + 1, 0, context) : NONE) {
      // Documents are counted, not their field units.
      uint32_t doc = docs->unit_doc ? docs->unit_doc[unit] : unit;
      if (doc != last_doc) {
        if (taken == QIX_CONCEPT_DOCUMENTS) break;
        taken++;
        last_doc = doc;
      }
      uint32_t n = context_count(index, unit);
      for (uint32_t i = 0; i < n; i++) {
        bool patterns = !q->concept_search && automaton && concepts < QIX_CONCEPT_COUNT;
        if (!traces && !patterns) {
          uint32_t viewed = view_qix_context(view, unit, i, index);
          if (viewed == NONE) {
            unread = true;
            break;
          }
          if (viewed) {
            if (q->concept_set)
              apply_concept_annotations_qix_view(r->annotations, view, (int32_t)unit, (int32_t)i, q, index);
            continue;
          }
        }
        // The reader has reported a corrupt record; answers without it
        // would be passed off as complete.
        if (!read_qix_context(c, unit, i, index, context->scratch)) {
          unread = true;
          break;
        }
        if (traces && traces->list) {
          reset_d_string(debug);
          write_debug_qix_context(debug, c, index, context->scratch);
          if (append_d_strings(traces->list, debug->buf) != NONE) traces->count = traces->list->count;
        }
        if (patterns) {
          apply_hquery_pattern_tocc(part, c, (int32_t)unit, (int32_t)i, automaton, q, index, nullptr);
          concepts = part->collection->answer_count;
        }
        if (q->concept_set)
          apply_concept_annotations_qix_context(r->annotations, c, (int32_t)unit, (int32_t)i, q, index);
      }
    }
  }
  bool ranked = !unread && rank_answers(r, q, part->collection, index, heap, context);
  free_ptr_pqueue(heap);
  free_d_string(debug);
  free_qix_context_view(view);
  if (!ranked) {
    // Nothing of a failed search is answered, its annotations included.
    if (r->annotations) reset_annotation_state(r->annotations);
    return 0;
  }
  if (q->concept_set && sets) rank_annotations(r->annotations, decomposition, q);
  return 1;
}
