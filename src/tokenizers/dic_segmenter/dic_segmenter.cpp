/*
 * Splits UTF-8 text into tokens by looking up the class of each character in a string hash, and
 * wraps that scan in a tokenizer object. The first and next token slots share one path: they find
 * the token's bounds, then copy its bytes into the state. The scan position lives only in the
 * state, so each next token starts from the end of the one before. The class holder hangs on the
 * tokenizer's data pointer, where the read slot replaces it and the free slot releases it. The
 * pair of int arrays at the end is independent of all this.
 */
#include "tokenizers/dic_segmenter/dic_segmenter.h"

#include <string.h>

#include "containers/frozen_hash/ml_hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t STORED_VERSION = 1;
// Offsets stop below this, as in every tokenizer.
constexpr uint32_t SCAN_LIMIT = 100000000;

// Bytes of the character at t (at least 1), never past the NUL.
uint32_t char_length(const uint8_t* t) {
  // A continuation byte (80-BF) met as a first byte counts as one character, so a scan started
  // inside a character still moves on.
  uint8_t lead = t[0];
  uint32_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : lead < 0xFE ? 6 : 1;
  // A character cut by the NUL is shortened: for E4 B8 00 the lead asks for 3 bytes, t[2] is zero,
  // and the result is 2.
  for (uint32_t i = 1; i < n; i++)
    if (!t[i]) return i;
  return n;
}

uint64_t class_of(const dic_segmenter* h, const uint8_t* t, uint32_t n) {
  if (!h->classes) return SEGMENT_RUN_ABSENT;
  // n comes from char_length and is at most 6, so the bytes and their NUL fit in 8.
  char key[8];
  memcpy(key, t, n);
  key[n] = 0;
  return find_ml_hash_string(h->classes, key);
}

inline bool runs(uint64_t c) { return c == SEGMENT_RUN_ABSENT || c == SEGMENT_RUN; }

}  // namespace

uint32_t segment_dic_segmenter(dic_segmenter* holder, const char* text, uint32_t position, uint32_t* end) {
  const uint8_t* t = (const uint8_t*)text;
  uint32_t p = position;
  uint32_t n;
  uint64_t c;
  for (;;) {
    // *end is not set on this path, so a caller must test the result before using it.
    if (p >= SCAN_LIMIT || !t[p]) return QB_ABSENT;
    n = char_length(t + p);
    c = class_of(holder, t + p, n);
    if (c != SEGMENT_SKIP) break;
    p += n;
  }
  // Tested after the skip loop, so a '-' of class 3 is passed over, and before the class tests, so
  // a '-' of class 2 does not open a run.
  if (t[p] == '-') {
    *end = p + 1;
    return p;
  }
  if (!runs(c)) {
    *end = p + n;
    return p;
  }
  // The character that stops the run is left for the next call, which skips it or returns it as a
  // token.
  uint32_t q = p + n;
  while (q < SCAN_LIMIT && t[q]) {
    uint32_t m = char_length(t + q);
    if (!runs(class_of(holder, t + q, m))) break;
    q += m;
  }
  *end = q;
  return p;
}

dic_segmenter* read_dic_segmenter(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != DIC_SEGMENTER_KIND || version != STORED_VERSION) return nullptr;
  ml_hash_string* classes = read_ml_hash_string(stream);
  if (!classes) return nullptr;
  dic_segmenter* h = (dic_segmenter*)alloc_zeroed_mem(sizeof(dic_segmenter));
  // Nothing else owns the table yet, so it must be freed here.
  if (!h) {
    free_ml_hash_string(classes);
    return nullptr;
  }
  h->classes = classes;
  return h;
}

void write_dic_segmenter(FILE* stream, dic_segmenter* holder) {
  write_header_stream(stream, DIC_SEGMENTER_KIND, STORED_VERSION);
  write_ml_hash_string(holder->classes, stream);
}

void free_dic_segmenter(dic_segmenter* holder) {
  if (!holder) return;
  free_ml_hash_string(holder->classes);
  free_mem(holder);
}

// ---- the tokenizer object

namespace {

inline dic_segmenter* holder_of(tokenizer_o* t) { return (dic_segmenter*)t->data; }

tkzo_state* token_from(tokenizer_o* t, tkzo_state* state, const char* text, uint32_t position) {
  // Data is null after a failed read slot; such a tokenizer yields no tokens.
  if (!holder_of(t)) return nullptr;
  uint32_t end;
  uint32_t start = segment_dic_segmenter(holder_of(t), text, position, &end);
  if (start == QB_ABSENT) return nullptr;
  state->start = start;
  // The state keeps the offset of the last byte itself, which is why next_token resumes at end +
  // 1.
  state->end = end - 1;
  set_bytes_d_string(state->text, text + start, end - start);
  return state;
}

tkzo_state* first_token(tokenizer_o* t, tkzo_state* s, const char* text) { return token_from(t, s, text, 0); }

tkzo_state* next_token(tokenizer_o* t, tkzo_state* s, const char* text) {
  return token_from(t, s, text, s->end + 1);
}

void write_slot(tokenizer_o* t, FILE* stream) {
  write_uint32_stream(stream, DIC_SEGMENTER_KIND);
  write_dic_segmenter(stream, holder_of(t));
}

// Expects the stream just behind the kind word that write_slot puts first. The old holder is gone
// before the read, so a failure leaves null data, not the former classes.
void read_slot(tokenizer_o* t, FILE* stream) {
  free_dic_segmenter(holder_of(t));
  t->data = read_dic_segmenter(stream);
  t->kind = DIC_SEGMENTER_KIND;
}

void free_slot(tokenizer_o* t, uint32_t owner) {
  if (!last_reference_tokenizer_o(t, owner)) return;
  free_dic_segmenter(holder_of(t));
  free_mem(t);
}

const tokenizer_o SEGMENTER_SLOTS = {
    .ref_count = 0,
    .owner = 0,
    .data = nullptr,
    .kind = DIC_SEGMENTER_KIND,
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

tokenizer_o* new_dic_segmenter_tokenizer_o(void) { return new_from_slots_tokenizer_o(&SEGMENTER_SLOTS, nullptr); }

extern const tokenizer_kind dic_segmenter_tokenizer_kind = {DIC_SEGMENTER_KIND, new_dic_segmenter_tokenizer_o,
                                                            nullptr, nullptr};

list_pair* new_list_pair(void) {
  list_pair* pair = (list_pair*)alloc_zeroed_mem(sizeof(list_pair));
  if (!pair) return nullptr;
  pair->first = new_int_array(100);
  pair->second = new_int_array(100);
  // The record was zeroed, so free_list_pair can tell which array was made and release only that
  // one.
  if (!pair->first || !pair->second) {
    free_list_pair(pair);
    return nullptr;
  }
  return pair;
}

void free_list_pair(list_pair* pair) {
  if (!pair) return;
  if (pair->first) free_array(pair->first);
  if (pair->second) free_array(pair->second);
  free_mem(pair);
}
