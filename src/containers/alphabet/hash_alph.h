// hash_alph: a writable alphabet over a read-only source alphabet.
//
// The base part holds the source's symbols with their ids; symbols added
// later go to the extension part with ids continuing after the base. Dropping
// the extension (reset_hash_alph) returns the alphabet to the source's state,
// so a holder can take one per run, add the words it meets, and reset it.
// Lookups of source symbols are answered by the base part without consulting
// the source.
//
// The alphabet is used through an alph_o of type 2873843 whose source cell
// names the source alphabet (no reference taken). While locked is non-zero,
// adding reports "Operation not permitted, alphabet locked." and adds nothing.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct alph_o;
struct d_string;
struct hash_string;
struct int_array;

// One part: the texts of its symbols, each with its NUL, at offsets[index].
struct hash_alph_part {
  hash_string* table;   // text -> id
  uint32_t count;       // symbols in the part
  uint32_t text_used;   // next free offset of text
  int_array* offsets;   // offset of each symbol's text, by index in the part
  d_string* text;
};
static_assert(sizeof(hash_alph_part) == 32);
static_assert(offsetof(hash_alph_part, count) == 8);
static_assert(offsetof(hash_alph_part, text_used) == 12);
static_assert(offsetof(hash_alph_part, offsets) == 16);
static_assert(offsetof(hash_alph_part, text) == 24);

struct hash_alph {
  uint32_t refcount;
  int32_t owner;
  uint32_t locked;          // set by a holder that needs a frozen alphabet
  uint32_t extension_mode;  // 0 while the base is filled, then 1 for life
  hash_alph_part base;
  hash_alph_part extension;
};
static_assert(sizeof(hash_alph) == 80);
static_assert(offsetof(hash_alph, locked) == 8);
static_assert(offsetof(hash_alph, extension_mode) == 12);
static_assert(offsetof(hash_alph, base) == 16);
static_assert(offsetof(hash_alph, extension) == 48);

// New alph_o of type 2873843 over a new hash_alph holding every symbol of
// source with its id; null when no memory.
alph_o* new_hash_alph(alph_o* source);
// Stores text with id in the current part; refused with "Operation not
// permitted, alphabet locked." (code 0) while locked.
void add_elt_hash_alph(hash_alph* a, const char* text, uint32_t id);
// The text's id (base part first), or 100000000.
uint32_t find_hash_alph(const char* text, hash_alph* a);
// Sets out to the symbol text of id; 1, or 100000000 (out untouched) for an
// id not below the symbol count.
uint32_t str_hash_alph(d_string* out, uint32_t id, hash_alph* a);
// Drops the extension part: the next added symbol gets the base count as id.
void reset_hash_alph(hash_alph* a);
// Nothing for another owner key; frees everything at refcount below 2, else
// lowers the refcount.
void release_hash_alph(hash_alph* a, int32_t owner);
// New alph_o wrapper (type 2873843) taking one reference on a; null when no memory.
alph_o* new_alph_o_hash_alph(hash_alph* a);
