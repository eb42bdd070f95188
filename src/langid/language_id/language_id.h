// language_id: identifies the language of a text from its words.
//
// The model is one automaton of known words (in the byte form the caller's
// byte map produces) whose value is the word's number; the number indexes the
// list offsets, and each offset the start of the word's language list in the
// pool, a run of language codes ended by 1. A table of languages is carried
// along and never consulted. The scorer tokenizes the text once with an 8-bit
// and once with a UTF-8 tokenizer, counts the recognized words per language
// and decides with fixed thresholds.
//
// Stored form (u32 each, little-endian): a type tag (not checked), version 1,
// table size, the table, the automaton's FSO stream, offset count, the offsets,
// pool size, the pool.
//
// The record is also the head of the model's memory image (72 bytes); the
// parts follow it, each at the next multiple of 8 and only when present: the
// table, the automaton's image, the offsets, the pool, the tokenizer's image.
// Stored addresses are where the parts were when written (0: absent).
//
// Word numbers and offsets are checked when used, not when read: a number
// beyond the offsets or an offset beyond the pool is an unknown word, and a
// list that runs into the pool's end stops there.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct fsobject;
struct tokenizer_o;
struct token_list;
struct int_array;
struct hash_long;
struct plmr;

struct language_id {
  uint32_t ref_count;   // 0 when read; the holder counts
  int32_t owner;        // -1 for a record rebuilt over an image
  uint32_t table_size;
  uint32_t in_region;   // a rebuild whose records live in a plmr region (0 in an image)
  uint32_t* table;
  fsobject* automaton;  // one band; value = word number
  uint32_t offset_count;
  uint32_t pad1;
  uint32_t* offsets;    // by word number: start of the word's list in the pool
  uint32_t pool_size;   // words of the pool
  uint32_t pad2;
  uint32_t* pool;       // lists of language codes, each ended by 1
  tokenizer_o* tokenizer;  // never set by the reader; released and imaged when present
};
static_assert(sizeof(language_id) == 72);
static_assert(offsetof(language_id, ref_count) == 0);
static_assert(offsetof(language_id, owner) == 4);
static_assert(offsetof(language_id, table_size) == 8);
static_assert(offsetof(language_id, table) == 16);
static_assert(offsetof(language_id, automaton) == 24);
static_assert(offsetof(language_id, offset_count) == 32);
static_assert(offsetof(language_id, offsets) == 40);
static_assert(offsetof(language_id, pool_size) == 48);
static_assert(offsetof(language_id, pool) == 56);
static_assert(offsetof(language_id, tokenizer) == 64);

// Tables indexed by language code hold codes 0 to 307.
constexpr uint32_t LANGUAGE_ID_CODES = 308;
// Codes a word lookup copies at most.
constexpr uint32_t LANGUAGE_ID_LIST_MAX = 1000;
// Ends a word's list in the pool.
constexpr uint32_t LANGUAGE_ID_LIST_END = 1;

// Status values of identify_language_id.
enum : int32_t {
  LANGUAGE_ID_IDENTIFIED = 0,
  LANGUAGE_ID_NOTHING_RECOGNIZED = 1,
  LANGUAGE_ID_TOO_SHORT = 2,
  LANGUAGE_ID_TOO_LITTLE_RECOGNIZED = 3,
  LANGUAGE_ID_MIXED = 4,
};

// A model from its stored form, reference count 0, the automaton's count
// raised. Null after "[path,line,read_language_id] error 0.\n" followed by
// "Unknwon version.\n" for a version other than 1, or by "Incorrect file
// type\n" for counts the stream cannot hold or an automaton that fails.
language_id* read_language_id(FILE* stream);
// Below a count of 2 frees the record and its tables, releases the automaton
// (owner 0) and the tokenizer (owner), whatever the record's owner key;
// otherwise lowers the count for the record's owner and does nothing for
// another. A rebuild over an image frees only what the rebuild made.
void free_language_id(language_id* model, uint32_t owner);
// Copies the languages of word (at most 1000, only those in allowed when it is
// given) into out; returns how many, 0 for an unknown word.
uint32_t lookup_word_language_id(uint32_t* out, const char* word, language_id* model, hash_long* allowed);
// counters[0..307] = for each code, the tokens of list whose text is a word
// listing that code (codes above 307 are skipped).
void vote_token_list_language_id(uint32_t* counters, token_list* list, language_id* model);
// The language of text, or 0; see the scorer's notes in language_id.cpp.
// Arguments: the text, the model, the 8-bit and the UTF-8 tokenizer (either may
// be null), the 256-byte map applied to every token, the most languages of a
// counted word (doubled with a UTF-8 tokenizer), the tokens per pass
// (100000000 means 1000), the factor, out: the script flag, out: the status
// (0-4), the second-language switch, the window length, out: the
// second-language flag, out: the second language, the candidate list (count,
// then (tokens, code, count) of up to three), the allowed languages. Null
// outputs are not written.
// Whether one language dominates a window of per-code counts (at least 5 in
// all): in the first window it holds at least half of them and at least
// twice the runner-up's, in later windows more than both. *top gets it.
bool window_dominated_language_id(const uint32_t* window, bool first, uint32_t* top);

int32_t identify_language_id(const char* text, language_id* model, tokenizer_o* tokenizer8,
                             tokenizer_o* tokenizer_utf8, const uint8_t* byte_map, uint32_t max_languages,
                             uint32_t token_limit, float factor, int32_t* script, int32_t* status,
                             int32_t second_switch, uint32_t window, int32_t* second_flag, int32_t* second_code,
                             int_array* candidates, hash_long* allowed);
// The acceptance threshold, in percent, of the top language given the second.
uint32_t get_threshold_language_id(uint32_t top, uint32_t second);

// Bytes of the memory image; 0 after "Not implemented\n" when the automaton or
// the tokenizer has no image.
uint64_t get_serialized_size_language_id(language_id* model);
// Writes the image at buffer (8-aligned, get_serialized_size_language_id bytes);
// returns its size, 0 (nothing written) as the size does.
uint64_t serialize_language_id(void* buffer, language_id* model);
// A model over an image written elsewhere and moved by delta in direction: the
// record in region (the heap when null) with owner key -1, the tables left in
// the image, the automaton and the tokenizer rebuilt by their own kinds. Null
// when a part cannot be rebuilt.
language_id* offset_pointers_language_id_with_plmr(language_id* image, uint64_t delta, int32_t direction,
                                                   plmr* region);
// The same for a mapping: every part must lie in range, else null after
// "Incorrect file type".
language_id* offset_pointers_in_range_language_id(const language_id* image, image_move move, plmr* region,
                                                  image_range range);
