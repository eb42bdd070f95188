// c_mdic: the Chinese multi-dictionary. A word automaton over 16-bit units
// whose final states carry a number v naming info string v - 2 (the word's
// tags), optional statistics (a frequency classifier, or a weight automaton
// attached after loading), an optional classifier giving long tokens an extra
// text, a third classifier carried along, and an optional tokenizer_o for the
// runs of units below 256 inside Chinese text.
//
// Body (u32 little-endian): the word automaton's FSO stream; info count n;
// n info strings, each big-endian 16-bit units ended by 0x000A; three
// classifier positions, each 298374 and the classifier's stream form or
// 100000000; the sub-tokenizer as 8872393 and its kind word and body, or
// 100000000. The weight automaton is never written.
//
// Two u_tokenizer_o kinds of kind word 32120324 use it: the greedy kind
// (longest word first) and the lattice kind (c_mdic_protocol.h). In a stream
// both write the kind word, then the body. A compiled dictionary file is
// u32 89134133 then that (the lattice kind); a file of the kind word then the
// body opens as the greedy kind.
//
// Parts (weights, sub-tokenizer) are attached before states are made: states
// borrow the sub-tokenizer without a reference.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct fsobject;
struct d_ustring;
struct ptr_array;
struct tokenizer_o;
struct u_tokenizer_o;
struct classifier_holder;

// Kind word of both c_mdic kinds, and the first word of a greedy-kind file.
constexpr uint32_t C_MDIC_KIND = 32120324;
// First word of a compiled (lattice-kind) dictionary file.
constexpr uint32_t C_MDIC_FILE_WORD = 89134133;
// Marks a classifier present in the body.
constexpr uint32_t C_MDIC_CLASSIFIER_MARK = 298374;
// Marks the sub-tokenizer present in the body.
constexpr uint32_t C_MDIC_TOKENIZER_MARK = 8872393;

struct c_mdic {
  uint32_t ref_count;  // 0 when read
  uint32_t owner;
  fsobject* words;     // one band of 16-bit units; final state number v names info v - 2
  uint32_t info_count;
  uint32_t pad;
  d_ustring** infos;
  classifier_holder* frequency;  // a word's frequency as a decimal info string, or null
  fsobject* weights;             // word -> state numbered frequency + 1; memory only, or null
  classifier_holder* extra;      // extra text of tokens of four or more units, or null
  classifier_holder* third;      // carried through reading, writing and release
  tokenizer_o* sub_tokenizer;    // splits runs of units below 256, or null
};
static_assert(sizeof(c_mdic) == 72);
static_assert(offsetof(c_mdic, words) == 8);
static_assert(offsetof(c_mdic, info_count) == 16);
static_assert(offsetof(c_mdic, infos) == 24);
static_assert(offsetof(c_mdic, frequency) == 32);
static_assert(offsetof(c_mdic, weights) == 40);
static_assert(offsetof(c_mdic, extra) == 48);
static_assert(offsetof(c_mdic, third) == 56);
static_assert(offsetof(c_mdic, sub_tokenizer) == 64);

// The predefined words a compiled dictionary starts from.
struct c_mdic_predef {
  fsobject* words;
  ptr_array* infos;  // d_ustring per entry
  uint32_t info_count;
  uint32_t pad;
};
static_assert(sizeof(c_mdic_predef) == 24);
static_assert(offsetof(c_mdic_predef, infos) == 8);
static_assert(offsetof(c_mdic_predef, info_count) == 16);

// ---- the dictionary

// A dictionary over words (a reference taken) with copies of the first count
// strings of infos; null when no memory.
c_mdic* new_c_mdic(fsobject* words, d_ustring** infos, uint32_t count);
// The body; null after "Incorrect file type" (a count the stream cannot hold,
// a body cut short, an info string without its line end) or a part's own report.
c_mdic* read_c_mdic(FILE* stream);
// Writes the body read_c_mdic reads. A dictionary without a word automaton (or
// with one that has no stored form) writes nothing, after "Chinese dictionary
// without a word automaton cannot be written." (code 0).
void write_c_mdic(FILE* stream, c_mdic* d);
// Nothing for another owner (or null); decrements above one reference; else
// frees the strings, releases the automata and holders with owner and the
// sub-tokenizer with owner 0, and frees the record.
void release_c_mdic(c_mdic* d, uint32_t owner);
// Attaches t (a reference taken), releasing the sub-tokenizer it replaces; a
// grammar tokenizer gets dash gluing turned on.
void set_tokenizer_o_c_mdic(c_mdic* d, tokenizer_o* t);
// The longest word at the start of text: its length in units, its number in
// *number; 0 (number untouched) when none.
uint32_t longest_word_c_mdic(const uint16_t* text, c_mdic* d, uint32_t* number);

// ---- the two kinds

// An empty greedy / lattice object (kind word 32120324, no dictionary); null when no memory.
// Its write slot writes nothing for it, after "Chinese dictionary tokenizer without a
// dictionary cannot be written." (code 0): no reader takes a body without the dictionary.
u_tokenizer_o* new_c_mdic_greedy_u_tokenizer_o(void);
u_tokenizer_o* new_c_mdic_u_tokenizer_o(void);
// A lattice object over d (a reference taken); null when no memory.
u_tokenizer_o* new_from_c_mdic_u_tokenizer_o(c_mdic* d);
// The free slot of both kinds: nothing for another owner; decrements above one
// reference; else releases the dictionary (owner 0) and frees the record.
void free_c_mdic_u_tokenizer_o(u_tokenizer_o* t, uint32_t owner);
// The body read into a greedy object's dictionary (what the loader does for a
// file starting with the kind word); 1, or 0 after read_c_mdic's report.
int32_t read_greedy_body_c_mdic(u_tokenizer_o* t, FILE* stream);
// Loads the automaton file at path as the weight automaton of a c_mdic kind
// (the one it replaces released); nothing for another kind or a missing path.
void load_weights_c_mdic(u_tokenizer_o* t, const char* path);
// Loads the tokenizer file at path as the sub-tokenizer of a c_mdic kind;
// nothing for another kind, a missing path or a file that does not load.
void load_tokenizer_c_mdic(u_tokenizer_o* t, const char* path);

// ---- the predefined dictionary (file: u32 1, FSO stream, count, binary d_ustrings)

// A new empty set of predefined words for the Chinese dictionary: no word automaton and no
// information texts (room for 100). Free it with free_c_mdic_predef (owner 0). Null when
// no memory.
c_mdic_predef* new_c_mdic_predef(void);
// Frees the predefined words p: their word automaton is released under owner, their
// information texts and the record are freed. Nothing for null.
void free_c_mdic_predef(c_mdic_predef* p, uint32_t owner);
// Saves the predefined Chinese word list p to a new file at path (replacing one there): the
// word 1, the word automaton, the number of information texts and each text. When path or
// p is null or the file cannot be created nothing is written and "Unable to open %s."
// (code 0) is reported. A list without a word automaton (a new one) makes no file:
// "Unable to save %s: the predefined words have no word automaton." (code 0).
void save_c_mdic_predef(const char* path, c_mdic_predef* p);
// Null after "%s: cannot open file", "%s: empty file" or "%s: incorrect file
// type" with the path when the file cannot be opened or its first word is not
// 1, or after "Incorrect file type" (a body cut short) or a part's own report.
c_mdic_predef* load_c_mdic_predef(const char* path);
