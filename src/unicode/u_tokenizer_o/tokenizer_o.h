// Tokenizer objects: the records of operation slots through which every
// tokenizer kind is used.
//
// tokenizer_o serves the kinds that tokenize NUL-terminated byte text,
// u_tokenizer_o the kinds that tokenize NUL-terminated 16-bit text. A kind's
// constructor takes an empty record from here, fills the slots it offers,
// stores its kind word (the tag of its body in tokenizer files) and attaches
// its kind data. Callers never test the kind: they call the slots. An empty
// slot is null; a caller calls an optional slot only on kinds that fill it.
//
// The first eight slots sit at the same offsets in both records, and a
// u_tokenizer_o carries the word U_TOKENIZER_RECORD where a tokenizer_o
// carries 0: the generic operations (the slot wrappers of the entry table,
// free_state_tokenizer_o) take either record and call its slots with their
// own types.
//
// The live tokenizer_o record is also the first 176 bytes of its memory image
// (write_image, write_image_file): the kind data reference then holds where the
// kind data image starts, and the slot values are ignored by the loader.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

struct tokenizer_o;
struct u_tokenizer_o;
struct tkzo_state;
struct u_tkzo_state;
struct case_semantic;
struct case_mapping;
struct plmr;

struct tokenizer_o {
  uint32_t ref_count;  // 0 when created
  uint32_t owner;      // 0 when created; -1 when rebuilt over a memory image
  void* data;          // the kind's own record
  uint32_t kind;       // kind word
  uint32_t pad;        // 0 (a u_tokenizer_o holds U_TOKENIZER_RECORD here)
  // 1: starts on text, puts the first token into state; returns state, null when none.
  tkzo_state* (*first_token)(tokenizer_o* t, tkzo_state* state, const char* text);
  // 2: puts the next token of the same text into state; returns state, null at the end.
  tkzo_state* (*next_token)(tokenizer_o* t, tkzo_state* state, const char* text);
  // 3: writes the kind word, then the kind's body.
  void (*write)(tokenizer_o* t, FILE* stream);
  // 4: reads the kind's body (the kind word already consumed), attaches it, sets the kind word.
  void (*read)(tokenizer_o* t, FILE* stream);
  // 5: a constant of the kind (1, or 0 for one universal kind).
  uint32_t (*ready)(tokenizer_o* t);
  // 6: drops one reference; the last frees the kind data and the record.
  void (*free)(tokenizer_o* t, uint32_t owner);
  // 7: a new state suited to the kind, reference count 0.
  tkzo_state* (*new_state)(tokenizer_o* t);
  // 8: releases a state this tokenizer made.
  void (*free_state)(tokenizer_o* t, tkzo_state* state, uint32_t owner);
  // 9: the kind's case semantics, or null.
  case_semantic* (*get_case_semantic)(tokenizer_o* t);
  // 10: attaches case semantics to the kind.
  void (*set_case_semantic)(tokenizer_o* t, case_semantic* cs);
  // 11: the Unicode case mapping the kind classifies case with, or null.
  case_mapping* (*get_case_map)(tokenizer_o* t);
  // 12: sets the case class of state's current token; returns state.
  tkzo_state* (*set_case_class)(tokenizer_o* t, tkzo_state* state);
  // 13: reserved; no kind fills it.
  void* reserved;
  // 14: stores owner in the tokenizer and its kind data when force is set or none is stored yet.
  void (*set_owner)(tokenizer_o* t, uint32_t owner, uint32_t force);
  // 15: copies the current token of src into dst, kind extras included.
  void (*copy_state)(tokenizer_o* t, tkzo_state* dst, tkzo_state* src);
  // 16: bytes of the memory image (record and kind data, each a multiple of 8).
  uint64_t (*image_size)(tokenizer_o* t);
  // 17: writes the memory image into block; returns the bytes used.
  uint32_t (*write_image)(tokenizer_o* t, void* block);
  // 18: writes the memory image at the stream's position (stored pointers hold
  // stream positions); returns the bytes written, 0 on failure.
  uint32_t (*write_image_file)(tokenizer_o* t, FILE* stream);
  // 19: frees the kind data and the record of a copy rebuilt over an image, uncounted.
  void (*free_image)(tokenizer_o* t);
};
static_assert(sizeof(tokenizer_o) == 176);
static_assert(offsetof(tokenizer_o, ref_count) == 0);
static_assert(offsetof(tokenizer_o, owner) == 4);
static_assert(offsetof(tokenizer_o, data) == 8);
static_assert(offsetof(tokenizer_o, kind) == 16);
static_assert(offsetof(tokenizer_o, first_token) == 24);
static_assert(offsetof(tokenizer_o, next_token) == 32);
static_assert(offsetof(tokenizer_o, write) == 40);
static_assert(offsetof(tokenizer_o, read) == 48);
static_assert(offsetof(tokenizer_o, ready) == 56);
static_assert(offsetof(tokenizer_o, free) == 64);
static_assert(offsetof(tokenizer_o, new_state) == 72);
static_assert(offsetof(tokenizer_o, free_state) == 80);
static_assert(offsetof(tokenizer_o, get_case_semantic) == 88);
static_assert(offsetof(tokenizer_o, set_case_semantic) == 96);
static_assert(offsetof(tokenizer_o, get_case_map) == 104);
static_assert(offsetof(tokenizer_o, set_case_class) == 112);
static_assert(offsetof(tokenizer_o, reserved) == 120);
static_assert(offsetof(tokenizer_o, set_owner) == 128);
static_assert(offsetof(tokenizer_o, copy_state) == 136);
static_assert(offsetof(tokenizer_o, image_size) == 144);
static_assert(offsetof(tokenizer_o, write_image) == 152);
static_assert(offsetof(tokenizer_o, write_image_file) == 160);
static_assert(offsetof(tokenizer_o, free_image) == 168);

// The word by which a u_tokenizer_o is told from a tokenizer_o.
constexpr uint32_t U_TOKENIZER_RECORD = 0x55544B5Au;

// Kinds that tokenize 16-bit text: the same head, fifteen slots. The 16-bit kinds
// fill 1-4 and 6-8, some also copy_state, and leave every other slot empty.
struct u_tokenizer_o {
  uint32_t ref_count;
  uint32_t owner;
  void* data;
  uint32_t kind;
  uint32_t record;  // U_TOKENIZER_RECORD, set by new_u_tokenizer_o
  // 1: starts on the 16-bit text; returns state, null when it holds no token.
  u_tkzo_state* (*first_token)(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text);
  // 2: the next token of the same text; returns state, null at the end.
  u_tkzo_state* (*next_token)(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text);
  // 3: writes the kind word, then the kind's body.
  void (*write)(u_tokenizer_o* t, FILE* stream);
  // 4: reads the kind's body into the kind data.
  void (*read)(u_tokenizer_o* t, FILE* stream);
  void* empty5;
  // 6: drops one reference (owner-checked); the last frees the kind data.
  void (*free)(u_tokenizer_o* t, uint32_t owner);
  // 7: a new u_tkzo_state prepared for this kind.
  u_tkzo_state* (*new_state)(u_tokenizer_o* t);
  // 8: releases a state this tokenizer made (kind extension first).
  void (*free_state)(u_tokenizer_o* t, u_tkzo_state* state, uint32_t owner);
  void* empty9;
  void* empty10;
  // 11: makes dst describe the same current token as src.
  void (*copy_state)(u_tokenizer_o* t, u_tkzo_state* dst, u_tkzo_state* src);
  void* empty12;
  void* empty13;
  void* empty14;
  void* empty15;
};
static_assert(sizeof(u_tokenizer_o) == 144);
static_assert(offsetof(u_tokenizer_o, data) == offsetof(tokenizer_o, data));
static_assert(offsetof(u_tokenizer_o, kind) == offsetof(tokenizer_o, kind));
static_assert(offsetof(u_tokenizer_o, record) == offsetof(tokenizer_o, pad));
static_assert(offsetof(u_tokenizer_o, first_token) == offsetof(tokenizer_o, first_token));
static_assert(offsetof(u_tokenizer_o, next_token) == offsetof(tokenizer_o, next_token));
static_assert(offsetof(u_tokenizer_o, write) == offsetof(tokenizer_o, write));
static_assert(offsetof(u_tokenizer_o, read) == offsetof(tokenizer_o, read));
static_assert(offsetof(u_tokenizer_o, free) == offsetof(tokenizer_o, free));
static_assert(offsetof(u_tokenizer_o, new_state) == offsetof(tokenizer_o, new_state));
static_assert(offsetof(u_tokenizer_o, free_state) == 80);
static_assert(offsetof(u_tokenizer_o, copy_state) == 104);
static_assert(offsetof(u_tokenizer_o, empty15) == 136);

// Size of a tokenizer_o record in its memory image (the kind data image follows
// at the next multiple of 8).
constexpr uint32_t TOKENIZER_O_IMAGE_BYTES = 176;

// A heap tokenizer_o with every field and slot empty.
tokenizer_o* new_tokenizer_o(void);
// As new_tokenizer_o, the record taken from region when one is given.
tokenizer_o* new_tokenizer_o_with_plmr(plmr* region);
// A heap u_tokenizer_o with every slot empty and its record word set.
u_tokenizer_o* new_u_tokenizer_o(void);
// The u_tokenizer_o that t points to, or null when t is null or a tokenizer_o.
inline u_tokenizer_o* as_u_tokenizer_o(const void* t) {
  uint32_t word = 0;
  if (t) memcpy(&word, (const char*)t + offsetof(u_tokenizer_o, record), sizeof word);
  return word == U_TOKENIZER_RECORD ? (u_tokenizer_o*)t : nullptr;
}
// Calls the free_state slot of tokenizer (a tokenizer_o with its tkzo_state,
// or a u_tokenizer_o with its u_tkzo_state) with state and owner; nothing for
// a null tokenizer or an empty slot.
void free_state_tokenizer_o(void* tokenizer, void* state, uint32_t owner);
