// c_seg_dic: the Chinese segmentation dictionary behind the universal
// tokenizer kind 12354039. One byte automaton over UTF-8 recognises the
// dictionary, template and regular-expression words; the value of an accepted
// string is its tag number + 1. Tag strings are plain tag texts ("n,v") or
// compound descriptions ("2/2|n/v": sub-token lengths in units, then their
// tags). Runs of ASCII text are cut by a byte-text sub-tokenizer.
//
// Body (u32 little-endian): version 1; the automaton's FSO stream; tag count;
// the tag list in the d_strings binary form; the sub-tokenizer (kind word,
// body); split flag. A saved file is u32 12354039 then the body; a model
// embedding the kind writes the kind word, then the write slot's output (the
// body).
//
// The record has no count of its own: its holder is the u_tokenizer_o.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_strings;
struct fsobject;
struct fso_label_index;
struct int_array;
struct d_string;
struct d_ustring;
struct tkzo_state;
struct tokenizer_o;
struct u_tokenizer_o;
struct u_tkzo_state;

// Kind word of the kind and first word of its files.
constexpr uint32_t C_SEG_DIC_KIND = 12354039;
constexpr uint32_t C_SEG_DIC_VERSION = 1;

struct c_seg_dic {
  fsobject* automaton;     // UTF-8 words; a final state's type is tag number + 1
  d_strings* tags;         // tag string of each tag number
  uint32_t tag_count;
  uint32_t pad;
  tokenizer_o* sub_tokenizer;  // one reference held
  uint32_t split;          // nonzero: words of four or more units are cut again
  uint32_t pad2;
  // Quick lookups in the automaton when it is an editable list automaton
  // (made with the dictionary, not stored); null otherwise.
  fso_label_index* index;
};
static_assert(sizeof(c_seg_dic) == 48);
static_assert(offsetof(c_seg_dic, tags) == 8);
static_assert(offsetof(c_seg_dic, tag_count) == 16);
static_assert(offsetof(c_seg_dic, sub_tokenizer) == 24);
static_assert(offsetof(c_seg_dic, split) == 32);

// The kind's per-state record: the tokens of the current text, then the work
// arrays of one sentence, kept from text to text.
struct c_seg_tokens {
  int_array* starts;   // first unit of each token (from the start of the text)
  int_array* ends;     // last unit of each token (inclusive)
  int_array* types;    // token_type of each token
  d_strings* tags;     // tag text of each token (UTF-8)
  uint32_t count;
  uint32_t cursor;     // next token to hand out
  // Work of one sentence.
  d_ustring* sentence;     // its units, 0-terminated
  d_string* utf8;          // the sentence in UTF-8
  int_array* byte_unit;    // unit of each byte of utf8
  int_array* matches;      // start byte, inclusive end byte of each match
  int_array* values;       // value of each match
  int_array* covered;      // 1 for each unit inside a usable match
  int_array* first_edge;   // first edge of each node (n + 1 entries)
  int_array* edge_end;     // target node of each edge
  int_array* edge_cost;
  int_array* edge_value;
  int_array* distance;     // per node
  int_array* previous;     // predecessor node
  int_array* in_value;     // value of the incoming path edge
  int_array* settled;
  int_array* pieces;       // split pieces: start, end, value (three entries each)
  int_array* path;         // path edges in reverse: start node, end node, value
  d_string* run;           // an ASCII run handed to the sub-tokenizer
  d_string* tag;           // one tag text being formed
  int_array* lengths;      // sub-token lengths of a compound description
  d_strings* subtags;      // its sub-token tags
  tkzo_state* sub_state;   // made by the sub-tokenizer on first use
  tokenizer_o* sub_owner;  // the tokenizer that made sub_state
};
static_assert(offsetof(c_seg_tokens, tags) == 24);
static_assert(offsetof(c_seg_tokens, count) == 32);
static_assert(offsetof(c_seg_tokens, cursor) == 36);

// ---- the record

// An empty record: no automaton, a tag list of 100, split flag 0; null when no memory.
c_seg_dic* new_c_seg_dic(void);
// The body; null after "Incorrect file type" (a count the stream cannot hold,
// a tag count past the list, a body cut short) or a part's own report; null
// without a message for a version other than 1. Nothing is kept on failure.
c_seg_dic* read_c_seg_dic(FILE* stream);
void write_c_seg_dic(FILE* stream, c_seg_dic* d);
// Makes the index of d's automaton anew (none for an automaton of another format).
void index_c_seg_dic(c_seg_dic* d);
// Releases the automaton and the tag list with owner, the sub-tokenizer
// through its free slot with owner, and frees the record. Nothing for null.
void free_c_seg_dic(c_seg_dic* d, uint32_t owner);
// Writes u32 12354039 and the body to path: 0, or -1 after "Unable to open %s.".
int32_t save_c_seg_dic(const char* path, c_seg_dic* d);
// Sets the split flag of the segmentation dictionary inside the tokenizer t (a Chinese
// segmentation tokenizer, kind 12354039): non-zero cuts words of four or more units again
// into their pieces, 0 keeps them whole. The flag is saved with the dictionary. Nothing
// for a null t or a tokenizer of another kind.
void set_split_c_seg_dic(u_tokenizer_o* t, uint32_t value);
// The tag text of a value (tag number + 1): "" for a value naming no tag.
const char* tag_of_value_c_seg_dic(c_seg_dic* d, uint32_t value);

// ---- the kind

// An empty object of kind 12354039 whose read slot sets its data; null when no memory.
u_tokenizer_o* new_c_seg_dic_u_tokenizer_o(void);
// An object over d (the object holds it from now on); null when no memory.
u_tokenizer_o* wrap_c_seg_dic_u_tokenizer_o(c_seg_dic* d);
u_tkzo_state* new_state_c_seg_dic(u_tokenizer_o* t);
void free_state_c_seg_dic(u_tokenizer_o* t, u_tkzo_state* state, uint32_t owner);
u_tkzo_state* first_token_c_seg_dic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text);
u_tkzo_state* next_token_c_seg_dic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text);

// ---- per-state tokens

// Empty arrays of 100; null when no memory.
c_seg_tokens* new_c_seg_tokens(void);
// Frees the arrays, the lists, the sub-state and the record.
void free_c_seg_tokens(c_seg_tokens* k);

// ---- segmentation

// Segments the NUL-terminated text into tokens (cleared first, count and
// cursor 0): sentence by sentence, the cheapest path over dictionary words,
// unknown characters and ASCII runs. Returns the token count.
uint32_t segment_c_seg_dic(c_seg_dic* d, c_seg_tokens* tokens, const uint16_t* text);
// The cheapest cut of the sentence units a..b over the sentence's edges (in
// tokens' work arrays, as segment_c_seg_dic built them): pieces, last piece
// first, into tokens->pieces as (start, end, value) relative to a. A span
// the dictionary edges do not cover to its start ends in one piece of value
// 100000000. Returns the number of pieces.
uint32_t split_word_c_seg_dic(c_seg_tokens* tokens, uint32_t a, uint32_t b);
