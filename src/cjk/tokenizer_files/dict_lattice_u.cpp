// The universal wrapper of the dictionary-lattice tokenizer: converts the
// 16-bit text to UTF-8, tokenizes that with the inner tokenizer and reports
// each token in 16-bit units.
#include <string.h>

#include "cjk/tokenizer_files/dict_lattice.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"

namespace {

// The kind part of a wrapper state.
struct wrapper_ext {
  d_string* utf8;        // the text in UTF-8
  int_array* unit_of;    // for each UTF-8 byte, the unit it came from
  tkzo_state* inner;     // the inner tokenizer's state
};

inline tokenizer_o* inner_of(u_tokenizer_o* t) { return (tokenizer_o*)t->data; }

// Accepts a half-built record, as new_state_slot passes one after a failed allocation. The inner
// state is not freed here, because that needs its tokenizer; free_state_slot does it beforehand.
void free_ext(wrapper_ext* e) {
  if (!e) return;
  free_d_string(e->utf8);
  if (e->unit_of) free_array(e->unit_of);
  free_mem(e);
}

// Turns the inner token's byte offsets into units. Ends are inclusive, so both offsets name a real
// byte of the map: in "abcéd" the bytes 3 and 4 of "é" both map to unit 3, giving start 3 and end
// 3. A null token marks the end and leaves the state as it was.
u_tkzo_state* fill(u_tokenizer_o* t, u_tkzo_state* state, tkzo_state* got) {
  if (!got) return nullptr;
  wrapper_ext* e = (wrapper_ext*)state->kind_ext;
  state->start = (uint32_t)get_int_array(e->unit_of, got->start);
  state->end = (uint32_t)get_int_array(e->unit_of, got->end);
  utf8_to_d_ustring(state->tag_text, entry_of_type_dict_lattice(inner_of(t), got->token_type));
  utf8_to_d_ustring(state->token_text, got->text->buf);
  return state;
}

u_tkzo_state* first_token_slot(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text) {
  wrapper_ext* e = state ? (wrapper_ext*)state->kind_ext : nullptr;
  tokenizer_o* inner = inner_of(t);
  if (!e || !e->inner || !inner || !text) return nullptr;
  // Fills the byte map and the UTF-8 text together. Both stay in the state, since later tokens
  // need the same pair.
  if (!utf16_to_utf8_d_string_with_pos(e->unit_of, e->utf8, text)) return nullptr;
  return fill(t, state, inner->first_token(inner, e->inner, e->utf8->buf));
}

// The text argument is ignored. The call goes on in the UTF-8 copy made by first_token_slot, so
// that slot has to run first for each new text.
u_tkzo_state* next_token_slot(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t*) {
  wrapper_ext* e = state ? (wrapper_ext*)state->kind_ext : nullptr;
  tokenizer_o* inner = inner_of(t);
  if (!e || !e->inner || !inner) return nullptr;
  return fill(t, state, inner->next_token(inner, e->inner, e->utf8->buf));
}

void write_slot(u_tokenizer_o* t, FILE* f) {
  // The reader needs the inner tokenizer after the kind word: without one
  // nothing is written.
  if (!inner_of(t)) {
    REPORT_ERROR(ERR_ERROR, "Dictionary lattice tokenizer without a dictionary cannot be written.");
    return;
  }
  write_uint32_stream(f, DICT_LATTICE_U_KIND);
  write_body_tokenizer_o(inner_of(t), f);
}

void drop_inner(u_tokenizer_o* t, uint32_t owner) {
  tokenizer_o* inner = inner_of(t);
  if (inner && inner->free) inner->free(inner, owner);
  // Cleared so that a read failing afterwards leaves an empty wrapper and no dangling pointer.
  t->data = nullptr;
}

void read_slot(u_tokenizer_o* t, FILE* f) {
  // The old inner tokenizer goes before anything is read, so even a stream that ends at once
  // leaves the wrapper without data.
  drop_inner(t, t->owner);
  uint32_t word = 0;
  if (!read_uint32_checked_stream(f, &word)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return;
  }
  // The word is stored even when it is another kind. The wrapper then stays empty, and
  // inner_tokenizer_dict_lattice returns null for it.
  t->kind = word;
  if (word == DICT_LATTICE_U_KIND) t->data = read_tokenizer_o(f);
}

void free_slot(u_tokenizer_o* t, uint32_t owner) {
  // Counts of 0 and 1 both free the wrapper; only 2 or more are decremented.
  if (t->ref_count >= 2) {
    t->ref_count--;
    return;
  }
  drop_inner(t, owner);
  free_mem(t);
}

u_tkzo_state* new_state_slot(u_tokenizer_o* t) {
  u_tkzo_state* state = new_u_tkzo_state();
  if (!state) return nullptr;
  wrapper_ext* e = (wrapper_ext*)alloc_zeroed_mem(sizeof(wrapper_ext));
  tokenizer_o* inner = inner_of(t);
  // Without an inner tokenizer the state is still made, but its inner state stays null and both
  // token slots return null for it. A state meant for use must be made after the data is in place.
  if (e && (e->utf8 = new_d_string(100)) && (e->unit_of = new_int_array(100)) &&
      (!inner || (e->inner = inner->new_state(inner)))) {
    state->kind_ext = e;
    return state;
  }
  // kind_ext is set only on success, so the record is still unknown to the state and is freed here
  // exactly once.
  free_ext(e);
  release_u_tkzo_state(state, 0);
  return nullptr;
}

void free_state_slot(u_tokenizer_o* t, u_tkzo_state* state, uint32_t owner) {
  if (!state) return;
  if (state->ref_count < 2) {
    wrapper_ext* e = (wrapper_ext*)state->kind_ext;
    // The inner state is freed through the tokenizer the wrapper holds now, so states have to go
    // before the wrapper is freed or reads again.
    if (e && e->inner && inner_of(t)) inner_of(t)->free_state(inner_of(t), e->inner, 0);
    free_ext(e);
    state->kind_ext = nullptr;
  }
  release_u_tkzo_state(state, owner);
}

}  // namespace

u_tokenizer_o* new_dictionary_lattice_u_tokenizer_o(void) {
  u_tokenizer_o* t = new_u_tokenizer_o();
  if (!t) return nullptr;
  t->kind = DICT_LATTICE_U_KIND;
  t->first_token = first_token_slot;
  t->next_token = next_token_slot;
  t->write = write_slot;
  t->read = read_slot;
  t->free = free_slot;
  t->new_state = new_state_slot;
  t->free_state = free_state_slot;
  return t;
}

tokenizer_o* inner_tokenizer_dict_lattice(u_tokenizer_o* t) {
  // The kind word can be overwritten by a read, so the free slot is compared too: it proves that
  // data holds a tokenizer_o.
  return t && t->kind == DICT_LATTICE_U_KIND && t->free == free_slot ? inner_of(t) : nullptr;
}
