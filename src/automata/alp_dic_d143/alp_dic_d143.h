// alp_dic_d143: the string alphabet behind 32-bit automaton bands. Every symbol
// text gets a dense id and every id its text back, for two populations:
//
//   fixed part    built offline and shared read-only: a numbering automaton
//                 (its word numbered k has id k + 1) or a direct transducer
//                 (tr_d143, whose sum along a word is its id);
//   dynamic part  symbols added at run time: a byte trie whose state values
//                 are 1 + the id ending there, and a string buffer.
//
// Ids: the epsilon id stands for the empty text; below the first dynamic id
// (other than epsilon) they are fixed; from it up to next id - 1 dynamic; any
// other id is outside the alphabet. Next id is the alphabet's size.
//
// Texts are appended to the string buffer after the NUL of the previous one
// (at 0 while it is empty). A symbol whose addition created its trie path
// records that position; one whose text ends on an existing trie state records
// length + 1, so the empty text of a new dictionary records 1 (its text is
// never read there: the epsilon id answers it).
//
// Stored form (u32 each): 106, 9977; version 1; the cookie pair of the stream
// ((0, cookie) for a dictionary written before, and nothing more); string-output
// flag, epsilon id, epsilon letter, next id, first dynamic id; 164 and the
// tr_d143 form, or 24; 543 and the automaton's FSO form, or 100000000; the
// number of dynamic symbols n; the trie (at_l13 form); the values array size and
// n values; the offsets array size and n offsets; the buffer capacity; when n > 0
// the bytes used, the buffer length and the bytes. An older layout has no version
// word and no cookie pair.
//
// Reference counted under the owner-key rule. Not locked: additions, resets and
// the scratch strings belong to one thread at a time; finds through a caller's
// scratch pool touch only the pool and the fixed part.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct alph_o;
struct at_l13;
struct d_string;
struct fsobject;
struct int_array;
struct scratch_pool;
struct static_hash_string;
struct tr_d143;

constexpr uint32_t ALP_DIC_D143_TAG = 106;
constexpr uint32_t ALP_DIC_D143_TYPE = 9977;
constexpr uint32_t ALP_DIC_D143_VERSION = 1;
// Value of a symbol added without one.
constexpr uint32_t ALP_DIC_D143_DEFAULT_VALUE = 5;
// Keyed slot of a scratch pool that holds the fixed automaton's iterator for finds.
constexpr uint32_t ALP_DIC_D143_POOL_SLOT = 12438;

// Saved states.
enum : uint32_t {
  ALP_DIC_NOT_SAVED = 0,
  ALP_DIC_SAVED_EMPTY = 1,       // no dynamic symbol
  ALP_DIC_SAVED_EPSILON = 2,     // the empty text alone
  ALP_DIC_SAVED_OTHER = 3,
};

struct alp_dic_d143 {
  uint32_t refcount;
  int32_t owner;
  uint32_t locked;          // 1: additions refused
  uint32_t borrowed;        // 1: the fixed part is another dictionary's
  uint32_t saved_state;
  uint32_t string_output;   // nonzero: the alphabet is its own string alphabet
  uint32_t epsilon_id;      // stands for the empty text
  uint32_t epsilon_letter;  // appending it changes nothing
  uint32_t next_id;
  uint32_t first_dynamic;
  tr_d143* fixed_tr;
  fsobject* fixed_fso;      // numbering automaton: band 0 bytes, band 1 weights
  int_array* result;        // lookup result of the fixed automaton
  uint32_t nb_dynamic;
  uint32_t pad;
  at_l13* trie;
  int_array* values;        // per dynamic symbol, by id - first dynamic id
  int_array* offsets;       // position of each dynamic symbol's text
  d_string* strings;        // the dynamic texts, NUL after each
  d_string* scratch[2];
};
static_assert(sizeof(alp_dic_d143) == 120);
static_assert(offsetof(alp_dic_d143, locked) == 8);
static_assert(offsetof(alp_dic_d143, string_output) == 20);
static_assert(offsetof(alp_dic_d143, next_id) == 32);
static_assert(offsetof(alp_dic_d143, fixed_tr) == 40);
static_assert(offsetof(alp_dic_d143, fixed_fso) == 48);
static_assert(offsetof(alp_dic_d143, result) == 56);
static_assert(offsetof(alp_dic_d143, nb_dynamic) == 64);
static_assert(offsetof(alp_dic_d143, trie) == 72);
static_assert(offsetof(alp_dic_d143, values) == 80);
static_assert(offsetof(alp_dic_d143, offsets) == 88);
static_assert(offsetof(alp_dic_d143, strings) == 96);
static_assert(offsetof(alp_dic_d143, scratch) == 104);

// A new dictionary with room for 10 x capacity dynamic symbols, holding the empty
// text as id 0 (value 5); size 1. Null when no memory.
alp_dic_d143* new_alp_dic_d143(uint32_t capacity);
// Id of text, added when absent. A fixed hit reports 0 (automaton) or the
// transducer's final value through *value; a dynamic one its stored value; a new
// symbol stores *value (5 without value). A locked dictionary reports "Alphabet is
// locked, modification not authorized\n" and adds nothing: 100000000 for a new text.
// 100000000 also when no memory.
uint32_t in_add_alp_dic_d143(uint32_t* value, const char* text, alp_dic_d143* d);
// Id of text or 100000000, never adding; *value as in_add_alp_dic_d143. With a
// scratch pool the fixed automaton's iterator and result array come from it.
uint32_t find_alp_dic_d143(uint32_t* value, const char* text, alp_dic_d143* d, scratch_pool* pool);
// The text of id into out: the epsilon id "" (value 1), result 0; a fixed id the
// automaton's word, result 0; a dynamic id its text (and value), result 1; any
// other id (or a fixed id without a numbering automaton) 100000000, out untouched.
uint32_t get_str_alp_dic_d143(d_string* out, uint32_t* value, uint32_t id, alp_dic_d143* d);
// The same into buffer (at most capacity - 1 bytes and a NUL).
uint32_t get_str_buf_alp_dic_d143(char* buffer, uint32_t capacity, uint32_t* value, uint32_t id, alp_dic_d143* d);
// Id of id's text followed by letter (id itself for the epsilon letter); 100000000
// for an id outside the alphabet.
uint32_t concat_letter_alp_dic_d143(alp_dic_d143* d, uint32_t id, uint32_t letter);
// Id of the longest common prefix of the two texts (the epsilon id when either is it).
uint32_t common_prefix_alp_dic_d143(alp_dic_d143* d, uint32_t a, uint32_t b);
// Id of what follows a's text in b's, or 100000000 when a's text is not a prefix of b's.
uint32_t remove_prefix_alp_dic_d143(alp_dic_d143* d, uint32_t a, uint32_t b);
void lock_alp_dic_d143(alp_dic_d143* d);
void unlock_alp_dic_d143(alp_dic_d143* d);
// Remembers, once, what the dynamic part holds: nothing (1), the empty text alone (2)
// or more (3).
void save_state_alp_dic_d143(alp_dic_d143* d);
// Back to the saved state 1 or 2 (trie emptied, next id lowered); nothing in states 0
// and 3. Texts already in the buffer stay; new ones follow them.
void reset_alp_dic_d143(alp_dic_d143* d);
// A new dictionary over d's fixed part (borrowed), numbering new symbols from d's
// size; null after "Operation not possible\n" when d holds dynamic symbols.
alp_dic_d143* create_extendable_copy_alp_dic_143(alp_dic_d143* d);
// A new static_hash_string (with its id table) of every id's text mapped to the id.
static_hash_string* to_static_hash_string_alp_dic_d143(alp_dic_d143* d);
// Checks the fixed automaton, the trie and the values; returns 1.
uint32_t check_alp_dic_d143(alp_dic_d143* d);
// Byte estimate for size reports (the fixed automaton not counted).
uint64_t size_alp_dic_d143(alp_dic_d143* d);
// Owner-key rule; at the last reference frees everything, the fixed part only when
// not borrowed.
void rm_alp_dic_d143(alp_dic_d143* d, int32_t owner);
// Frees it whatever its count, after the warning "Call rm_alp_dic_d143() instead.\n".
void free_alp_dic_d143(alp_dic_d143* d);

// Writes the stored form (a dictionary already written to the stream as (0, cookie)).
void write_alp_dic_d143(FILE* stream, alp_dic_d143* d);
// Reads the stored form: the dictionary read earlier for (0, cookie); a wrong type
// word is reported "Incorrect type\n" and reading goes on; an older layout "Older
// version (%u)\n" (warning). Null after "Incorrect type\n" when counts, sizes, texts
// or offsets overrun, or the fixed part or trie cannot be read.
alp_dic_d143* read_alp_dic_d143(FILE* stream);
// The same for the compressed layout: "The file is of incorrect type." and "Older
// version of ALP_DIC_D143".
alp_dic_d143* read_alp_dic_d143_compress(FILE* stream);

// An alph_o of type 9977 over d (a reference taken when d's owner key is 0); null
// when no memory.
alph_o* init_alp_dic_d143(alp_dic_d143* d);
// save_state_alp_dic_d143 / reset_alp_dic_d143 on a dictionary alphabet; nothing
// for any other kind.
void save_state_alph_o(alph_o* a);
void reset_alph_o(alph_o* a);
