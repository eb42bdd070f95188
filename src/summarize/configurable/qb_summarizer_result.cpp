/*
 * Turns the scored sentences of a summarizer state into a summary and, when asked, a list of the
 * best sentence of each paragraph. Selection passes sentence numbers through a heap ordered by
 * score and then one ordered by sentence number, and copies text, score and span into the result's
 * own lists, which the getters read by position. The state must be filled and scored before
 * selection. The listing functions work on the state alone and write sections, paragraphs or
 * sentences to a caller's list. The heaps and scratch strings belong to the workspace, so its
 * earlier heap contents are lost.
 */
#include "summarize/configurable/qb_summarizer_result.h"

#include "containers/heap/int_heap.h"
#include "containers/pool/scratch_pool.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/shared/shared_bodies.h"
#include "summarize/configurable/qb_summarizer_state.h"

namespace {

// Also used on a record whose creation stopped partway, where some members are still null. The
// state is not among the lists; callers free it separately.
void free_lists(qb_summarizer_result* r) {
  free_d_strings(r->summary_texts, 0);
  free_d_strings(r->best_texts, 0);
  void* arrays[] = {r->summary_sentences, r->summary_scores,  r->summary_spans, r->best_paragraphs,
                    r->best_sentences,    r->best_scores,     r->best_spans};
  for (void* a : arrays) free_array(a);
}

// Entry k of a result list: sentence i of the state with its text, score and span.
void record_entry(qb_summarizer_state* st, uint32_t i, uint32_t k, int_array* sentences, d_strings* texts,
                  float_array* scores, int_array* spans) {
  // Keeps the sentence's number in the state, so a result entry can be traced back to its
  // paragraph and section.
  set_int_array(sentences, k, (int32_t)i);
  set_d_strings(texts, k, get_d_strings(nullptr, st->sentence_texts, i));
  set_float_array(scores, k, qbs::score_at(st, i));
  // A span takes two neighbouring integers, start then end: entry 3 is stored at 6 and 7.
  set_int_array(spans, 2 * k, get_int_array(st->sentence_spans, 2 * i));
  set_int_array(spans, 2 * k + 1, get_int_array(st->sentence_spans, 2 * i + 1));
}

// Drops the entries by resetting the count alone, which leaves the heap's storage in place for the
// next use.
void empty_heap(double_heap* h) {
  if (h) h->count = 0;
}

}  // namespace

// The record starts zeroed, so both counts, the reference count and the owner key are 0. Every
// member is requested first and checked in one pass afterwards; if one is missing, all are given
// back and null is returned. Span lists start at 20 because each of the 10 expected entries needs
// two integers.
qb_summarizer_result* new_qb_summarizer_result(void) {
  qb_summarizer_result* r = (qb_summarizer_result*)alloc_zeroed_mem(sizeof(qb_summarizer_result));
  if (!r) return nullptr;
  r->state = new_qb_summarizer_state();
  r->summary_sentences = new_int_array(10);
  r->summary_texts = new_d_strings(10);
  r->summary_scores = new_float_array(10);
  r->summary_spans = new_int_array(20);
  r->best_paragraphs = new_int_array(10);
  r->best_sentences = new_int_array(10);
  r->best_texts = new_d_strings(10);
  r->best_scores = new_float_array(10);
  r->best_spans = new_int_array(20);
  void* all[] = {r->state,           r->summary_sentences, r->summary_texts, r->summary_scores,
                 r->summary_spans,   r->best_paragraphs,   r->best_sentences, r->best_texts,
                 r->best_scores,     r->best_spans};
  for (void* m : all) {
    if (!m) {
      free_qb_summarizer_state(r->state, 0);
      free_lists(r);
      free_mem(r);
      return nullptr;
    }
  }
  return r;
}

// Does nothing for null or another owner key. A count above 1 only drops by 1; a count of 0 or 1
// frees the state, the lists and the record, so a new result that was never shared goes at the
// first call.
void free_qb_summarizer_result(qb_summarizer_result* r, uint32_t owner) {
  if (!r || r->owner != owner) return;
  if (r->ref_count > 1) {
    r->ref_count--;
    return;
  }
  free_qb_summarizer_state(r->state, 0);
  free_lists(r);
  free_mem(r);
}

// The lists keep their old contents. Setting the counts to 0 is what hides them, because the
// getters refuse a position at or beyond the count.
void reset_qb_summarizer_result(qb_summarizer_result* r) {
  if (!r) return;
  reset_qb_summarizer_state(r->state);
  r->summary_count = 0;
  r->best_count = 0;
}

// Rebuilds both lists from the current state; the previous selection is gone even if nothing
// qualifies this time. A null argument leaves the result as it was.
void select_sentences_qb_summarizer_result(qb_summarizer_result* r, qb_summarizer_options* o,
                                           qb_summarizer_workspace* w) {
  if (!r || !o || !w) return;
  qb_summarizer_state* st = r->state;
  double_heap* scores = w->score_heap;
  int_heap* indexes = w->index_heap;
  empty_heap(scores);
  if (indexes) indexes->count = 0;
  r->summary_count = 0;
  r->best_count = 0;
  clear_d_strings(r->summary_texts);
  clear_d_strings(r->best_texts);
  uint32_t n = st->sentence_count;
  uint32_t target = o->sentence_count;
  // The ratio counts only when no fixed number of sentences is set.
  if (target == 0 && o->ratio != 0) {
    // Rounds to the nearest whole sentence: ratio 0.25 of 10 sentences gives 2.5 + 0.5 = 3. The
    // limits 0 and n are applied before the cast, since converting a double outside the range of
    // uint32_t is undefined.
    double v = (double)o->ratio * n + 0.5;
    target = v <= 0 ? 0 : (v >= n ? n : (uint32_t)v);
  }
  uint32_t candidates = 0;
  for (uint32_t i = 0; i < n; i++) {
    float score = qbs::score_at(st, i);
    // A score equal to the threshold qualifies here, whereas the paragraph list below asks for a
    // score above it.
    if (score >= o->threshold) candidates = push_double_heap(scores, score, i);
  }
  // With target 5 and 3 candidates, 3 are kept; a target of 0 gives an empty summary.
  uint32_t keep = target < candidates ? target : candidates;
  for (uint32_t k = 0; k < keep; k++) {
    uint32_t i = 0;
    // A forced score equals the empty heap's key: emptiness is asked first.
    if (is_empty_double_heap(scores)) break;
    pop_double_heap(scores, &i);
    // The sentence number is both key and value, so the second heap orders the chosen sentences by
    // number and their score no longer matters.
    push_int_heap(indexes, i, i);
  }
  while (indexes->count) {
    uint32_t i = 0;
    pop_int_heap(indexes, &i);
    // The current count is the position of the new entry, so it is raised only after the entry is
    // stored.
    record_entry(st, i, r->summary_count, r->summary_sentences, r->summary_texts, r->summary_scores,
                 r->summary_spans);
    r->summary_count++;
  }
  // The paragraph list does not depend on the target: it can have entries while the summary is
  // empty.
  if (!o->best_per_paragraph) return;
  // Each round handles one run of sentences with the same paragraph number, so a paragraph's
  // sentences must be consecutive. For paragraphs 0, 0, 1, 1, 1 the rounds cover sentences 0 to 1
  // and 2 to 4.
  for (uint32_t start = 0; start < n;) {
    int32_t paragraph = get_int_array(st->sentence_paragraphs, start);
    uint32_t best = start;
    uint32_t end = start + 1;
    // Only a strictly higher score replaces the best so far, so on a tie the earlier sentence
    // stays.
    for (; end < n && get_int_array(st->sentence_paragraphs, end) == paragraph; end++)
      if (qbs::score_at(st, end) > qbs::score_at(st, best)) best = end;
    float score = qbs::score_at(st, best);
    // A paragraph whose best sentence is excluded or not above the threshold gets no entry.
    // Positions in this list can therefore differ from paragraph numbers, which is why the number
    // is stored too.
    if (score != QB_SUMMARY_EXCLUDED && score > o->threshold) {
      uint32_t k = r->best_count++;
      set_int_array(r->best_paragraphs, k, paragraph);
      record_entry(st, best, k, r->best_sentences, r->best_texts, r->best_scores, r->best_spans);
    }
    start = end;
  }
}

// Reads summary entry position, counted from 0. Each output pointer may be null when its value is
// not wanted; on a return of 0 no output has been written.
int32_t get_sentence_qb_summarizer_result(uint32_t* sentence, d_string* text, float* score, uint32_t* start,
                                          uint32_t* end, uint32_t position, qb_summarizer_result* r) {
  if (!r || position >= r->summary_count) return 0;
  if (sentence) *sentence = (uint32_t)get_int_array(r->summary_sentences, position);
  if (text) get_d_strings(text, r->summary_texts, position);
  if (score) get_float_array(r->summary_scores, position, score);
  if (start) *start = qbs::span_at(r->summary_spans, position, 0);
  if (end) *end = qbs::span_at(r->summary_spans, position, 1);
  return 1;
}

// position counts entries, not paragraphs: if only paragraphs 0 and 2 have an entry, position 1
// gives paragraph 2. Outputs may be null, and a return of 0 leaves them unwritten.
int32_t get_paragraph_best_qb_summarizer_result(uint32_t* paragraph, uint32_t* sentence, d_string* text,
                                                float* score, uint32_t* start, uint32_t* end, uint32_t position,
                                                qb_summarizer_result* r) {
  if (!r || position >= r->best_count) return 0;
  if (paragraph) *paragraph = (uint32_t)get_int_array(r->best_paragraphs, position);
  if (sentence) *sentence = (uint32_t)get_int_array(r->best_sentences, position);
  if (text) get_d_strings(text, r->best_texts, position);
  if (score) get_float_array(r->best_scores, position, score);
  if (start) *start = qbs::span_at(r->best_spans, position, 0);
  if (end) *end = qbs::span_at(r->best_spans, position, 1);
  return 1;
}

uint32_t get_paragraph_best_count_qb_summarizer_result(qb_summarizer_result* r) { return r ? r->best_count : 0; }

// r must not be null; it is read without a check.
uint32_t get_summary_count_qb_summarizer_result(qb_summarizer_result* r) { return r->summary_count; }

// sentence is a number in the state, as get_sentence returns it, not a position in the summary.
// The name is found by going from sentence to paragraph to section. out is cleared first, so it is
// empty for a null result or a number out of range.
void get_section_name_qb_summarizer_result(d_string* out, qb_summarizer_result* r, uint32_t sentence) {
  if (!out) return;
  clear_d_string(out);
  if (!r || sentence >= r->state->sentence_count) return;
  qb_summarizer_state* st = r->state;
  uint32_t paragraph = (uint32_t)get_int_array(st->sentence_paragraphs, sentence);
  uint32_t section = (uint32_t)get_int_array(st->paragraph_sections, paragraph);
  set_d_string(out, get_d_strings(nullptr, st->section_names, section));
}

// ---- listings

namespace {

// Entry k of out: the document text of span i of spans, then tail when given.
void list_entry(d_strings* out, uint32_t k, qb_summarizer_state* st, const int_array* spans, uint32_t i,
                d_string* work, const d_string* tail) {
  // The span's text goes into the work string, so the tail is added to that copy before it is
  // stored.
  qbs::span_text(work, st, qbs::span_at(spans, i, 0), qbs::span_at(spans, i, 1));
  if (tail) append_n_d_string(work, tail->buf, tail->len);
  // The work string may have no buffer, and an empty string is stored then.
  set_d_strings(out, k, work->buf ? work->buf : "");
}

// Two strings borrowed from the workspace's pool for the length of one listing: work holds the
// entry being built, tail its label.
struct listing_scratch {
  d_string* work;
  d_string* tail;
};

// Takes both strings or neither: when one is missing the other goes back at once, so a caller that
// gets false has nothing to release.
bool take(listing_scratch* x, qb_summarizer_workspace* w) {
  x->work = get_tmp_d_string(w->scratch);
  x->tail = get_tmp_d_string(w->scratch);
  if (x->work && x->tail) return true;
  if (x->work) release_tmp_d_string(w->scratch, x->work);
  if (x->tail) release_tmp_d_string(w->scratch, x->tail);
  return false;
}

// Must follow each successful take, or the pool's two strings stay borrowed.
void give(listing_scratch* x, qb_summarizer_workspace* w) {
  release_tmp_d_string(w->scratch, x->work);
  release_tmp_d_string(w->scratch, x->tail);
}

}  // namespace

// Writes one entry per section and returns their number; 0 also stands for a null argument or no
// scratch strings. With flag set, an entry ends in a label such as " [SEC: Body]".
uint32_t list_sections_qb_summarizer_state(d_strings* out, int32_t flag, qb_summarizer_state* st,
                                           qb_summarizer_workspace* w) {
  if (!out || !st || !w) return 0;
  listing_scratch x;
  if (!take(&x, w)) return 0;
  for (uint32_t j = 0; j < st->section_count; j++) {
    if (flag) {
      set_d_string(x.tail, " [SEC: ");
      // A section holds the number of its definition, so several sections cut by the same heading
      // definition show the same name.
      append_d_string(x.tail, qbs::definition_name(st, (uint32_t)get_int_array(st->section_definitions, j)));
      append_char_d_string(x.tail, ']');
    }
    list_entry(out, j, st, st->section_spans, j, x.work, flag ? x.tail : nullptr);
  }
  give(&x, w);
  return st->section_count;
}

uint32_t list_paragraphs_qb_summarizer_state(d_strings* out, int32_t flag, qb_summarizer_state* st,
                                             qb_summarizer_workspace* w) {
  if (!out || !st || !w) return 0;
  listing_scratch x;
  if (!take(&x, w)) return 0;
  for (uint32_t i = 0; i < st->paragraph_count; i++) {
    if (flag) {
      uint32_t section = (uint32_t)get_int_array(st->paragraph_sections, i);
      set_d_string(x.tail, " [SEC: ");
      // Two steps lead to the name, paragraph to section and section to definition. The label for
      // paragraph 3 reads " [SEC: Body]; [PAR: 3]".
      append_d_string(x.tail, qbs::definition_name(st, (uint32_t)get_int_array(st->section_definitions, section)));
      append_printf_d_string(x.tail, "]; [PAR: %d]", (int32_t)i);
    }
    list_entry(out, i, st, st->paragraph_spans, i, x.work, flag ? x.tail : nullptr);
  }
  give(&x, w);
  return st->paragraph_count;
}

// Lists every sentence, in state order or in the order of the score heap. No threshold or target
// applies, so sentences a summary would leave out appear as well.
uint32_t list_sentences_qb_summarizer_state(d_strings* out, int32_t flag, int32_t by_score,
                                            qb_summarizer_state* st, qb_summarizer_workspace* w) {
  if (!out || !st || !w) return 0;
  listing_scratch x;
  if (!take(&x, w)) return 0;
  uint32_t n = st->sentence_count;
  double_heap* heap = w->score_heap;
  if (by_score) {
    // Entries left by an earlier selection or listing would otherwise mix with this one.
    empty_heap(heap);
    for (uint32_t i = 0; i < n; i++) push_double_heap(heap, qbs::score_at(st, i), i);
  }
  for (uint32_t k = 0; k < n; k++) {
    // k is the place in the output and i the sentence shown there; they differ only when the heap
    // supplies the order.
    uint32_t i = k;
    if (by_score) {
      if (is_empty_double_heap(heap)) break;
      pop_double_heap(heap, &i);
    }
    if (flag) {
      // The label starts with the sentence's stored annotation; a score of 1.5 then adds " [REL:
      // 1.500]".
      set_d_string(x.tail, get_d_strings(nullptr, st->annotations, i));
      append_printf_d_string(x.tail, " [REL: %.3f]", (double)qbs::score_at(st, i));
    }
    list_entry(out, k, st, st->sentence_spans, i, x.work, flag ? x.tail : nullptr);
  }
  give(&x, w);
  return n;
}
