// The Thai universal tokenizer kind (kind word 230498235). A 16-bit text is
// cut into pieces at line breaks and after the punctuation the separator
// automaton recognises; each piece is segmented by longest match against the
// word automaton (a word's entry string may cut its match into several words),
// units outside the dictionary joining into runs; tokens are then glued where a
// Thai character cannot end or begin a word, as the class table says.
//
// Body (write slot; read slot): the word automaton (type code and body), the
// separator automaton (the same form), the class table (256 u32), the entry
// count (u32), the entry strings (d_strings binary form). A Thai tokenizer file
// is u32 230498235 then the body. The write slot writes nothing for a tokenizer
// without data or data missing either automaton, after "Thai tokenizer without
// a dictionary cannot be written.", "Thai dictionary without a word automaton
// cannot be written." or "Thai dictionary without a separator automaton cannot
// be written." (code 0): the reader takes no body without them.
//
// Release rule (object and data alike): nothing for another owner; above one
// reference the count drops; the last frees everything. A bundle and a byte-text
// wrapper may so share one tokenizer.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_strings;
struct fso_iter;
struct fsobject;
struct int_array;
struct u_tokenizer_o;
struct u_tkzo_state;

constexpr uint32_t THAI_KIND = 230498235;
// Entries of the class table: U+0E00 .. U+0EFF.
constexpr uint32_t THAI_CLASS_COUNT = 256;
// Class bits: starts a dictionary word, occurs inside one, ends one.
enum : uint32_t { THAI_CLASS_START = 1, THAI_CLASS_INSIDE = 2, THAI_CLASS_END = 4 };

// The separator automaton's holder.
struct thai_separators {
  fsobject* automaton;  // 16-bit units; every final state type counts
};
static_assert(sizeof(thai_separators) == 8);

struct thai_data {
  uint32_t ref_count;
  uint32_t owner;
  fsobject* words;              // a word's final state type is its entry index + 1
  thai_separators* separators;
  uint32_t* classes;            // THAI_CLASS_COUNT entries
  d_strings* entries;           // "n1/n2/...": unit lengths of the words a match is cut into
  uint32_t entry_count;         // written by the builds; nothing reads it
  uint32_t pad;
};
static_assert(sizeof(thai_data) == 48);
static_assert(offsetof(thai_data, words) == 8);
static_assert(offsetof(thai_data, separators) == 16);
static_assert(offsetof(thai_data, classes) == 24);
static_assert(offsetof(thai_data, entries) == 32);
static_assert(offsetof(thai_data, entry_count) == 40);

// The tokens of the current text: the kind's extension of each state.
struct thai_tokens {
  int_array* starts;
  int_array* ends;      // inclusive
  int_array* unlisted;  // 1 for a run of units outside the dictionary
  uint32_t count;
  uint32_t cursor;      // next token to hand out
  fso_iter* word_iterator;       // of the word automaton, made at the first text
  fso_iter* separator_iterator;  // of the separator automaton, likewise
};
static_assert(sizeof(thai_tokens) == 48);
static_assert(offsetof(thai_tokens, count) == 24);
static_assert(offsetof(thai_tokens, word_iterator) == 32);

// A data record with a zeroed class table, no automata and an empty entry
// list, count 0; null when no memory.
thai_data* new_thai_data(void);
// The release rule above.
void free_thai_data(thai_data* d, uint32_t owner);
// Reads a body; null after "Incorrect file type" (a body cut short or corrupt)
// or a member reader's report.
thai_data* read_thai_data(FILE* stream);
// Writes the body.
void write_thai_data(FILE* stream, const thai_data* d);

// The kind without data; null when no memory.
u_tokenizer_o* new_thai_u_tokenizer_o(void);
// The kind over d (which it then holds); null when no memory.
u_tokenizer_o* wrap_thai_u_tokenizer_o(thai_data* d);
