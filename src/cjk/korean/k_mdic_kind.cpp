/*
 * Cuts 16-bit text, left to right, into runs of units below 256, runs of Hangul syllables and runs
 * of other units, and turns each run into one or more tokens. The cutting is done by scan;
 * next_token_k_mdic goes back to it only once the tokens of the current run are used up. Progress
 * is kept in the k_mdic_scan behind the state's kind_ext, so a state must come from
 * new_state_k_mdic, start with first_token_k_mdic and get the same text at every later call.
 * Settings such as the span mode sit in the dictionary, which tokenizers share by reference count.
 */
#include "cjk/korean/k_mdic_kind.h"

#include "cjk/korean/k_mdic.h"
#include "cjk/korean/k_mdic_analysis.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"

namespace {

constexpr uint32_t TYPE_UNKNOWN = 0;
constexpr uint32_t TYPE_SIMPLE_WORD = 2;

// The range of precomposed syllables. Single jamo such as U+1100 lie outside it and so end up in a
// run of other units.
inline bool is_syllable(uint16_t u) { return u >= 0xAC00 && u <= 0xD7A3; }

void fill_slots(u_tokenizer_o* t) {
  t->kind = K_MDIC_KIND;
  t->first_token = first_token_k_mdic;
  t->next_token = next_token_k_mdic;
  t->write = write_k_mdic_u_tokenizer_o;
  t->read = read_k_mdic_u_tokenizer_o;
  t->free = free_k_mdic_u_tokenizer_o;
  t->new_state = new_state_k_mdic;
  t->free_state = free_state_k_mdic;
  t->copy_state = [](u_tokenizer_o*, u_tkzo_state* dst, u_tkzo_state* src) { copy_u_tkzo_state(dst, src); };
}

// The sub-state goes before the sub-tokenizer, because its free_state slot is needed to free it. A
// scan that never used a sub-tokenizer has a null pointer there and skips both.
void release_scan(k_mdic_scan* x, uint32_t owner) {
  free_d_string(x->sub_bytes);
  if (x->sub_tokenizer) {
    if (x->sub_state && x->sub_tokenizer->free_state) x->sub_tokenizer->free_state(x->sub_tokenizer, x->sub_state, owner);
    free_tokenizer_o(x->sub_tokenizer, owner);
  }
  free_d_ustring(x->other_run);
  free_array(x->spans);
  free_d_ustring(x->run);
  free_d_ustring(x->tag_names);
  free_array(x->tag_ids);
  free_array(x->positions);
  // The work record is created with owner 0, so it is freed with 0; the owner passed in could
  // differ and the record would then stay allocated.
  free_k_mdic_work(x->work, 0);
  free_mem(x);
}

k_mdic_scan* new_scan(void) {
  k_mdic_scan* x = (k_mdic_scan*)alloc_zeroed_mem(sizeof(k_mdic_scan));
  if (!x) return nullptr;
  x->sub_bytes = new_d_string(1000);
  x->other_run = new_d_ustring(100);
  x->spans = new_int_array(1000);
  x->run = new_d_ustring(1000);
  x->tag_names = new_d_ustring(100);
  x->tag_ids = new_int_array(100);
  x->positions = new_int_array(100);
  x->work = new_k_mdic_work();
  if (!x->sub_bytes || !x->other_run || !x->spans || !x->run || !x->tag_names || !x->tag_ids || !x->positions ||
      !x->work) {
    release_scan(x, 0);
    return nullptr;
  }
  return x;
}

// The first_token comparison shows that fill_slots set up t, which is what allows data to be cast
// to k_mdic.
bool ready(u_tokenizer_o* t, u_tkzo_state* state) {
  return t && state && t->data && state->kind_ext && t->first_token == first_token_k_mdic;
}

// Both ends are inclusive: start 4 and end 6 give length 3 and cursor 7. The pointer units
// addresses the token's first unit, not the start of the text. The tag text must be set before the
// call, since its UTF-8 copy is made here.
u_tkzo_state* hand_out(u_tkzo_state* state, k_mdic_scan* x, uint32_t kind, uint32_t type, const uint16_t* units,
                       uint32_t start, uint32_t end) {
  x->token_kind = kind;
  state->start = start;
  state->end = end;
  state->length = end - start + 1;
  state->token_type = type;
  set_n_d_ustring(state->token_text, units, end - start + 1);
  state->cursor = end + 1;
  if (state->utf8_flag && state->utf8_token) {
    utf16_to_utf8_d_string(state->utf8_token, state->token_text->units);
    utf16_to_utf8_d_string(state->utf8_tag, state->tag_text->units);
    utf16_to_utf8_d_string(state->utf8_extra, state->extra_text->units);
  }
  return state;
}

// The sub-tokenizer counts from the start of its run, so sub_start is added: token 0 to 2 of a run
// at 4 becomes 4 to 6. The cursor is set past the whole run, not past this token; the sub-state
// keeps the place within the run.
u_tkzo_state* hand_out_sub(u_tkzo_state* state, k_mdic_scan* x) {
  tkzo_state* s = x->sub_state;
  clear_d_ustring(state->tag_text);
  clear_d_ustring(state->token_text);
  // Without the cast to uint8_t, bytes from 128 up could be sign-extended into wrong units.
  for (uint64_t k = 0; k < s->text->len; k++) append_char_d_ustring(state->token_text, (uint8_t)s->text->buf[k]);
  x->token_kind = K_TOKEN_SUB;
  state->start = x->sub_start + s->start;
  state->end = x->sub_start + s->end;
  state->length = state->end - state->start + 1;
  state->token_type = s->token_type;
  state->cursor = x->sub_end + 1;
  if (state->utf8_flag && state->utf8_token) {
    utf16_to_utf8_d_string(state->utf8_token, state->token_text->units);
    utf16_to_utf8_d_string(state->utf8_tag, state->tag_text->units);
  }
  return state;
}

// The pending flag drops as the last span is taken, so the following call scans on. For a run at 4
// the pairs (0, 1) and (2, 2) become tokens 4 to 5 and 6 to 6.
u_tkzo_state* next_span(u_tkzo_state* state, k_mdic_scan* x) {
  const uint32_t i = x->span_index++;
  if (x->span_index >= x->span_count) x->spans_pending = 0;
  const uint32_t s = (uint32_t)x->spans->items[2 * i];
  const uint32_t e = (uint32_t)x->spans->items[2 * i + 1];
  clear_d_ustring(state->tag_text);
  hand_out(state, x, K_TOKEN_ANALYSED, TYPE_SIMPLE_WORD, x->run->units + s, x->run_start + s, x->run_start + e);
  // After the last span, scanning goes on after the run.
  state->cursor = x->spans_pending ? state->cursor : x->run_end + 1;
  return state;
}

// The state's sub-state of the dictionary's sub-tokenizer, made on first use.
bool sub_ready(k_mdic_scan* x, tokenizer_o* sub) {
  // A state stays bound to the first sub-tokenizer it used, because sub_state was made by that
  // one; for a different one the answer is false.
  if (x->sub_tokenizer) return x->sub_tokenizer == sub && x->sub_state;
  if (!sub->new_state) return false;
  x->sub_state = sub->new_state(sub);
  if (!x->sub_state) return false;
  x->sub_tokenizer = sub;
  // The reference is taken only after the sub-state exists, so a failed attempt leaves nothing to
  // undo and can be repeated.
  sub->ref_count++;
  return true;
}

// At the final 0 the cursor stays on it, so further calls return null again.
u_tkzo_state* scan(u_tokenizer_o* t, u_tkzo_state* state, k_mdic_scan* x, const uint16_t* text, uint32_t i) {
  k_mdic* d = (k_mdic*)t->data;
  for (;;) {
    while (text[i] == ' ') i++;
    if (!text[i]) {
      state->cursor = i;
      return nullptr;
    }
    const uint32_t start = i;
    // A space is also below 256, so it ends no run here: in "사람은 ABC 學校" the run is "ABC " from 4
    // to 7, including the space.
    if (text[i] < 256) {
      while (text[i] && text[i] < 256) i++;
      x->sub_start = start;
      x->sub_end = i - 1;
      clear_d_string(x->sub_bytes);
      // One byte per unit keeps byte offsets equal to unit offsets, which hand_out_sub relies on.
      for (uint32_t k = start; k < i; k++) append_char_d_string(x->sub_bytes, (char)text[k]);
      if (d->sub_tokenizer && sub_ready(x, d->sub_tokenizer) &&
          first_token_tokenizer_o(x->sub_tokenizer, x->sub_state, x->sub_bytes->buf)) {
        x->in_sub_run = 1;
        return hand_out_sub(state, x);
      }
      // A run the sub-tokenizer gives no token for is passed over.
      continue;
    }
    if (!is_syllable(text[i])) {
      while (text[i] >= 256 && !is_syllable(text[i])) i++;
      set_n_d_ustring(x->other_run, text + start, i - start);
      x->other_start = start;
      x->other_end = i - 1;
      clear_d_ustring(state->tag_text);
      // These runs report K_TOKEN_SUB although no sub-tokenizer is involved, which makes
      // analyze_token_k_mdic return 0 for them.
      return hand_out(state, x, K_TOKEN_SUB, TYPE_UNKNOWN, text + start, start, i - 1);
    }
    while (is_syllable(text[i])) i++;
    x->run_start = start;
    x->run_end = i - 1;
    // The analysis takes no length, so the run is copied out of the longer text. Later spans are
    // also read from this copy.
    set_n_d_ustring(x->run, text + start, i - start);
    if (d->span_mode == 0) {
      analyze_word_with_work_k_mdic(state->tag_text, x->run->units, d, x->work);
      return hand_out(state, x, K_TOKEN_ANALYSED, TYPE_SIMPLE_WORD, text + start, start, i - 1);
    }
    clear_int_array(x->spans);
    x->span_count = segment_k_mdic(x->spans, x->run->units, d, x->tag_names, x->tag_ids, x->positions, x->work);
    if (x->span_count) {
      x->span_index = 0;
      x->spans_pending = 1;
      return next_span(state, x);
    }
    clear_d_ustring(state->tag_text);
    return hand_out(state, x, K_TOKEN_UNANALYSED, TYPE_SIMPLE_WORD, text + start, start, i - 1);
  }
}

}  // namespace

u_tokenizer_o* new_k_mdic_u_tokenizer_o(void) {
  u_tokenizer_o* t = new_u_tokenizer_o();
  if (t) fill_slots(t);
  return t;
}

u_tokenizer_o* new_from_k_mdic_u_tokenizer_o(k_mdic* d) {
  if (!d) return nullptr;
  u_tokenizer_o* t = new_k_mdic_u_tokenizer_o();
  if (!t) return nullptr;
  t->data = d;
  d->ref_count++;
  return t;
}

// The new dictionary is read completely before the old one is released, so a failed read leaves t
// as it was.
void read_k_mdic_u_tokenizer_o(u_tokenizer_o* t, FILE* f) {
  if (!t) return;
  uint32_t kind;
  if (!read_uint32_checked_stream(f, &kind)) return;
  k_mdic* d = read_k_mdic(f);
  if (!d) return;
  if (t->data) free_k_mdic((k_mdic*)t->data);
  d->ref_count++;
  t->data = d;
  t->kind = K_MDIC_KIND;
}

void write_k_mdic_u_tokenizer_o(u_tokenizer_o* t, FILE* f) {
  if (!t || !t->data) return;
  write_uint32_stream(f, K_MDIC_KIND);
  write_k_mdic(f, (k_mdic*)t->data);
}

void free_k_mdic_u_tokenizer_o(u_tokenizer_o* t, uint32_t owner) {
  if (!t || owner != t->owner) return;
  if (t->ref_count > 1) {
    t->ref_count--;
    return;
  }
  free_k_mdic((k_mdic*)t->data);
  free_mem(t);
}

u_tkzo_state* new_state_k_mdic(u_tokenizer_o*) {
  u_tkzo_state* state = new_u_tkzo_state();
  if (!state) return nullptr;
  state->kind_ext = new_scan();
  if (!state->kind_ext) {
    release_u_tkzo_state(state, 0);
    return nullptr;
  }
  return state;
}

// The extension has its own owner and count, checked apart from the state's. Once it is released
// the pointer is cleared, so the state is not left pointing at freed memory.
void free_state_k_mdic(u_tokenizer_o*, u_tkzo_state* state, uint32_t owner) {
  if (!state) return;
  k_mdic_scan* x = (k_mdic_scan*)state->kind_ext;
  if (x && owner == x->owner) {
    if (x->ref_count > 1) {
      x->ref_count--;
    } else {
      release_scan(x, owner);
      state->kind_ext = nullptr;
    }
  }
  release_u_tkzo_state(state, owner);
}

u_tkzo_state* first_token_k_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text) {
  if (!ready(t, state) || !text) return nullptr;
  k_mdic_scan* x = (k_mdic_scan*)state->kind_ext;
  // A state may be reused after its last text was left half way; flags still set would bring out
  // tokens of that old text. The sub-tokenizer and its state are kept.
  x->spans_pending = 0;
  x->other_pending = 0;
  x->in_sub_run = 0;
  x->token_kind = 0;
  state->counter = 0;
  state->extra_flag = 0;
  return scan(t, state, x, text, 0);
}

u_tkzo_state* next_token_k_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text) {
  if (!ready(t, state) || !text) return nullptr;
  k_mdic_scan* x = (k_mdic_scan*)state->kind_ext;
  state->counter++;
  // Pending spans come first, then the sub-tokenizer's run, and only then new text from the
  // cursor.
  if (x->spans_pending) return next_span(state, x);
  if (x->in_sub_run) {
    if (next_token_tokenizer_o(x->sub_tokenizer, x->sub_state, x->sub_bytes->buf)) return hand_out_sub(state, x);
    x->in_sub_run = 0;
    return scan(t, state, x, text, x->sub_end + 1);
  }
  return scan(t, state, x, text, state->cursor);
}

k_mdic* k_mdic_of_u_tokenizer_o(u_tokenizer_o* t) {
  return t && t->kind == K_MDIC_KIND && t->first_token == first_token_k_mdic ? (k_mdic*)t->data : nullptr;
}

// A result of 0 does not prove that out was written: it is also returned, with out untouched, for
// a wrong tokenizer or when there is no memory.
int32_t analyze_word_k_mdic(d_ustring* out, const uint16_t* word, u_tokenizer_o* t) {
  k_mdic* d = k_mdic_of_u_tokenizer_o(t);
  if (!d || !out || !word) return 0;
  k_mdic_work* w = new_k_mdic_work();
  if (!w) return 0;
  const int32_t r = analyze_word_with_work_k_mdic(out, word, d, w);
  free_k_mdic_work(w, 0);
  return r;
}

// In span mode the token text is one span, so only that span is analysed. The spans still pending
// are not touched, so this may be called between tokens.
uint32_t analyze_token_k_mdic(int_array* positions, d_ustring* tag_names, u_tkzo_state* state, u_tokenizer_o* t) {
  k_mdic* d = k_mdic_of_u_tokenizer_o(t);
  if (!d || !state || !state->kind_ext) return 0;
  k_mdic_scan* x = (k_mdic_scan*)state->kind_ext;
  if (x->token_kind == K_TOKEN_SUB || x->token_kind == 0) return 0;
  clear_int_array(x->tag_ids);
  return analyze_k_mdic(tag_names, x->tag_ids, positions, state->token_text->units, d, 0, x->work);
}

// The mode is stored in the dictionary, so it changes each tokenizer sharing it. It takes effect
// at the next Hangul run; spans already pending are still handed out.
void set_split_k_mdic(u_tokenizer_o* t, uint32_t value) {
  if (k_mdic* d = k_mdic_of_u_tokenizer_o(t)) d->span_mode = value;
}

void set_option_k_mdic(u_tokenizer_o* t, uint32_t value) {
  if (k_mdic* d = k_mdic_of_u_tokenizer_o(t)) d->option = value;
}

// At the end of the text the kind of the last token remains, since scan returns null without
// resetting it.
uint32_t get_token_kind_k_mdic(u_tkzo_state* state) {
  return state && state->kind_ext ? ((k_mdic_scan*)state->kind_ext)->token_kind : 0;
}
