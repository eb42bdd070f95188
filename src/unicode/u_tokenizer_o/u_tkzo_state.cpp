/*
 * Creates, copies, reads and frees the state that holds a 16-bit tokenizer's current token, and
 * can run such a tokenizer over a whole text. Positions pass through one mapping step, which gives
 * unit indexes, or byte offsets once the state has met UTF-8 input. The array run steps the
 * tokenizer's slots and, after each token, copies its texts into one buffer and records where they
 * lie.
 */
#include "unicode/u_tokenizer_o/u_tkzo_state.h"

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/stream/stream.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t TEXT_ROOM = 100;

// A position given back to the caller: the unit index, or for UTF-8 input the
// byte offset the map holds for it (0 when the map has no such entry).
uint32_t mapped(const u_tkzo_state* s, uint32_t index) {
  if (!s->utf8_flag) return index;
  return s->pos_map ? (uint32_t)get_int_array(s->pos_map, index) : 0;
}

// Stores the units of text at out[at...]; returns their number.
uint32_t put_units(d_ustring* out, uint32_t at, const d_ustring* text) {
  uint32_t n = 0;
  const uint16_t* u = text->units;
  // The closing 0 unit is not copied, so the next text starts directly after this one.
  for (; u[n]; n++) set_char_d_ustring(out, at + n, u[n]);
  return n;
}

}  // namespace

u_tkzo_state* new_u_tkzo_state(void) {
  u_tkzo_state* s = (u_tkzo_state*)alloc_zeroed_mem(sizeof(u_tkzo_state));
  if (!s) return nullptr;
  s->token_text = new_d_ustring(TEXT_ROOM);
  s->tag_text = new_d_ustring(TEXT_ROOM);
  s->extra_text = new_d_ustring(TEXT_ROOM);
  return s;
}

void release_u_tkzo_state(u_tkzo_state* s, uint32_t owner) {
  if (!s) return;
  // While more than one reference is held, a call with a different owner changes nothing.
  if (s->ref_count > 1) {
    if (owner == s->owner) s->ref_count--;
    return;
  }
  free_d_ustring(s->token_text);
  free_d_ustring(s->tag_text);
  free_d_ustring(s->extra_text);
  // pos_map stands for all five UTF-8 members, which are created together.
  if (s->pos_map) {
    free_d_ustring(s->utf16_input);
    free_array(s->pos_map);
    free_d_string(s->utf8_token);
    free_d_string(s->utf8_tag);
    free_d_string(s->utf8_extra);
  }
  free_mem(s);
}

void copy_u_tkzo_state(u_tkzo_state* dst, u_tkzo_state* src) {
  dst->start = src->start;
  dst->end = src->end;
  dst->counter = src->counter;
  dst->counter2 = src->counter2;
  dst->byte_flag = src->byte_flag;
  dst->cursor = src->cursor;
  dst->kind_value1 = src->kind_value1;
  dst->kind_value2 = src->kind_value2;
  set_d_ustring(dst->token_text, src->token_text->units);
}

uint32_t start_u_tkzo_state(u_tkzo_state* s) { return mapped(s, s->start); }

uint32_t end_u_tkzo_state(u_tkzo_state* s) { return mapped(s, s->end); }

int32_t get_extra_text_u_tkzo_state(d_ustring* out, u_tkzo_state* s) {
  if (!s->extra_flag) return 0;
  set_d_ustring(out, s->extra_text->units);
  return 1;
}

char* get_utf8_token_u_tkzo_state(u_tkzo_state* s) { return s->utf8_token ? s->utf8_token->buf : nullptr; }

uint32_t tokenize_to_arrays_u_tokenizer_o(d_ustring* out, int_array* record, const uint16_t* text,
                                          u_tokenizer_o* tokenizer, u_tkzo_state* state) {
  d_ustring* extra = new_d_ustring(TEXT_ROOM);
  if (!extra) return 0;
  // at counts units in out and k entries in record, both from 0, so writing starts at the front of
  // each. A first token of 3 units with a 2-unit tag and no extra text records text 0, 3 and tag
  // 3, 2; the next token's text then starts at 5 and its entries at 8.
  uint32_t at = 0, k = 0, tokens = 0;
  // The slots return state or null, so s only steers the loop and the fields are read from state.
  for (u_tkzo_state* s = tokenizer->first_token(tokenizer, state, text); s;
       s = tokenizer->next_token(tokenizer, state, text)) {
    set_int_array(record, k, (int32_t)start_u_tkzo_state(state));
    set_int_array(record, k + 1, (int32_t)end_u_tkzo_state(state));
    uint32_t n = put_units(out, at, state->token_text);
    set_int_array(record, k + 2, (int32_t)at);
    set_int_array(record, k + 3, (int32_t)n);
    at += n;
    n = put_units(out, at, state->tag_text);
    set_int_array(record, k + 4, (int32_t)at);
    set_int_array(record, k + 5, (int32_t)n);
    at += n;
    if (get_extra_text_u_tkzo_state(extra, state)) {
      n = put_units(out, at, extra);
      set_int_array(record, k + 6, (int32_t)at);
      set_int_array(record, k + 7, (int32_t)n);
      at += n;
    } else {
      // The marker offset tells a token without extra text from one whose extra text is empty.
      set_int_array(record, k + 6, (int32_t)QB_ABSENT);
      set_int_array(record, k + 7, 0);
    }
    k += 8;
    tokens++;
  }
  set_char_d_ustring(out, at, 0);
  free_d_ustring(extra);
  return tokens;
}
