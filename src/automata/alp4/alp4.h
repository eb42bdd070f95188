// alp4: the sequence alphabet (alph_o type 11112). A symbol is a sequence of
// parts separated by a separator byte ('/' by default); each part is an id of
// a part dictionary (alp_dic_d143), and each sequence an id of its own.
//
// Sequences are found through a tree (an at_l44 labelled by part ids, whose
// alphabet is the part dictionary): the state a symbol's sequence ends on has
// the value 1 + the symbol's id, 0 where no symbol ends. Symbol ids run from
// the first id (0 in every alphabet made here); the symbol of id i is at index
// i - first id of the offsets (its place in the sequence store) and of the
// optional values. The store holds each symbol's part ids followed by
// 100000001.
//
// Splitting: every part between separators is kept, empty ones included, but
// a trailing separator ends the text without one: "a/b/" is a, b and reads
// back "a/b"; "/a" is "", a. The empty text is the empty sequence.
//
// Stored form: 106, 11112; the part dictionary's stored form; the separator
// byte; next id, first id, number of symbols; 0; the tree's at_l44 form
// without its alphabet; 923434 and the values (int_array form), or 0; the
// offsets and the store (int_array form); the words of the store in use. The
// alphabet's write cell puts 106, 11112 before that form, so the header
// stands twice.
//
// Reference counted under the owner-key rule; the alph_o of init_alp4 takes
// no reference and releases the record with its last one.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "containers/alphabet/alph_o.h"

struct alp_dic_d143;
struct at_l44;
struct d_string;
struct int_array;

constexpr uint32_t ALP4_TAG = 106;
constexpr uint32_t ALP4_TYPE = ALPH_COMPOUND_DICTIONARY;
constexpr uint8_t ALP4_DEFAULT_SEPARATOR = '/';
// Word announcing the stored values array (absent: 0).
constexpr uint32_t ALP4_VALUES_MARKER = 923434;
// Value given to a symbol added without one.
constexpr uint32_t ALP4_DEFAULT_VALUE = 5;

struct alp4 {
  uint32_t refcount;
  int32_t owner;
  alp_dic_d143* dic;   // the parts; a reference held
  uint8_t separator;
  uint8_t pad[3];
  uint32_t next_id;
  uint32_t first_id;
  uint32_t nb_symbols;
  at_l44* tree;        // owned; its alphabet is an alph_o over dic
  int_array* values;   // per symbol, or null
  int_array* offsets;  // per symbol, its place in store
  uint32_t store_used;
  uint32_t pad2;
  int_array* store;    // part ids of each symbol, each sequence ended by 100000001
  int_array* parts;    // scratch: the part ids of the text at hand
  d_string* text;      // scratch
};
static_assert(offsetof(alp4, dic) == 8);
static_assert(offsetof(alp4, separator) == 16);
static_assert(offsetof(alp4, next_id) == 20);
static_assert(offsetof(alp4, tree) == 32);
static_assert(offsetof(alp4, values) == 40);
static_assert(offsetof(alp4, offsets) == 48);
static_assert(offsetof(alp4, store_used) == 56);
static_assert(offsetof(alp4, store) == 64);

// A new empty alphabet with room for capacity symbols over dic (a new
// dictionary when null; a reference taken either way), values kept when
// with_values is nonzero; null when no memory.
alp4* new_alp4(uint32_t capacity, alp_dic_d143* dic, int32_t with_values);
// The id of text, added when absent with *value (5 when value is null) as its
// value when values are kept; a known symbol's value goes to *value. 100000000
// when a part cannot be added (a locked dictionary) or no memory.
uint32_t in_add_alp4(uint32_t* value, const char* text, alp4* a);
// The id of text, or 100000000 when it is not a symbol; nothing is added.
uint32_t find_alp4(uint32_t* value, const char* text, alp4* a);
// The parts' texts of id joined by the separator into out (its value into
// *value when kept); the id, or 100000000 with out empty for an id outside
// first id .. next id - 1.
uint32_t get_str_alp4(d_string* out, uint32_t* value, uint32_t id, alp4* a);
// Writes the stored form.
void write_alp4(FILE* stream, alp4* a);
// A new alphabet from the stored form with a reference count of 1. A header
// other than 11112 is reported ("[path,line] error 0 read_alp4.\nThe file is of
// incorrect type.") and reading goes on. Null after the part readers' reports,
// or after that same report when the form is cut short, the separator is NUL,
// or the offsets or the store do not hold the symbols they count.
alp4* read_alp4(FILE* stream);
// Owner-key rule; at the last reference the dictionary and the tree give back
// their references and everything is freed.
void release_alp4(alp4* a, int32_t owner);
// Frees it whatever its count (the dictionary through free_alp_dic_d143, which
// warns). Nothing for null.
void free_alp4(alp4* a);

// An alph_o of type 11112 over a (no reference taken); null when no memory.
alph_o* init_alp4(alp4* a);
