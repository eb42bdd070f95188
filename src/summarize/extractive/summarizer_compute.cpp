// compute_summarizer: budget, selection, names, output order, leads, top concepts.
#include "summarize/extractive/summarizer_compute.h"

#include <stdlib.h>
#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/heap/pqueue.h"
#include "containers/pool/scratch_pool.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/shared/shared_bodies.h"
#include "extract/extraction_data/qx_results.h"
#include "extract/extraction_data/qx_run.h"
#include "summarize/extractive/summarizer.h"
#include "summarize/extractive/summarizer_input.h"
#include "summarize/extractive/summarizer_passes.h"
#include "summarize/extractive/summarizer_records.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t kAbsent = 100000000;

uint32_t weight_at(sentence_table* t, uint32_t i) { return (uint32_t)get_int_array(t->weights, i); }

bool has_mark(const int32_t* marks, uint32_t n, int32_t m) {
  for (uint32_t k = 0; k < n; k++)
    if (marks[k] == m) return true;
  return false;
}

void attach_predecessors(sentence_table* t, uint32_t b, uint32_t x) {
  if (!test_marks_sentence_table(x, 5, t) || x == 0) return;
  if (test_marks_sentence_table(x - 1, 6, t)) {
    select_sentence_sentence_table(t, b, x - 1);
    select_sentence_sentence_table(t, b, x);
  } else if (x > 1 && test_marks_sentence_table(x - 1, 5, t) && test_marks_sentence_table(x - 2, 6, t)) {
    select_sentence_sentence_table(t, b, x - 2);
    select_sentence_sentence_table(t, b, x - 1);
    select_sentence_sentence_table(t, b, x);
  }
}

// The best sentence after the opening one of paragraph [first, last]: the
// first whose weight is above every earlier one (and the opening one's).
void best_of_paragraph(sentence_table* t, uint32_t first, uint32_t last, uint32_t* best, uint32_t* most) {
  *most = weight_at(t, first);
  *best = kAbsent;
  for (uint32_t k = first + 1; k <= last && k < t->count; k++) {
    if (weight_at(t, k) > *most) {
      *most = weight_at(t, k);
      *best = k;
    }
  }
}

void select(sentence_table* t, summarizer_context* c, summarizer_engine* e, uint32_t b) {
  t->selection_count = 0;
  clear_int_array(t->selection);
  const uint32_t n = t->count;
  if (n == 0) return;
  for (uint32_t i = 0; i < n; i++)
    if (test_marks_sentence_table(i, 3, t)) select_sentence_sentence_table(t, b, i);
  // The first paragraph: its opening sentence, and its best one.
  if (t->selection_count < b) {
    const uint32_t last = (uint32_t)get_int_array(t->paragraphs, 1);
    const uint32_t size = last < n ? last + 1 : n;
    e->last_paragraph = 0;
    e->last_paragraph_size = size;
    const uint64_t f = weight_at(t, 0);
    uint32_t g = kAbsent, most = 0;
    best_of_paragraph(t, 0, size - 1, &g, &most);
    if (((uint64_t)most < f + t->opening_margin || f >= 30) && test_marks_sentence_table(0, 4, t)) {
      select_sentence_sentence_table(t, b, 0);
      if (n > 1 && test_marks_sentence_table(1, 2, t)) select_sentence_sentence_table(t, b, 1);
    }
    if (g != kAbsent) {
      if (test_marks_sentence_table(g, 4, t)) {
        select_sentence_sentence_table(t, b, g);
        if (g + 1 < n && test_marks_sentence_table(g + 1, 2, t)) select_sentence_sentence_table(t, b, g + 1);
      } else {
        attach_predecessors(t, b, g);
      }
    }
  }
  if (t->selection_count < b) {
    for (uint32_t i = 0; i < n; i++) {
      if (!test_marks_sentence_table(i, 1, t)) continue;
      select_sentence_sentence_table(t, b, i);
      for (uint32_t k = i + 1; k < n && test_marks_sentence_table(k, 2, t); k++) select_sentence_sentence_table(t, b, k);
    }
  }
  // The second paragraph.
  if (t->selection_count < b && t->paragraph_count >= 2) {
    const uint32_t first = (uint32_t)get_int_array(t->paragraphs, 2);
    const uint32_t last = (uint32_t)get_int_array(t->paragraphs, 3);
    if (first <= last && last < n) {
      e->last_paragraph = 1;
      e->last_paragraph_size = last - first + 1;
      const uint64_t h = weight_at(t, first);
      uint32_t m = kAbsent, most = 0;
      best_of_paragraph(t, first, last, &m, &most);
      if ((uint64_t)most < h + t->opening_margin && h >= 10 && test_marks_sentence_table(first, 4, t))
        select_sentence_sentence_table(t, b, first);
      if (m != kAbsent) {
        if (test_marks_sentence_table(m, 4, t))
          select_sentence_sentence_table(t, b, m);
        else
          attach_predecessors(t, b, m);
      }
    }
  }
  // The rest by weight, heaviest first.
  if (t->selection_count < b) {
    clear_pqueue(e->heap);
    e->heap->compare = descending_summarizer_heap;
    for (uint32_t i = 0; i < n; i++) push_pqueue(e->heap, weight_at(t, i), pack_summarizer_heap(weight_at(t, i), i));
    void* record = nullptr;
    while (t->selection_count < b && pop_pqueue(nullptr, &record, e->heap)) {
      const uint32_t x = payload_summarizer_heap(record);
      if (test_marks_sentence_table(x, 4, t)) {
        select_sentence_sentence_table(t, b, x);
      } else if (test_marks_sentence_table(x, 5, t) && x > 0 && test_marks_sentence_table(x - 1, 6, t) &&
                 t->selection_count + 1 < b) {
        select_sentence_sentence_table(t, b, x - 1);
        select_sentence_sentence_table(t, b, x);
      }
    }
    clear_pqueue(e->heap);
  }
}

// Text bytes [start, end] into out; false when the span is not inside text.
bool span_text(d_string* out, const char* text, uint64_t len, uint32_t start, uint32_t end) {
  if (start > end || end >= len) return false;
  set_n_d_string(out, text + start, end - start + 1);
  return true;
}

int compare_records(const void* a, const void* b) {
  const int32_t* x = (const int32_t*)a;
  const int32_t* y = (const int32_t*)b;
  if ((uint32_t)x[3] != (uint32_t)y[3]) return (uint32_t)x[3] < (uint32_t)y[3] ? -1 : 1;
  return x[4] - y[4];
}

// Name matches of text: count, and the first one's text in first (when given).
uint32_t name_matches(summarizer* s, const char* text, d_string* first, d_string* classes, int_array* tokens,
                      int_array* spans) {
  if (!s->name_matcher) return 0;
  reset_d_string(classes);
  clear_int_array(tokens);
  clear_int_array(spans);
  const uint32_t n = match_clmatcher(tokens, spans, classes, text, 1, s->name_matcher);
  if (n && first)
    span_text(first, text, strlen(text), (uint32_t)get_int_array(spans, 0), (uint32_t)get_int_array(spans, 1));
  return n;
}

void fill_leads(summarizer_result* r, summarizer* s, summarizer_engine* e) {
  sentence_table* t = r->sentences;
  d_string* text = get_tmp_d_string(e->scratch);
  d_string* lead = get_tmp_d_string(e->scratch);
  if (!text || !lead) return;
  clear_int_array(r->lead_weights);
  for (uint32_t p = 0; p < t->paragraph_count; p++) {
    const uint32_t first = (uint32_t)get_int_array(t->paragraphs, 2 * p);
    const uint32_t last = (uint32_t)get_int_array(t->paragraphs, 2 * p + 1);
    uint32_t best = kAbsent, most = 0;
    for (uint32_t k = first; k <= last && k < t->count; k++) {
      const uint32_t w = weight_at(t, k);
      if (w == 0 || w == SUMMARIZER_NEVER) continue;
      if (best == kAbsent || w > most) {
        best = k;
        most = w;
      }
    }
    if (best == kAbsent) continue;
    normalize_phrase_summarizer(lead, get_d_strings(text, t->texts, best), 1, s, e);
    if (lead->len <= 14) continue;
    const uint32_t i = r->lead_count;
    append_d_strings(r->leads, lead->buf);
    set_int_array(r->lead_starts, i, get_int_array(t->starts, best));
    set_int_array(r->lead_ends, i, get_int_array(t->ends, best));
    set_int_array(r->lead_weights, i, (int32_t)most);
    r->lead_count = i + 1;
  }
  release_tmp_d_string(e->scratch, lead);
  release_tmp_d_string(e->scratch, text);
}

void fill_top_concepts(summarizer_result* r, summarizer_context* c, summarizer_engine* e) {
  sentence_table* t = r->sentences;
  alph_o* a = e->concept_alphabet;
  d_string* name = get_tmp_d_string(e->scratch);
  if (!a || !name) return;
  clear_pqueue(e->heap);
  e->heap->compare = descending_summarizer_heap;
  for (uint32_t id = 0; id < t->concept_id_count; id++) {
    const uint32_t count = (uint32_t)get_int_array(t->top_pairs, 2 * id);
    push_pqueue(e->heap, count, pack_summarizer_heap(count, id));
  }
  void* record = nullptr;
  while (r->top_count < c->top_concept_count && pop_pqueue(nullptr, &record, e->heap)) {
    const uint32_t id = payload_summarizer_heap(record);
    const uint32_t seen = (uint32_t)get_int_array(t->top_pairs, 2 * id + 1);
    if (seen == 0) break;
    if (a->str(a, name, seen - 1) == kAbsent) continue;
    append_d_strings(r->top_names, name->buf);
    set_int_array(r->top_counts, r->top_count, get_int_array(t->top_pairs, 2 * id));
    r->top_count++;
  }
  clear_pqueue(e->heap);
  release_tmp_d_string(e->scratch, name);
}

}  // namespace

void select_sentence_sentence_table(sentence_table* t, uint32_t budget, uint32_t x) {
  if (t->selection_count >= budget) return;
  for (uint32_t k = 0; k < t->selection_count; k++)
    if ((uint32_t)get_int_array(t->selection, k) == x) return;
  if (!set_int_array(t->selection, t->selection_count, (int32_t)x)) return;
  t->selection_count++;
}

int32_t test_marks_sentence_table(uint32_t x, uint32_t test, sentence_table* t) {
  uint32_t n = 0;
  const int32_t* m = marks_of_sentence_table(t, x, &n);
  const bool blocked = has_mark(m, n, 5) || has_mark(m, n, 8) || has_mark(m, n, 9);
  switch (test) {
    case 1:
      return !blocked && (has_mark(m, n, 1) || has_mark(m, n, 2) || has_mark(m, n, 6) || has_mark(m, n, 7) ||
                          has_mark(m, n, 10));
    case 2:
      return !blocked && (has_mark(m, n, 3) || has_mark(m, n, 10));
    case 3:
      return !blocked && (has_mark(m, n, 6) || has_mark(m, n, 7));
    case 4:
      return !blocked && !has_mark(m, n, 3) && (x == 0 || !has_mark(m, n, 4));
    case 5:
      return !blocked;
    case 6:
      return !blocked && !has_mark(m, n, 3) && !has_mark(m, n, 4);
    default:
      return 0;
  }
}

void collect_names_summarizer(sentence_table* t, summarizer* s, summarizer_input* in, summarizer_engine* e) {
  const char* text = in->text->buf;
  const uint64_t len = in->text->len;
  int_array* records = take_int_array_scratch_pool(e->scratch);
  int_array* tokens = take_int_array_scratch_pool(e->scratch);
  int_array* spans = take_int_array_scratch_pool(e->scratch);
  d_string* classes = get_tmp_d_string(e->scratch);
  d_string* name = get_tmp_d_string(e->scratch);
  d_string* full = get_tmp_d_string(e->scratch);
  uint32_t n = 0;
  if (records && tokens && spans && classes && name && full) {
    clear_int_array(records);
    auto add = [&](uint32_t w0, uint32_t w1, uint32_t b0, uint32_t b1, uint32_t kind) {
      const int32_t cells[5] = {(int32_t)w0, (int32_t)w1, (int32_t)b0, (int32_t)b1, (int32_t)kind};
      if (set_range_int_array(records, 5 * n, 5, cells)) n++;
    };
    const uint32_t names = name_matches(s, text, nullptr, classes, tokens, spans);
    for (uint32_t i = 0; i < names; i++)
      add((uint32_t)get_int_array(tokens, 2 * i), (uint32_t)get_int_array(tokens, 2 * i + 1),
          (uint32_t)get_int_array(spans, 2 * i), (uint32_t)get_int_array(spans, 2 * i + 1), 1);
    clear_qx_results(e->extract_results);
    if (s->extraction) {
      extract_qx(e->extract_results, text, s->extraction, e->qx, e->extract_work);
      const uint32_t found = get_count_qx_results(e->extract_results);
      for (uint32_t i = 0; i < found; i++)
        add(get_word_start_qx_results(i, e->extract_results), get_word_end_qx_results(i, e->extract_results),
            get_start_qx_results(i, e->extract_results), get_end_qx_results(i, e->extract_results), 0);
    }
    if (n > 1) qsort(records->items, n, 5 * sizeof(int32_t), compare_records);
    for (uint32_t k = 0; k < n; k++) {
      const int32_t* rec = records->items + 5 * k;
      if (rec[4] != 1 || !span_text(name, text, len, (uint32_t)rec[2], (uint32_t)rec[3])) continue;
      if (find_hash_string(name->buf, t->names) != kAbsent) continue;
      const int32_t* before = k ? rec - 5 : nullptr;
      if (before && before[3] == rec[3] && span_text(full, text, len, (uint32_t)before[2], (uint32_t)before[3]))
        set_svalue_hash_string(t->names, name->buf, full->buf);
      else
        set_svalue_hash_string(t->names, name->buf, name->buf);
    }
  }
  if (full) release_tmp_d_string(e->scratch, full);
  if (name) release_tmp_d_string(e->scratch, name);
  if (classes) release_tmp_d_string(e->scratch, classes);
  if (spans) recycle_int_array_scratch_pool(e->scratch, spans);
  if (tokens) recycle_int_array_scratch_pool(e->scratch, tokens);
  if (records) recycle_int_array_scratch_pool(e->scratch, records);
}

void rewrite_sentence_summarizer(d_string* out, uint32_t x, summarizer* s, sentence_table* t, summarizer_engine* e) {
  reset_d_string(out);
  d_string* text = get_tmp_d_string(e->scratch);
  d_string* f = get_tmp_d_string(e->scratch);
  d_string* other = get_tmp_d_string(e->scratch);
  d_string* classes = get_tmp_d_string(e->scratch);
  d_string* token = get_tmp_d_string(e->scratch);
  int_array* tokens = take_int_array_scratch_pool(e->scratch);
  int_array* spans = take_int_array_scratch_pool(e->scratch);
  int_array* bounds = take_int_array_scratch_pool(e->scratch);
  tokenizer_o* tk = s->name_matcher ? s->name_matcher->tokenizer : s->sentence_tokenizer;
  tkzo_state* st = tk && text && f && other && classes && token && tokens && spans && bounds ? new_state_tokenizer_o(tk)
                                                                                             : nullptr;
  if (st) {
    get_d_strings(text, t->texts, x);
    const char* b = text->buf;
    const uint32_t names = name_matches(s, b, f, classes, tokens, spans);
    // The tokens' spans first: the entity rule looks two tokens ahead.
    uint32_t count = 0;
    clear_int_array(bounds);
    for (tkzo_state* k = first_token_tokenizer_o(tk, st, b); k; k = next_token_tokenizer_o(tk, st, b)) {
      if (k->end < k->start || k->end >= text->len) continue;
      set_int_array(bounds, 2 * count, (int32_t)k->start);
      set_int_array(bounds, 2 * count + 1, (int32_t)k->end);
      count++;
    }
    auto token_at = [&](uint32_t i) {
      const uint32_t s0 = (uint32_t)get_int_array(bounds, 2 * i), s1 = (uint32_t)get_int_array(bounds, 2 * i + 1);
      set_n_d_string(token, b + s0, s1 - s0 + 1);
      return token->buf;
    };
    uint32_t previous_end = kAbsent;
    for (uint32_t i = 0; i < count; i++) {
      const uint32_t start = (uint32_t)get_int_array(bounds, 2 * i);
      if (previous_end != kAbsent && start != previous_end && start != previous_end + 1)
        append_char_d_string(out, ' ');
      previous_end = (uint32_t)get_int_array(bounds, 2 * i + 1);
      const char* k = token_at(i);
      if (names >= 2) {
        append_d_string(out, k);
      } else if (names == 1 && strcmp(k, f->buf) == 0) {
        append_d_string(out, k);
        if (get_svalue_hash_string(other, k, t->names) != kAbsent) {
          if (strcmp(other->buf, k) != 0) {
            append_char_d_string(out, '(');
            append_d_string(out, other->buf);
            append_char_d_string(out, ')');
          }
          remove_hash_string(t->names, k);
        }
      } else if (names == 0 && (!strcmp(k, "he") || !strcmp(k, "He") || !strcmp(k, "she") || !strcmp(k, "She"))) {
        append_d_string(out, k);
        // The nearest earlier sentence (up to nine back) with a name decides.
        d_string* earlier = other;
        for (uint32_t back = 1; back <= 9 && back <= x; back++) {
          get_d_strings(earlier, t->texts, x - back);
          const uint32_t seen = name_matches(s, earlier->buf, f, classes, tokens, spans);
          if (!seen) continue;
          if (seen == 1) {
            append_char_d_string(out, '(');
            d_string* longer = classes;
            if (get_svalue_hash_string(longer, f->buf, t->names) != kAbsent) {
              append_d_string(out, longer->buf);
              remove_hash_string(t->names, longer->buf);
            } else {
              append_d_string(out, f->buf);
            }
            append_char_d_string(out, ')');
          }
          break;
        }
      } else if (!strcmp(k, "&") && i + 2 < count && !strcmp(token_at(i + 2), ";")) {
        append_char_d_string(out, '&');
        append_d_string(out, token_at(i + 1));
        append_char_d_string(out, ';');
        previous_end = (uint32_t)get_int_array(bounds, 2 * (i + 2) + 1);
        i += 2;
      } else {
        append_d_string(out, k);
      }
    }
    if (tk->free_state)
      tk->free_state(tk, st, st->owner);
    else
      free_plain_state_tokenizer_o(tk, st, st->owner);
  }
  if (bounds) recycle_int_array_scratch_pool(e->scratch, bounds);
  if (spans) recycle_int_array_scratch_pool(e->scratch, spans);
  if (tokens) recycle_int_array_scratch_pool(e->scratch, tokens);
  d_string* taken[] = {token, classes, other, f, text};
  for (d_string* d : taken)
    if (d) release_tmp_d_string(e->scratch, d);
}

int32_t compute_summarizer(summarizer_result* r, summarizer_input* in, summarizer* s, summarizer_context* c,
                           summarizer_engine* e, uint32_t multiplier, uint32_t) {
  if (!r || !in || !s || !c || !e) return 1;
  sentence_table* t = r->sentences;
  split_sentences_summarizer(t, s, in, e);
  count_concepts_summarizer(t, s, in, e);
  weight_sentences_summarizer(t, s, c, e, multiplier);
  mark_sentences_summarizer(t, s, c, e);
  const uint32_t b = take_budget_summarizer_context(c);
  select(t, c, e, b);
  collect_names_summarizer(t, s, in, e);

  // Output in document order, each sentence with its selection rank.
  r->count = 0;
  clear_d_strings(r->texts);
  clear_int_array(r->starts);
  clear_int_array(r->ends);
  clear_int_array(r->indices);
  clear_int_array(r->weights);
  for (uint32_t k = 0; k < c->entry_count; k++) set_int_array_2d(r->entries, k, 0, 0);
  clear_pqueue(e->heap);
  e->heap->compare = ascending_summarizer_heap;
  for (uint32_t rank = 0; rank < t->selection_count; rank++) {
    const uint32_t x = (uint32_t)get_int_array(t->selection, rank);
    push_pqueue(e->heap, x, pack_summarizer_heap(x, rank));
  }
  d_string* text = get_tmp_d_string(e->scratch);
  void* record = nullptr;
  uint32_t key = 0;
  while (text && pop_pqueue(&key, &record, e->heap)) {
    const uint32_t x = key, rank = payload_summarizer_heap(record), k = r->count;
    for (uint32_t entry = 0; entry < c->entry_count; entry++) {
      if ((uint32_t)get_int_array(c->entry_sentences, entry) <= rank) continue;
      const uint32_t listed = (uint32_t)get_int_array_2d(r->entries, entry, 0);
      set_int_array_2d(r->entries, entry, listed + 1, (int32_t)k);
      set_int_array_2d(r->entries, entry, 0, (int32_t)(listed + 1));
    }
    rewrite_sentence_summarizer(text, x, s, t, e);
    append_d_strings(r->texts, text->buf);
    set_int_array(r->starts, k, get_int_array(t->starts, x));
    set_int_array(r->ends, k, get_int_array(t->ends, x));
    set_int_array(r->indices, k, (int32_t)x);
    const uint32_t w = weight_at(t, x);
    set_int_array(r->weights, k, (int32_t)w);
    if (w != SUMMARIZER_MUST && w > r->max_weight) r->max_weight = w;
    r->count = k + 1;
  }
  clear_pqueue(e->heap);
  e->heap->compare = descending_summarizer_heap;
  if (text) release_tmp_d_string(e->scratch, text);

  r->lead_count = 0;
  clear_d_strings(r->leads);
  if (c->leads && r->count) fill_leads(r, s, e);
  r->top_count = 0;
  clear_d_strings(r->top_names);
  clear_int_array(r->top_counts);
  if (c->top_concepts && r->count) fill_top_concepts(r, c, e);
  return 1;
}
