/*
 * Splits text into single bytes: each byte that is not marked as a separator is a token of its
 * own. The scan works on a byte_tkzo record and keeps its place in the caller's state, so a first
 * call must come before the next calls, with the same text. A table of slots wraps the record as a
 * tokenizer_o for creating, reading, writing and freeing. The record and the wrapper are counted
 * separately.
 */
#include "tokenizers/byte/bytetkzo.h"

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

byte_tkzo* new_byte_tkzo(void) {
  byte_tkzo* b = (byte_tkzo*)alloc_zeroed_mem(sizeof(byte_tkzo));
  if (b) b->separators[' '] = 1;
  return b;
}

// With a count of 0 or 1 the record goes whatever the owner; only a shared record compares owners.
void free_byte_tkzo(byte_tkzo* b, uint32_t owner) {
  if (!b) return;
  if (b->ref_count < 2)
    free_mem(b);
  else if (owner == b->owner)
    b->ref_count--;
}

void write_byte_tkzo(FILE* stream, byte_tkzo* b) {
  write_uint32_stream(stream, BYTE_TKZO_KIND);
  write_block_stream(b->separators, 1, sizeof b->separators, stream);
}

byte_tkzo* read_byte_tkzo(FILE* stream) {
  if (read_uint32_stream(stream) != BYTE_TKZO_KIND) {
    report_located_error(ERR_ERROR, __FILE__, __LINE__, "UNKNOWN_FUNCTION_NAME", new_printf_d_string("Unknown type"));
    return nullptr;
  }
  // The count is left at 0 here; the caller that keeps the record sets it to 1.
  byte_tkzo* b = (byte_tkzo*)alloc_zeroed_mem(sizeof(byte_tkzo));
  if (!b) return nullptr;
  if (read_block_stream(b->separators, 1, sizeof b->separators, stream) != sizeof b->separators) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    free_mem(b);
    return nullptr;
  }
  return b;
}

namespace {

// Offsets stop below this, as in every tokenizer.
constexpr uint32_t SCAN_LIMIT = 100000000;

// For "a b" the first call gives a at 0 and sets position to 1; the next skips the blank and gives
// b at 2. At the end of the text the state stays untouched.
tkzo_state* token_from(tkzo_state* state, const byte_tkzo* b, const char* text, uint32_t i) {
  // Unsigned, because a plain char of 0x80 or more could be negative and index before the table.
  const uint8_t* t = (const uint8_t*)text;
  while (i < SCAN_LIMIT && t[i] && b->separators[t[i]]) i++;
  if (i >= SCAN_LIMIT || !t[i]) return nullptr;
  state->start = state->end = i;
  state->ignored = 0;
  set_bytes_d_string(state->text, text + i, 1);
  state->position = i + 1;
  state->first_word++;
  state->last_word++;
  return state;
}

}  // namespace

tkzo_state* first_token_byte_tkzo(tkzo_state* state, byte_tkzo* b, const char* text) {
  return token_from(state, b, text, 0);
}

tkzo_state* next_token_byte_tkzo(tkzo_state* state, byte_tkzo* b, const char* text) {
  return token_from(state, b, text, state->position);
}

// ---- the tokenizer object

namespace {

inline byte_tkzo* record_of(tokenizer_o* t) { return (byte_tkzo*)t->data; }

tkzo_state* first_token(tokenizer_o* t, tkzo_state* s, const char* text) {
  return first_token_byte_tkzo(s, record_of(t), text);
}

tkzo_state* next_token(tokenizer_o* t, tkzo_state* s, const char* text) {
  return next_token_byte_tkzo(s, record_of(t), text);
}

// The kind goes out twice, here and in write_byte_tkzo. read_slot takes in only one, so the outer
// one must already have been read.
void write_slot(tokenizer_o* t, FILE* stream) {
  write_uint32_stream(stream, BYTE_TKZO_KIND);
  write_byte_tkzo(stream, record_of(t));
}

void read_slot(tokenizer_o* t, FILE* stream) {
  // The old record is released first, so a failed read leaves data null.
  free_byte_tkzo(record_of(t), t->owner);
  byte_tkzo* b = read_byte_tkzo(stream);
  if (b) b->ref_count = 1;
  t->data = b;
  t->kind = BYTE_TKZO_KIND;
}

// Owner -1 marks a wrapper that is not freed here.
void free_slot(tokenizer_o* t, uint32_t owner) {
  if (t->owner == (uint32_t)-1 || !last_reference_tokenizer_o(t, owner)) return;
  free_byte_tkzo(record_of(t), owner);
  free_mem(t);
}

const tokenizer_o BYTE_SLOTS = {
    .ref_count = 0,
    .owner = 0,
    .data = nullptr,
    .kind = BYTE_TKZO_KIND,
    .pad = 0,
    .first_token = first_token,
    .next_token = next_token,
    .write = write_slot,
    .read = read_slot,
    .ready = nullptr,
    .free = free_slot,
    .new_state = new_plain_state_tokenizer_o,
    .free_state = free_plain_state_tokenizer_o,
    .get_case_semantic = nullptr,
    .set_case_semantic = nullptr,
    .get_case_map = nullptr,
    .set_case_class = nullptr,
    .reserved = nullptr,
    .set_owner = nullptr,
    .copy_state = copy_plain_state_tokenizer_o,
    .image_size = nullptr,
    .write_image = nullptr,
    .write_image_file = nullptr,
    .free_image = nullptr,
};

}  // namespace

tokenizer_o* new_byte_tokenizer_o(void) {
  tokenizer_o* t = new_from_slots_tokenizer_o(&BYTE_SLOTS, nullptr);
  if (!t) return nullptr;
  t->data = new_byte_tkzo();
  if (!t->data) {
    free_mem(t);
    return nullptr;
  }
  record_of(t)->ref_count = 1;
  return t;
}

// A namespace-level const is local to its source file in C++ unless declared extern.
extern const tokenizer_kind byte_tokenizer_kind = {BYTE_TKZO_KIND, new_byte_tokenizer_o, nullptr, nullptr};
