// byte_tkzo: the byte tokenizer (kind word 564642352): every byte is a token
// of its own, except the bytes its table marks as separators (a new record
// marks only the space).
//
// Stored form (after the kind word the write slot puts first): u32 564642352,
// then the 256-byte separator table.
//
// Its states keep in position the offset of the next byte to examine, and its
// word counters go on across texts: first_token does not reset them.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct tkzo_state;
struct tokenizer_o;

constexpr uint32_t BYTE_TKZO_KIND = 564642352;

struct byte_tkzo {
  uint32_t ref_count;
  uint32_t owner;
  uint8_t separators[256];  // nonzero marks a separator byte
};
static_assert(sizeof(byte_tkzo) == 264);
static_assert(offsetof(byte_tkzo, separators) == 8);

// A record with only the space marked; null when no memory.
byte_tkzo* new_byte_tkzo(void);
// Below a count of 2 frees the record whatever the owner; otherwise lowers the
// count for its owner. Nothing for null.
void free_byte_tkzo(byte_tkzo* b, uint32_t owner);
void write_byte_tkzo(FILE* stream, byte_tkzo* b);
// Null after "Unknown type" (wrong tag) or "Incorrect file type" (table cut short).
byte_tkzo* read_byte_tkzo(FILE* stream);

tkzo_state* first_token_byte_tkzo(tkzo_state* state, byte_tkzo* b, const char* text);
tkzo_state* next_token_byte_tkzo(tkzo_state* state, byte_tkzo* b, const char* text);

// A tokenizer of kind 564642352 over a new default record (the reader replaces it).
tokenizer_o* new_byte_tokenizer_o(void);
