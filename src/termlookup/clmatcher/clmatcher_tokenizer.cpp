// The class-list matcher as a tokenizer (kind 3402938): the inner
// tokenizer's words, then one COMPOUND token per matched phrase.
#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// The state's extra data.
struct clm_work {
  uint32_t match_count;
  // Index of the next match to hand out; compound_token raises it until it reaches match_count.
  uint32_t current;
  int_array* pairs;    // first and last token number per match
  int_array* offsets;  // start and end byte per match
  uint32_t cursor;     // offset of the next information string
  d_string* infos;     // information strings, each ended by byte 0
  tkzo_state* inner;   // the inner tokenizer's own state
};

clmatcher* matcher_of(tokenizer_o* t) { return (clmatcher*)t->data; }

// Changes only the bytes A to Z, one for one, so the length stays the same and bytes outside ASCII
// are left alone.
void lowercase_token(tokenizer_o* t, tkzo_state* state) {
  if (!matcher_of(t)->lowercase) return;
  d_string* s = state->text;
  for (uint64_t i = 0; i < s->len; i++)
    if (s->buf[i] >= 'A' && s->buf[i] <= 'Z') s->buf[i] = (char)(s->buf[i] - 'A' + 'a');
}

// Copies the inner tokenizer's current token as a word.
tkzo_state* word_token(tokenizer_o* t, tkzo_state* state, tkzo_state* found) {
  clm_work* w = (clm_work*)state->kind_work;
  // found only tells whether the inner tokenizer had a token; the token itself is taken from
  // w->inner. On null the state keeps its last contents.
  if (!found) return nullptr;
  copy_tkzo_state(state, w->inner);
  // next_token reads this type to tell the word phase from the compound phase, so it replaces the
  // type copied from the inner state.
  state->token_type = TOKEN_TYPE_SIMPLE_WORD;
  lowercase_token(t, state);
  return state;
}

// Makes match w->current the token; null after the last one.
tkzo_state* compound_token(tokenizer_o* t, tkzo_state* state) {
  clm_work* w = (clm_work*)state->kind_work;
  if (w->current >= w->match_count) return nullptr;
  uint32_t k = w->current++;
  // The next call reads kind_work again, so this relies on the reset leaving that field in place.
  reset_tkzo_state(state);
  // Match k has entries 2k and 2k + 1 in both arrays: match 3 reads entries 6 and 7.
  state->start = (uint32_t)get_int_array(w->offsets, 2 * k);
  state->end = (uint32_t)get_int_array(w->offsets, 2 * k + 1);
  state->first_word = (uint32_t)get_int_array(w->pairs, 2 * k);
  state->last_word = (uint32_t)get_int_array(w->pairs, 2 * k + 1);
  state->token_type = TOKEN_TYPE_COMPOUND;
  const char* info = w->infos->buf + w->cursor;
  // The strings are found by walking, so matches must be taken in order. With "ab", 0, "c", 0 the
  // cursor goes 0, 3, 5; at or past the end the text is empty.
  size_t n = w->cursor < w->infos->len ? strlen(info) : 0;
  set_n_d_string(state->text, info, n);
  w->cursor += (uint32_t)n + 1;
  lowercase_token(t, state);
  return state;
}

// Clears what an earlier text left in the work data. Matching waits until next_token runs out of
// words, so a text without words yields no compounds either.
tkzo_state* first_token(tokenizer_o* t, tkzo_state* state, const char* text) {
  clm_work* w = (clm_work*)state->kind_work;
  tokenizer_o* inner = matcher_of(t)->tokenizer;
  w->match_count = w->current = w->cursor = 0;
  return word_token(t, state, first_token_tokenizer_o(inner, w->inner, text));
}

tkzo_state* next_token(tokenizer_o* t, tkzo_state* state, const char* text) {
  clm_work* w = (clm_work*)state->kind_work;
  clmatcher* m = matcher_of(t);
  if (state->token_type == TOKEN_TYPE_SIMPLE_WORD) {
    if (tkzo_state* s = word_token(t, state, next_token_tokenizer_o(m->tokenizer, w->inner, text))) return s;
    // The inner tokenizer is exhausted, so the whole text is matched once here. The first compound
    // token then changes the state's type, which keeps later calls away from this branch.
    w->match_count = match_clmatcher(w->pairs, w->offsets, w->infos, text, 1, m);
    w->current = w->cursor = 0;
    if (w->match_count == 0) return nullptr;
    return compound_token(t, state);
  }
  if (state->token_type == TOKEN_TYPE_COMPOUND) return compound_token(t, state);
  return nullptr;
}

void write(tokenizer_o* t, FILE* stream) {
  write_uint32_stream(stream, CLMATCHER_TAG);
  write_clmatcher(stream, matcher_of(t));
}

void read(tokenizer_o* t, FILE* stream) {
  t->data = read_clmatcher(stream);
  // The reference taken here is the one free_tokenizer gives back. A failed read leaves data null,
  // which new_state and free_tokenizer check for.
  if (t->data) matcher_of(t)->refcount++;
  t->kind = CLMATCHER_TAG;
}

uint32_t ready(tokenizer_o*) { return 1; }

void free_tokenizer(tokenizer_o* t, uint32_t owner) {
  if (!last_reference_tokenizer_o(t, owner)) return;
  clmatcher* m = matcher_of(t);
  // The tokenizer's reference is the matcher's last one it holds.
  if (m) free_clmatcher(m, m->owner);
  free_mem(t);
}

// Leaves w->inner alone: it must be freed through the inner tokenizer's own free_state, so callers
// do that before calling this.
void free_work(clm_work* w) {
  if (!w) return;
  if (w->pairs) free_array(w->pairs);
  if (w->offsets) free_array(w->offsets);
  free_d_string(w->infos);
  free_mem(w);
}

tkzo_state* new_state(tokenizer_o* t) {
  tkzo_state* state = new_tkzo_state();
  clm_work* w = (clm_work*)alloc_zeroed_mem(sizeof(clm_work));
  tokenizer_o* inner = t->data ? matcher_of(t)->tokenizer : nullptr;
  if (w) {
    w->pairs = new_int_array(10000);
    w->offsets = new_int_array(10000);
    w->infos = new_d_string(10000);
    w->inner = inner ? new_state_tokenizer_o(inner) : nullptr;
  }
  // All or nothing: one failed part undoes the rest. w->inner can be set only when inner is not
  // null, so the call through inner below has a valid target.
  if (!state || !w || !w->pairs || !w->offsets || !w->infos || !w->inner) {
    if (w && w->inner) inner->free_state(inner, w->inner, w->inner->owner);
    free_work(w);
    free_tkzo_state(state, 0);
    return nullptr;
  }
  state->kind_work = w;
  return state;
}

void free_state(tokenizer_o* t, tkzo_state* state, uint32_t owner) {
  if (!state) return;
  // Only the last reference takes the work data down. The inner state is freed through the
  // matcher's tokenizer, so the matcher must still exist when its states are freed.
  if (state->ref_count < 2) {
    clm_work* w = (clm_work*)state->kind_work;
    if (w && w->inner) {
      tokenizer_o* inner = matcher_of(t)->tokenizer;
      inner->free_state(inner, w->inner, w->inner->owner);
    }
    free_work(w);
    state->kind_work = nullptr;
  }
  free_tkzo_state(state, owner);
}

void copy_state(tokenizer_o*, tkzo_state* dst, tkzo_state* src) { copy_tkzo_state(dst, src); }

const tokenizer_o clmatcher_slots = [] {
  tokenizer_o s{};
  s.kind = CLMATCHER_TAG;
  s.first_token = first_token;
  s.next_token = next_token;
  s.write = write;
  s.read = read;
  s.ready = ready;
  s.free = free_tokenizer;
  s.new_state = new_state;
  s.free_state = free_state;
  s.copy_state = copy_state;
  return s;
}();

}  // namespace

tokenizer_o* new_clmatcher_tokenizer_o(void) { return new_from_slots_tokenizer_o(&clmatcher_slots, nullptr); }

// A const object at namespace scope has internal linkage by default; extern makes this one visible
// to other translation units.
extern const tokenizer_kind clmatcher_tokenizer_kind = {CLMATCHER_TAG, new_clmatcher_tokenizer_o, nullptr, nullptr};
