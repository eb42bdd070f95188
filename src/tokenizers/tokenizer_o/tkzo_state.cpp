/*
 * Makes, copies and releases the record that holds one token. A state owns its text and extras
 * from creation on; the other pointers belong to whoever sets them, and neither copying nor
 * freeing here touches them. The plain getters and setters read or write the record without a null
 * check.
 */
#include "tokenizers/tokenizer_o/tkzo_state.h"

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

tkzo_state* new_tkzo_state(void) {
  tkzo_state* s = (tkzo_state*)alloc_zeroed_mem(sizeof(tkzo_state));
  if (!s) return nullptr;
  s->text = new_d_string(20);
  s->extras = new_d_strings(10);
  if (!s->text || !s->extras) {
    free_d_string(s->text);
    // extras is tested because its owner key is read; either allocation may be the one that
    // failed.
    if (s->extras) free_d_strings(s->extras, s->extras->owner);
    free_mem(s);
    return nullptr;
  }
  s->get_extra = get_extra_tkzo_state;
  return s;
}

void free_tkzo_state(tkzo_state* state, uint32_t owner) {
  if (!state) return;
  if (state->ref_count >= 2) {
    if (owner == state->owner) state->ref_count--;
    // Reached with a wrong key too, so a state with two or more references is not freed here.
    return;
  }
  free_d_string(state->text);
  // The state made its extras: release them under their own key, whatever key
  // the state was released with, or another key would leak them.
  if (state->extras) free_d_strings(state->extras, state->extras->owner);
  free_mem(state);
}

void copy_tkzo_state(tkzo_state* dst, const tkzo_state* src) {
  dst->start = src->start;
  dst->end = src->end;
  dst->first_word = src->first_word;
  dst->last_word = src->last_word;
  dst->ignored = src->ignored;
  dst->position = src->position;
  dst->case_class = src->case_class;
  dst->sentence_end = src->sentence_end;
  dst->hyphenated = src->hyphenated;
  // Copies the bytes by length into dst's own string, so the next token written to src does not
  // change the copy.
  set_bytes_d_string(dst->text, src->text->buf, src->text->len);
  dst->token_type = src->token_type;
  dst->spare = src->spare;
  dst->sentence_number = src->sentence_number;
}

void clear_tkzo_state(tkzo_state* state) {
  state->start = 0;
  state->end = 0;
  state->hyphenated = 0;
  // The old strings stay in extras, but get_extra_tkzo_state checks against this count and no
  // longer returns them.
  state->extra_count = 0;
}

const char* get_extra_tkzo_state(tkzo_state* state, uint32_t index) {
  if (!state || index >= state->extra_count) return nullptr;
  return get_d_strings(nullptr, state->extras, index);
}

const char* name_of_token_type(uint32_t code) {
  // Indexed by type code, so the order must follow the TOKEN_TYPE_* values.
  static const char* const names[] = {"UNKNOWN", "DEFAULT", "SIMPLE_WORD", "COMPOUND", "NUM", "PUNCT",
                                      "NEWLINE", "FILE",    "URL",         "DATE",     "TIME"};
  // The limit comes from the array size: 10 gives "TIME", 11 falls back to "UNKNOWN".
  return code < sizeof names / sizeof names[0] ? names[code] : names[0];
}

d_string* get_text_tkzo_state(const tkzo_state* s) { return s->text; }
const char* get_text_buf_tkzo_state(const tkzo_state* s) { return s->text->buf; }
uint32_t get_start_tkzo_state(const tkzo_state* s) { return s->start; }
uint32_t get_end_tkzo_state(const tkzo_state* s) { return s->end; }
uint32_t get_first_word_tkzo_state(const tkzo_state* s) { return s->first_word; }
uint32_t get_last_word_tkzo_state(const tkzo_state* s) { return s->last_word; }
uint32_t get_ignored_tkzo_state(const tkzo_state* s) { return s->ignored; }
uint32_t get_extra_count_tkzo_state(const tkzo_state* s) { return s->extra_count; }
uint32_t get_spare_tkzo_state(const tkzo_state* s) { return s->spare; }
uint32_t get_type_tkzo_state(const tkzo_state* s) { return s->token_type; }
uint32_t count_words_tkzo_state(const tkzo_state* s) {
  // Both ends count: first word 4 and last word 6 make 3 words.
  return s->ignored ? 0 : s->last_word - s->first_word + 1;
}
void set_start_tkzo_state(tkzo_state* s, uint32_t value) { s->start = value; }
void set_end_tkzo_state(tkzo_state* s, uint32_t value) { s->end = value; }
void set_first_word_tkzo_state(tkzo_state* s, uint32_t value) { s->first_word = value; }
void set_last_word_tkzo_state(tkzo_state* s, uint32_t value) { s->last_word = value; }
// The cast keeps the low byte, so 256 stores 0 and clears the mark.
void set_ignored_tkzo_state(tkzo_state* s, uint32_t value) { s->ignored = (uint8_t)value; }
