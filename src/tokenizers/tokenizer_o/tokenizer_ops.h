// Operations on any tokenizer_o: the slot wrappers the host and the modules
// call, the tokenizer file writer, the two tokenize-into-buffers helpers, and
// the image pieces every imageable kind shares.
//
// Tokenizer file: u32 1 (ignored by readers), u32 8872393, then what the
// write slot writes: the kind word and the kind's body (which begins with its
// own tag again). Models embed a tokenizer as the kind word and body only.
// The readers (by kind word, by path, over an image) live with the kind table
// in tokenizers/loader.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

struct tkzo_state;
struct d_string;
struct int_array;

// Second word of a tokenizer file.
constexpr uint32_t TOKENIZER_FILE_TYPE = 8872393;

// ---- slot wrappers: a null tokenizer or an empty slot answers null / does nothing
//
// Each also takes a universal tokenizer (a u_tokenizer_o pointer cast to
// tokenizer_o*, as load_u_tokenizer_o gives it): its state is then a
// u_tkzo_state (cast the tkzo_state* back) and its text NUL-terminated 16-bit
// units (cast to const char*). A host tokenizes with either kind of record:
// new_state_tokenizer_o, first_token_tokenizer_o, next_token_tokenizer_o until
// null, free_state_tokenizer_o, and free_tokenizer_o at the end.

// Puts the first token of text into state: state, or null when text holds none. For a
// universal tokenizer (u_tokenizer_o* passed as t) state is its u_tkzo_state* and text
// NUL-terminated 16-bit units passed as const char*.
tkzo_state* first_token_tokenizer_o(tokenizer_o* t, tkzo_state* state, const char* text);
// Puts the next token of the text first_token_tokenizer_o was given into state: state, or
// null at its end. Takes a universal tokenizer's state and 16-bit text as first_token does.
tkzo_state* next_token_tokenizer_o(tokenizer_o* t, tkzo_state* state, const char* text);
// A new token state for tokenizer t, made by its new_state slot; null when no memory, for a
// null t or a kind without the slot. Given a universal tokenizer (the u_tokenizer_o* that
// load_u_tokenizer_o returns, passed as t) it returns a u_tkzo_state* cast to tkzo_state*:
// the way a host makes one. Release it with free_state_tokenizer_o and this t.
tkzo_state* new_state_tokenizer_o(tokenizer_o* t);
// Drops the owner's reference to t (a tokenizer_o or a universal tokenizer); the last one frees t.
void free_tokenizer_o(tokenizer_o* t, uint32_t owner);
// Writes tokenizer t to stream through its write slot: the kind word, then the kind's
// body (the form read_tokenizer_o reads back; a universal tokenizer writes its own
// form). Nothing for a null t or a kind without the slot; nothing after "Tokenizer of kind
// %u holds no data to write." (code 0) for one without its kind data, which no reader
// would take back; write errors are not reported.
void write_body_tokenizer_o(tokenizer_o* t, FILE* stream);
// Makes token state dst describe the current token of src through t's
// copy_state slot (offsets, words, text and the kind's own fields); both must
// be states of t. Nothing for a null t or a kind without the slot.
void copy_state_tokenizer_o(tokenizer_o* t, tkzo_state* dst, tkzo_state* src);
// Lays the memory image of tokenizer t out at buffer through its write_image
// slot (buffer must hold the size its image_size slot gives, 8-byte aligned);
// returns the bytes written, 0 when t is null or its kind has no image.
uint32_t write_image_tokenizer_o(void* buffer, tokenizer_o* t);
// Makes data the kind record of tokenizer t (its data member), replacing the old
// pointer without releasing it and taking no reference; t must not be null. For kinds
// built outside the engine, whose slots read the record back.
void set_data_tokenizer_o(tokenizer_o* t, void* data);

// ---- tokenizer files

// Writes tokenizer t to stream as a tokenizer file, which load_tokenizer_o
// reads: u32 1, u32 8872393, then its write slot's kind word and body. Write
// errors are not reported here. A tokenizer that cannot come back is refused
// with nothing written, after a report (code 0): "No tokenizer to write."
// for a null t, "Tokenizer of kind %u has no stored form." for a kind
// without the slot, "Tokenizer of kind %u holds no data to write." for one
// without its kind data.
void write_tokenizer_o(FILE* stream, tokenizer_o* t);
// Writes the tokenizer file to path ("wb"); 1, or 0 when it cannot be opened
// or closed (not reported), or after write_tokenizer_o's report for a
// tokenizer that cannot come back (no file is then made).
int32_t save_tokenizer_o(const char* path, tokenizer_o* t);

// ---- whole texts

// Tokenizes text: token i's start and end go to entry i of starts and ends, the
// token texts into out joined by separator (NUL-terminated, no final
// separator). Returns the token count; 0 and an empty out when there is none.
uint32_t tokenize_joined_tokenizer_o(d_string* out, int_array* starts, int_array* ends, const char* text,
                                     tokenizer_o* t, tkzo_state* state, char separator);
// Tokenizes text: token texts concatenated into out; for token i, values
// 5i .. 5i+4 = start, end, token_type, offset of its text in out, its length.
// Returns the token count; 0 and an empty out when there is none.
uint32_t tokenize_with_positions_tokenizer_o(d_string* out, int_array* values, const char* text, tokenizer_o* t,
                                             tkzo_state* state);

// ---- pieces the kinds share

// A tokenizer (from region, or the heap when region is null) with the kind word
// and the slots of slots, the kind's one constant record; null when no memory.
tokenizer_o* new_from_slots_tokenizer_o(const tokenizer_o* slots, plmr* region);
// The state slots of the kinds whose states are plain tkzo_states.
tkzo_state* new_plain_state_tokenizer_o(tokenizer_o* t);
void free_plain_state_tokenizer_o(tokenizer_o* t, tkzo_state* state, uint32_t owner);
void copy_plain_state_tokenizer_o(tokenizer_o* t, tkzo_state* dst, tkzo_state* src);
// Whether t (null: false) makes plain states, which any such tokenizer can
// use: a caller may keep one from call to call instead of making one per text.
bool makes_plain_states_tokenizer_o(tokenizer_o* t);
// A kept plain state set back to the values new_tkzo_state gives (its two
// buffers kept); false when a tokenizer hung on it something a plain state
// does not own, and the state is then to be freed, not reused.
bool renew_plain_state_tokenizer_o(tkzo_state* s);
// The release rule of the kinds that go at a count below 2 whatever the key:
// true when the caller is to free the tokenizer and its kind data now;
// otherwise the count dropped for the tokenizer's owner, or nothing happened.
bool last_reference_tokenizer_o(tokenizer_o* t, uint32_t owner);
// The release rule of the records that do nothing for another owner (the
// automaton, grammar and lexer-table kinds, their states, sentence
// tokenizers, token lists): true when the owner's reference is the last, for
// the caller to free the record now; otherwise the count dropped for the
// owner, or nothing happened.
template <class Record>
inline bool owner_last_reference(Record* r, uint32_t owner) {
  if (owner != (uint32_t)r->owner) return false;
  if (r->ref_count >= 2) {
    r->ref_count--;
    return false;
  }
  return true;
}
// The ready slot of the kinds that answer 1.
uint32_t ready_tokenizer_o(tokenizer_o* t);

// Slot bodies of the kinds whose kind record (Data) is written and read by
// one pair of functions and released by one owner-keyed release.
// write: the kind word, then the body (nothing more without a record).
template <class Data, uint32_t Kind, void (*Write)(FILE*, Data*)>
void write_kind_slot_tokenizer_o(tokenizer_o* t, FILE* stream) {
  write_uint32_stream(stream, Kind);
  if (t->data) Write(stream, (Data*)t->data);
}
// read: releases the record held, reads a new one (count 1) or none.
template <class Data, uint32_t Kind, Data* (*Read)(FILE*), void (*Release)(Data*, uint32_t)>
void read_kind_slot_tokenizer_o(tokenizer_o* t, FILE* stream) {
  Release((Data*)t->data, t->owner);
  Data* d = Read(stream);
  if (d) d->ref_count = 1;
  t->data = d;
  t->kind = Kind;
}
// get_case_semantic and set_case_semantic over the record's member: set
// takes a reference on a case semantics whose owner key is 0 and leaves the
// previous one as it is (its holder may still use it).
template <class Data, class Cases, Cases* Data::*Member>
Cases* get_case_semantic_slot_tokenizer_o(tokenizer_o* t) {
  return t->data ? ((Data*)t->data)->*Member : nullptr;
}
template <class Data, class Cases, Cases* Data::*Member>
void set_case_semantic_slot_tokenizer_o(tokenizer_o* t, Cases* cs) {
  if (!t->data) return;
  if (cs && cs->owner == 0) cs->ref_count++;
  ((Data*)t->data)->*Member = cs;
}

// The set_owner slot of the kinds whose record starts with a count and an
// owner key: the tokenizer's key, then the record's, each when force is set
// or none is stored yet.
void set_owner_with_data_tokenizer_o(tokenizer_o* t, uint32_t owner, uint32_t force);

// ---- image pieces of the imageable kinds

// Bytes of a tokenizer image whose kind data image takes kind_bytes.
inline uint64_t image_size_with_kind_tokenizer_o(uint64_t kind_bytes) {
  return TOKENIZER_O_IMAGE_BYTES + ((kind_bytes + 7) & ~(uint64_t)7);
}
// Copies t's record to block with its data pointing at block + 176, where the
// kind data image goes; returns that address.
void* place_record_image_tokenizer_o(tokenizer_o* t, void* block);
// Writes t's record at the stream's position P with its data holding P + 176,
// where the kind data image goes; returns P, or -1 when the stream fails.
int64_t put_record_image_file_tokenizer_o(tokenizer_o* t, FILE* stream);

// A usable tokenizer over the record image of one kind (owner key -1, slots
// filled anew); null on failure.
typedef tokenizer_o* (*tokenizer_rebuild_fn)(tokenizer_o* image, uint64_t delta, int32_t direction,
                                            plmr* region);
// The same for a mapping the caller did not write: every pointer it follows is
// moved and checked against range (unchecked when empty).
typedef tokenizer_o* (*tokenizer_rebuild_in_range_fn)(const tokenizer_o* image, image_move move, plmr* region,
                                                     image_range range);

// What one kind registers in the kind table read_tokenizer_o dispatches on.
struct tokenizer_kind {
  uint32_t kind;                  // kind word, the tag of its body in tokenizer files
  tokenizer_o* (*new_empty)(void);  // the protocol object its read slot fills; null when no memory
  tokenizer_rebuild_fn rebuild;   // null: the kind cannot be rebuilt over an image
  tokenizer_rebuild_in_range_fn rebuild_in_range = nullptr;  // null: no rebuild that checks the image
};
