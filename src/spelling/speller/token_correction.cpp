// Token correction: which tokens of a text are misspelled, and for each a
// correction record with its alternatives.
//
// Outputs, one entry per correction in token order: token_spans (first token,
// last token + 1), byte_spans (start of the first token, end of the last,
// inclusive), counts (alternatives), firsts (where the correction's
// alternatives begin in offsets), offsets (one offset into texts per
// alternative, then 100000001), texts (the alternatives, each NUL-terminated)
// and costs (row = token index, column = alternative number: the speller's
// suggestion costs; other correctors record none).
#include <string.h>

#include <initializer_list>

#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "tokenizers/sentence/token_list.h"
#include "spelling/cspeller/cspeller.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/speller_search.h"
#include "spelling/speller/thread_speller.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Where the next correction goes.
struct output {
  int_array* token_spans;
  int_array* byte_spans;
  int_array* counts;
  int_array* firsts;
  int_array* offsets;
  d_string* texts;
  uint32_t corrections;
  uint32_t next_offset;  // entries of offsets used
};

// Starts a correction over tokens [first, last) and bytes [start, end].
void open_correction(output& o, uint32_t first, uint32_t last, uint32_t start, uint32_t end) {
  uint32_t c = o.corrections;
  set_int_array(o.token_spans, 2 * c, (int32_t)first);
  set_int_array(o.token_spans, 2 * c + 1, (int32_t)last);
  set_int_array(o.byte_spans, 2 * c, (int32_t)start);
  set_int_array(o.byte_spans, 2 * c + 1, (int32_t)end);
  set_int_array(o.counts, c, 0);
  set_int_array(o.firsts, c, (int32_t)o.next_offset);
}

void add_alternative(output& o, const char* text, uint64_t length) {
  set_int_array(o.offsets, o.next_offset++, (int32_t)o.texts->len);
  append_bytes_d_string(o.texts, text, length);
  append_char_d_string(o.texts, '\0');
  set_int_array(o.counts, o.corrections, get_int_array(o.counts, o.corrections) + 1);
}

void close_correction(output& o) {
  set_int_array(o.offsets, o.next_offset++, (int32_t)QB_LIST_END);
  o.corrections++;
}

bool holds_digit(const char* s) {
  for (; *s; s++)
    if (*s >= '0' && *s <= '9') return true;
  return false;
}

// What the context check found.
struct context_result {
  bool confirmed;
  uint32_t which;        // the confirmed suggestion
  uint32_t first, last;  // the match's token indexes
};

// Work strings of one call.
struct work_set {
  fso_scratch_pool* pool;
  d_string* word;
  d_string* suggestions;
  d_string* left;
  d_string* right;
  d_string* phrase;
  d_string* infos;
  d_string* context;  // keep_context: the confirmed phrase
  int_array* alt_offsets;
  int_array* pairs;
  int_array* match_offsets;
  float_array* costs;       // null when the caller keeps no costs
  int_array* cost_store;    // pooled: lends its item buffer to cost_view
  float_array cost_view;
  // The word was given the period that follows its token: a suggestion keeps
  // it, but the correction covers the token alone, so its alternatives drop it.
  bool period_added;
};

d_string* take_string(fso_scratch_pool* pool) { return pool ? take_d_string_fso_scratch_pool(pool) : new_d_string(100); }
int_array* take_array(fso_scratch_pool* pool) { return pool ? take_int_array_fso_scratch_pool(pool) : new_int_array(100); }

// The suggestion costs of one call, when the caller keeps costs. With a pool
// they live in the item buffer of a pooled integer array (4-byte entries
// too, every cost read written first by the speller), so a run reusing its
// pool allocates none; without one they get an array of their own.
bool take_costs(work_set& w, bool wanted) {
  if (!wanted) return true;
  if (w.pool) {
    w.cost_store = take_int_array_fso_scratch_pool(w.pool);
    if (!w.cost_store) return false;
    if (!w.cost_store->region && w.cost_store->may_grow) {
      w.cost_view = {1, (float*)w.cost_store->items, w.cost_store->size};
      w.costs = &w.cost_view;
      return true;
    }
  }
  w.costs = new_float_array(100);
  return w.costs != nullptr;
}

bool take(work_set& w, bool costs) {
  d_string** s[] = {&w.word, &w.suggestions, &w.left, &w.right, &w.phrase, &w.infos, &w.context};
  for (d_string** p : s) *p = take_string(w.pool);
  w.alt_offsets = take_array(w.pool);
  w.pairs = take_array(w.pool);
  w.match_offsets = take_array(w.pool);
  bool costs_ok = take_costs(w, costs);
  for (d_string** p : s)
    if (!*p) return false;
  return w.alt_offsets && w.pairs && w.match_offsets && costs_ok;
}

void give_back(work_set& w) {
  d_string* s[] = {w.word, w.suggestions, w.left, w.right, w.phrase, w.infos, w.context};
  for (d_string* p : s) {
    if (!p) continue;
    if (w.pool)
      recycle_d_string_fso_scratch_pool(w.pool, p);
    else
      free_d_string(p);
  }
  for (int_array* a : {w.alt_offsets, w.pairs, w.match_offsets}) {
    if (!a) continue;
    if (w.pool)
      recycle_int_array_fso_scratch_pool(w.pool, a);
    else
      free_array(a);
  }
  if (w.costs == &w.cost_view) {
    // The buffer may have grown: the array takes back whatever it now is.
    w.cost_store->items = (int32_t*)w.cost_view.items;
    w.cost_store->size = w.cost_view.size;
  } else if (w.costs) {
    free_array(w.costs);
  }
  if (w.cost_store) recycle_int_array_fso_scratch_pool(w.pool, w.cost_store);
}

// The suggestion k of the NUL-separated list: its start and length.
const char* suggestion_at(const work_set& w, uint32_t k, uint32_t n, uint64_t* length) {
  uint32_t b = (uint32_t)get_int_array(w.alt_offsets, k);
  uint32_t e = (uint32_t)get_int_array(w.alt_offsets, k + 1);
  if (k + 1 < n && e > b) e--;  // the separator
  if (b > w.suggestions->len) b = (uint32_t)w.suggestions->len;
  if (e > w.suggestions->len || e < b) e = (uint32_t)strlen(w.suggestions->buf + b) + b;
  if (w.period_added && e > b && w.suggestions->buf[e - 1] == '.') e--;
  *length = e - b;
  return w.suggestions->buf + b;
}

// The context check of the speller's suggestions for the token at [start, end].
context_result check_context(work_set& w, uint32_t n, const char* text, uint32_t start, uint32_t end,
                             speller* sp, thread_speller_work* work, bool* abandoned) {
  context_result r = {false, 0, 0, 0};
  *abandoned = true;
  clmatcher* m = sp->matcher;
  tokenizer_o* t = m->tokenizer;
  if (!t || !t->first_token || !t->next_token) return r;
  if (work->tokenizer != t || !work->token_state) {
    if (work->token_state && work->tokenizer && work->tokenizer->free_state)
      work->tokenizer->free_state(work->tokenizer, work->token_state, 0);
    work->token_state = t->new_state ? t->new_state(t) : new_tkzo_state();
    work->tokenizer = work->token_state ? t : nullptr;
    if (!work->token_state) return r;
  }
  tkzo_state* s = work->token_state;
  reset_d_string(w.left);
  reset_d_string(w.right);
  uint32_t index = 0, position = 0;
  bool met = false;
  for (tkzo_state* k = t->first_token(t, s, text); k; k = t->next_token(t, s, text)) {
    uint32_t ks = get_start_tkzo_state(k), ke = get_end_tkzo_state(k);
    if (!met) {
      if (ks == start && ke == end) {
        met = true;
        position = index;
      } else if (ks > start) {
        return r;  // the tokenizer passed the token without meeting it
      } else {
        if (w.left->len) append_char_d_string(w.left, '/');
        append_d_string(w.left, get_text_buf_tkzo_state(k));
      }
    } else {
      if (index - position > 5) break;
      append_char_d_string(w.right, '/');
      append_d_string(w.right, get_text_buf_tkzo_state(k));
    }
    index++;
  }
  if (!met) return r;
  *abandoned = false;
  accentuated_char* letters = m->cases ? m->cases->letters : nullptr;
  for (uint32_t k = 0; k < n && !r.confirmed; k++) {
    uint64_t length;
    const char* sug = suggestion_at(w, k, n, &length);
    reset_d_string(w.phrase);
    if (w.left->len) {
      append_n_d_string(w.phrase, w.left->buf, w.left->len);
      append_char_d_string(w.phrase, '/');
    }
    uint64_t s_begin = w.phrase->len;
    append_bytes_d_string(w.phrase, sug, length);
    for (uint64_t j = s_begin; j < w.phrase->len; j++)
      if (w.phrase->buf[j] == '/') w.phrase->buf[j] = ' ';
    uint64_t s_end = w.phrase->len ? w.phrase->len - 1 : 0;
    append_n_d_string(w.phrase, w.right->buf, w.right->len);
    if (letters) map_str_accentuated_char(w.phrase->buf, w.phrase->buf, letters);
    reset_d_string(w.infos);
    uint32_t matches = match_info_strings_classifier(w.pairs, w.match_offsets, w.infos, w.phrase->buf, '/', m->terms,
                                                     0, 1, nullptr);
    if (matches == 0 && sp->context_classifier) {
      reset_d_string(w.infos);
      matches = match_info_strings_classifier(w.pairs, w.match_offsets, w.infos, w.phrase->buf, '/',
                                              sp->context_classifier, 0, 1, nullptr);
    }
    for (uint32_t j = 0; j < matches; j++) {
      uint64_t b = (uint32_t)get_int_array(w.match_offsets, 2 * j);
      uint64_t e = (uint32_t)get_int_array(w.match_offsets, 2 * j + 1);
      if (e >= w.phrase->len) e = w.phrase->len - 1;  // a match to the end gives the length
      if (b > s_begin || e < s_end) continue;
      r.confirmed = true;
      r.which = k;
      r.first = (uint32_t)get_int_array(w.pairs, 2 * j);
      r.last = (uint32_t)get_int_array(w.pairs, 2 * j + 1);
      reset_d_string(w.context);
      append_bytes_d_string(w.context, w.phrase->buf + b, e - b + 1);
      for (uint64_t i = 0; i < w.context->len; i++)
        if (w.context->buf[i] == '/') w.context->buf[i] = ' ';
      break;
    }
  }
  return r;
}

}  // namespace

uint32_t correct_tokens_thread_speller(int_array* token_spans, int_array* byte_spans, int_array* counts,
                                       int_array* firsts, int_array* offsets, d_string* texts, array_2d* costs,
                                       token_list* tokens, char* text, thread_speller* ts, uint32_t min_length,
                                       uint32_t keep_context, uint32_t check_none, fso_scratch_pool* pool,
                                       thread_speller_work* work, rspeller_state* unknown) {
  if (!token_spans || !byte_spans || !counts || !firsts || !offsets || !texts || !tokens || !text || !ts || !work)
    return 0;
  output o = {token_spans, byte_spans, counts, firsts, offsets, texts, 0, 0};
  reset_d_string(texts);
  work_set w = {};
  w.pool = pool;
  if (!take(w, costs != nullptr)) {
    give_back(w);
    return 0;
  }
  work->word_state->engine = work->word_engine;
  uint64_t text_length = strlen(text);
  speller* sp = ts->sp;
  for (uint32_t i = 0; i < tokens->count; i++) {
    const char* token = get_text_token_list(tokens, i);
    if (!token) continue;
    uint32_t start = get_start_token_list(tokens, i), end = get_end_token_list(tokens, i);
    // Classification.
    uint32_t length = (uint32_t)strlen(token);
    bool listed = ts->corrections && get_info_string_classifier(w.infos, token, nullptr, ts->corrections);
    if (length < min_length) {
      if (!listed) continue;
    } else if (work->check_digit_words == 0 && holds_digit(token)) {
      continue;
    } else if (check_none == 0 && is_correct_word_thread_speller(token, ts, work)) {
      continue;
    }
    // Known misspelling: its listed corrections.
    if (listed) {
      open_correction(o, i, i + 1, start, end);
      const char* info = w.infos->buf;
      while (true) {
        const char* colon = strchr(info, ':');
        uint64_t n = colon ? (uint64_t)(colon - info) : strlen(info);
        add_alternative(o, info, n);
        if (!colon) break;
        info = colon + 1;
      }
      close_correction(o);
      continue;
    }
    if (start > end || end >= text_length) continue;
    // The word: the token's bytes, with a following period.
    reset_d_string(w.word);
    append_bytes_d_string(w.word, text + start, (uint64_t)end - start + 1);
    w.period_added = end + 1 < text_length && text[end + 1] == '.';
    if (w.period_added) append_char_d_string(w.word, '.');
    uint32_t n = 0;
    bool from_speller = false;
    if (ts->cs) {
      int_array* marks = w.pairs;
      set_int_array(marks, 0, 7);
      reset_d_string(w.suggestions);
      if (correct_word_cspeller(w.suggestions, marks, nullptr, w.word->buf, ts->cs, pool) && w.suggestions->len &&
          w.suggestions->buf[0] == w.word->buf[0]) {
        n = 1;
        set_int_array(w.alt_offsets, 0, 0);
        set_int_array(w.alt_offsets, 1, (int32_t)w.suggestions->len);
      }
    }
    if (n == 0 && sp) {
      reset_d_string(w.suggestions);
      n = suggest_word_speller(w.suggestions, w.alt_offsets, w.costs, 0, w.word->buf, sp, nullptr, work->word_state,
                               work->matrix);
      from_speller = n > 0;
    }
    context_result cr = {false, 0, 0, 0};
    if (from_speller && (n > 1 || sp->context_required) && sp->matcher) {
      bool abandoned = true;
      cr = check_context(w, n, text, start, end, sp, work, &abandoned);
      if (!abandoned && !cr.confirmed && sp->context_required) n = 0;
    }
    if (n > 0) {
      if (cr.confirmed && keep_context) {
        uint32_t first = cr.first < tokens->count ? cr.first : i;
        uint32_t last = cr.last < tokens->count ? cr.last : i;
        open_correction(o, first, last + 1, get_start_token_list(tokens, first), get_end_token_list(tokens, last));
        add_alternative(o, w.context->buf, w.context->len);
        close_correction(o);
      } else {
        open_correction(o, i, i + 1, start, end);
        uint32_t column = 0;
        for (uint32_t k = 0; k < n; k++) {
          if (cr.confirmed && k != cr.which) continue;
          uint64_t len;
          const char* sug = suggestion_at(w, k, n, &len);
          add_alternative(o, sug, len);
          if (costs && from_speller) {
            float cost = 0;
            get_float_array(w.costs, k, &cost);
            set_float_array_2d(costs, i, column, cost);
          }
          column++;
        }
        close_correction(o);
      }
    } else if (unknown) {
      add_unknown_word_rspeller_state(unknown, token, start, end, i, i + 1);
    }
  }
  give_back(w);
  return o.corrections;
}
