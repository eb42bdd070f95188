/*
 * Calls the function slots of a tokenizer record, choosing between the two record types on each
 * wrapped call, and builds file writing and whole-text tokenizing on top of those calls. Saving
 * goes from the storable check through the header to the record's write slot. The whole-text
 * helpers share one loop that asks for the first token and then the next until null, with the
 * caller's state carrying the position. The rest are slot bodies, release and owner rules and
 * image steps for kinds to share.
 */
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

#include <string.h>

#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/shared/at_offset.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"

// Each wrapper also serves a u_tokenizer_o (which the entry table's slots are
// given as a tokenizer_o): its slots are called with their own types, its
// state is a u_tkzo_state and its text 16-bit units.

tkzo_state* first_token_tokenizer_o(tokenizer_o* t, tkzo_state* state, const char* text) {
  // The universal type is tried first because its slots have other signatures. t is tested for
  // null only afterwards, so as_u_tokenizer_o must accept a null pointer.
  if (u_tokenizer_o* u = as_u_tokenizer_o(t))
    return u->first_token ? (tkzo_state*)u->first_token(u, (u_tkzo_state*)state, (const uint16_t*)text) : nullptr;
  return t && t->first_token ? t->first_token(t, state, text) : nullptr;
}

tkzo_state* next_token_tokenizer_o(tokenizer_o* t, tkzo_state* state, const char* text) {
  if (u_tokenizer_o* u = as_u_tokenizer_o(t))
    return u->next_token ? (tkzo_state*)u->next_token(u, (u_tkzo_state*)state, (const uint16_t*)text) : nullptr;
  return t && t->next_token ? t->next_token(t, state, text) : nullptr;
}

tkzo_state* new_state_tokenizer_o(tokenizer_o* t) {
  if (u_tokenizer_o* u = as_u_tokenizer_o(t)) return u->new_state ? (tkzo_state*)u->new_state(u) : nullptr;
  return t && t->new_state ? t->new_state(t) : nullptr;
}

void free_tokenizer_o(tokenizer_o* t, uint32_t owner) {
  if (u_tokenizer_o* u = as_u_tokenizer_o(t)) {
    // The slot decides whether the record goes: a kind that follows last_reference_tokenizer_o
    // stays alive while its count is 2 or more.
    if (u->free) u->free(u, owner);
  } else if (t && t->free) {
    t->free(t, owner);
  }
}

namespace {

// Whether t can be stored in a form its readers give back: they refuse any
// tokenizer whose body leaves it without kind data, so one without data (an
// empty protocol object, as the kind table makes before reading) has no
// stored form. Reports why not.
bool storable(tokenizer_o* t) {
  u_tokenizer_o* u = as_u_tokenizer_o(t);
  if (!t) {
    REPORT_ERROR(ERR_ERROR, "No tokenizer to write.");
    return false;
  }
  if (u ? !u->write : !t->write) {
    REPORT_ERROR(ERR_ERROR, "Tokenizer of kind %u has no stored form.", u ? u->kind : t->kind);
    return false;
  }
  // data is read through tokenizer_o even for a universal record, so both types must keep that
  // member at the same offset.
  if (!t->data) {
    REPORT_ERROR(ERR_ERROR, "Tokenizer of kind %u holds no data to write.", u ? u->kind : t->kind);
    return false;
  }
  return true;
}

}  // namespace

void write_body_tokenizer_o(tokenizer_o* t, FILE* stream) {
  u_tokenizer_o* u = as_u_tokenizer_o(t);
  // The slot is tested before storable so that a null t or a kind without a writer returns
  // silently; only missing kind data gets as far as a report.
  if (!t || (u ? !u->write : !t->write) || !storable(t)) return;
  if (u)
    u->write(u, stream);
  else
    t->write(t, stream);
}

void copy_state_tokenizer_o(tokenizer_o* t, tkzo_state* dst, tkzo_state* src) {
  if (u_tokenizer_o* u = as_u_tokenizer_o(t)) {
    if (u->copy_state) u->copy_state(u, (u_tkzo_state*)dst, (u_tkzo_state*)src);
  } else if (t && t->copy_state) {
    t->copy_state(t, dst, src);
  }
}

uint32_t write_image_tokenizer_o(void* buffer, tokenizer_o* t) {
  return t && t->write_image ? t->write_image(t, buffer) : 0;
}

void set_data_tokenizer_o(tokenizer_o* t, void* data) { t->data = data; }

void write_tokenizer_o(FILE* stream, tokenizer_o* t) {
  // Checking before the header keeps a refused tokenizer from leaving two stray words in the
  // stream. The body writer checks again, which passes without a second report.
  if (!storable(t)) return;
  write_header_stream(stream, 1, TOKENIZER_FILE_TYPE);
  write_body_tokenizer_o(t, stream);
}

int32_t save_tokenizer_o(const char* path, tokenizer_o* t) {
  // A file that only the header would fill cannot be loaded: none is made.
  if (!storable(t)) return 0;
  // Opening with "wb" empties an existing file, so the refusal above has to come first to leave
  // that file as it was.
  FILE* f = open_stream(path, "wb");
  if (!f) return 0;
  write_tokenizer_o(f, t);
  // Buffered bytes may reach the file only at the close, so its result decides between 1 and 0.
  return close_file_cookies(f) == 0 ? 1 : 0;
}

namespace {

// Runs the tokenizer over text with room reserved for its tokens; calls each(state)
// per token and returns the count.
template <class Each>
uint32_t run_tokens(d_string* out, const char* text, tokenizer_o* t, tkzo_state* state, Each each) {
  uint64_t n = strlen(text);
  reset_d_string(out);
  // Tokens that are not empty, do not overlap and are no longer than their source need at most n
  // bytes of text and n separators: "abc" cut into three takes 6 of the 16 bytes reserved.
  reserve_d_string(out, 2 * n + 10);
  uint32_t count = 0;
  // each gets the index before it is raised, so the first token is 0 and the final count equals
  // the number of tokens.
  for (tkzo_state* s = first_token_tokenizer_o(t, state, text); s; s = next_token_tokenizer_o(t, state, text))
    each(s, count++);
  return count;
}

}  // namespace

uint32_t tokenize_joined_tokenizer_o(d_string* out, int_array* starts, int_array* ends, const char* text,
                                     tokenizer_o* t, tkzo_state* state, char separator) {
  uint32_t n = (uint32_t)strlen(text);
  // One entry per byte of text is enough when each token covers at least one byte of its own.
  reserve_int_array(starts, n);
  reserve_int_array(ends, n);
  uint32_t count = run_tokens(out, text, t, state, [&](tkzo_state* s, uint32_t i) {
    set_int_array(starts, i, (int32_t)s->start);
    set_int_array(ends, i, (int32_t)s->end);
    append_bytes_d_string(out, s->text->buf, s->text->len);
    append_char_d_string(out, separator);
  });
  // The last separator gives way to the end of the text.
  if (count) {
    out->len--;
    out->buf[out->len] = 0;
  }
  return count;
}

uint32_t tokenize_with_positions_tokenizer_o(d_string* out, int_array* values, const char* text, tokenizer_o* t,
                                             tkzo_state* state) {
  uint64_t n = strlen(text);
  reserve_int_array(values, (uint32_t)(5 * n));
  return run_tokens(out, text, t, state, [&](tkzo_state* s, uint32_t i) {
    set_int_array(values, 5 * i, (int32_t)s->start);
    set_int_array(values, 5 * i + 1, (int32_t)s->end);
    set_int_array(values, 5 * i + 2, (int32_t)s->token_type);
    // The offset must be taken before the append below moves the end of out: for "ab" then "cd"
    // the offsets are 0 and 2, and the second token fills values 5 to 9.
    set_int_array(values, 5 * i + 3, (int32_t)out->len);
    set_int_array(values, 5 * i + 4, (int32_t)s->text->len);
    append_bytes_d_string(out, s->text->buf, s->text->len);
  });
}

tokenizer_o* new_from_slots_tokenizer_o(const tokenizer_o* slots, plmr* region) {
  tokenizer_o* t = new_tokenizer_o_with_plmr(region);
  // Copies the whole record, including count, owner and data, over what the allocation set, so
  // slots must hold starting values for those too.
  if (t) *t = *slots;
  return t;
}

tkzo_state* new_plain_state_tokenizer_o(tokenizer_o*) { return new_tkzo_state(); }

void free_plain_state_tokenizer_o(tokenizer_o*, tkzo_state* s, uint32_t owner) { free_tkzo_state(s, owner); }

void copy_plain_state_tokenizer_o(tokenizer_o*, tkzo_state* dst, tkzo_state* src) { copy_tkzo_state(dst, src); }

bool makes_plain_states_tokenizer_o(tokenizer_o* t) {
  // Compares function addresses, so a kind that wraps these two functions in its own slots does
  // not count as plain.
  return t && !as_u_tokenizer_o(t) && t->new_state == new_plain_state_tokenizer_o &&
         t->free_state == free_plain_state_tokenizer_o;
}

bool renew_plain_state_tokenizer_o(tkzo_state* s) {
  // A count of 2 or more means someone else still holds the state, and the wipe below would lose
  // any of the four extra pointers.
  if (s->ref_count >= 2 || s->kind_work || s->second_text || s->normalized_text || s->text_copy || !s->text ||
      !s->extras)
    return false;
  d_string* text = s->text;
  d_strings* extras = s->extras;
  // The wipe also clears the count, the owner and get_extra, which is why the two buffers are
  // saved first and get_extra is set again. Old texts in extras stay out of reach because
  // extra_count is now 0.
  memset(s, 0, sizeof *s);
  s->text = text;
  s->extras = extras;
  s->get_extra = get_extra_tkzo_state;
  reset_d_string(text);
  return true;
}

bool last_reference_tokenizer_o(tokenizer_o* t, uint32_t owner) {
  // Counts 0 and 1 both mean the last reference. From 3, the owner's calls give 2, then 1, then
  // true. t must not be null.
  if (t->ref_count < 2) return true;
  if (owner == t->owner) t->ref_count--;
  return false;
}

uint32_t ready_tokenizer_o(tokenizer_o*) { return 1; }

void set_owner_with_data_tokenizer_o(tokenizer_o* t, uint32_t owner, uint32_t force) {
  // The two keys are decided separately: without force, a tokenizer with key 7 whose record has
  // key 0, given 9, keeps 7 while the record takes 9.
  if (force || t->owner == 0) t->owner = owner;
  // Every kind record starts with its count and owner key.
  if (t->data && (force || load_at<uint32_t>(t->data, 4) == 0)) store_at<uint32_t>(t->data, 4, owner);
}

void* place_record_image_tokenizer_o(tokenizer_o* t, void* block) {
  char* kind_image = (char*)block + TOKENIZER_O_IMAGE_BYTES;
  memcpy(block, t, sizeof *t);
  // Only the copy in block is redirected; t keeps pointing at its live kind data.
  store_at<void*>(block, offsetof(tokenizer_o, data), kind_image);
  return kind_image;
}

int64_t put_record_image_file_tokenizer_o(tokenizer_o* t, FILE* stream) {
  int64_t at = ftello(stream);
  // A stream without a position, such as a pipe, fails here before anything is written.
  if (at < 0) return -1;
  unsigned char record[sizeof(tokenizer_o)];
  memcpy(record, t, sizeof record);
  // The stored pointer is a file offset: a record at 1000 gets 1176. It is patched in a local
  // copy, so t is unchanged, and the caller must put the kind data image at that offset.
  store_at<uint64_t>(record, offsetof(tokenizer_o, data), (uint64_t)at + TOKENIZER_O_IMAGE_BYTES);
  if (write_block_stream(record, sizeof record, 1, stream) != 1) return -1;
  return at;
}
