// Dictionary-lattice tokenizer: cuts UTF-8 text into chunks at sentence
// punctuation, finds every entry of a byte automaton in each chunk, takes the
// segmentation with the fewest tokens and types each token by the entry
// string its match names. A tokenizer_o of kind 512343287; a u_tokenizer_o of
// kind 329084798 presents it over 16-bit text.
//
// Entry strings: a plain entry ("TAG" or "TAG,more") makes the whole match one
// token of type value - 1; a split entry ("2/1|N/V": k byte lengths, a bar, k
// tags) cuts the match into k sub-tokens typed by the tag table (100000000 for
// a tag it lacks). Unmatched bytes form tokens of type 100000000, one per run.
//
// Stream body after the kind word: u32 1, then the data: u32 1 (version), the
// stored word, the entry strings, the automaton (type code and body), the tag
// table. A first word other than 1 leaves the tokenizer without data, which
// then yields no token.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_strings;
struct fsobject;
struct hash_string;
struct int_array;
struct d_string;
struct tokenizer_o;
struct u_tokenizer_o;

constexpr uint32_t DICT_LATTICE_KIND = 512343287;
constexpr uint32_t DICT_LATTICE_U_KIND = 329084798;
// Type of a token no entry names.
constexpr uint32_t DICT_LATTICE_NO_TYPE = 100000000;

// The kind data (count 1 after reading).
struct dict_lattice_data {
  uint32_t ref_count;
  uint32_t owner;
  fsobject* words;       // one-band byte automaton; final value v names entry v - 1
  d_strings* entries;    // entry strings
  uint32_t stored_word;  // kept and written back unchanged
  uint32_t pad;
  hash_string* tags;     // tag text -> type id
};
static_assert(sizeof(dict_lattice_data) == 40);

// The token list a state of the tokenizer keeps in kind_work, with the work
// arrays of the segmentation (reused from text to text).
struct dict_lattice_tokens {
  int_array* starts;
  int_array* ends;
  int_array* types;
  uint32_t count;
  uint32_t cursor;
  // work of one chunk
  d_string* chunk;
  d_string* tag;
  int_array* matches;
  int_array* values;
  int_array* covered;
  int_array* dist;
  int_array* pred;
  int_array* pred_value;
  int_array* path;
};

// The data read from the stream (count 1); null after "Incorrect file type",
// "Unknown version" or a member reader's report.
dict_lattice_data* read_dict_lattice_data(FILE* stream);
void write_dict_lattice_data(FILE* stream, dict_lattice_data* d);
// Nothing for another owner; above one reference a decrement; else frees the
// members and the record.
void release_dict_lattice_data(dict_lattice_data* d, uint32_t owner);

// An empty tokenizer of kind 512343287 whose read slot fills it. Until then
// its write slot writes nothing, after "Dictionary lattice tokenizer without a
// dictionary cannot be written." (code 0): no reader takes the kind words alone.
tokenizer_o* new_dictionary_lattice_tokenizer_o(void);
// The entry string of a token type; "" for 100000000 or an unknown type.
const char* entry_of_type_dict_lattice(tokenizer_o* t, uint32_t type);
// The entry string of a token type, cut at its first ","; "" for 100000000 or
// an unknown type. out receives the text; returns its buffer.
const char* tag_of_type_dict_lattice(d_string* out, tokenizer_o* t, uint32_t type);

// An empty universal wrapper whose read slot reads the inner tokenizer. Until
// then its write slot writes nothing, after the same report as the inner kind's.
u_tokenizer_o* new_dictionary_lattice_u_tokenizer_o(void);
// The inner tokenizer of a wrapper (kind 329084798); null for any other.
tokenizer_o* inner_tokenizer_dict_lattice(u_tokenizer_o* t);
