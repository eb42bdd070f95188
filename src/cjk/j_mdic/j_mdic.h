// j_mdic: the Japanese multi-dictionary. A word automaton over 16-bit units
// whose final states carry a number v naming entry v - 2 (the word's
// analyses), the EUC code table it was compiled with, optional frequency,
// compound, filter and normalization classifiers, and an optional tokenizer_o
// for runs of units below 256.
//
// An entry is items separated by ",": an optional one-digit cut count (units
// dropped from the end of the word), then the item's text (for the compiled
// dictionary: suffix, ";", part-of-speech code, "|", form name).
//
// Binary form (u32 little-endian): 252342356, version 3, the EUC table, 543,
// the automaton's FSO stream, entry count n, n entries (u32 length, that many
// units little-endian), four classifier positions (298374 and the classifier,
// or 100000000), the sub-tokenizer position (8872393, its kind word and body,
// or 100000000). Versions 1 (entries as 16-bit text lines, no positions) and
// 2 (only the frequency and compound positions) are read too.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct classifier_holder;
struct d_ustring;
struct euc_table;
struct fsobject;
struct fso_label_index;
struct ptr_array;
struct tokenizer_o;
struct u_tokenizer_o;

// Type tag of the binary form and kind word of both Japanese tokenizer kinds.
constexpr uint32_t J_MDIC_TAG = 252342356;
// First word of a compiled (lattice-kind) tokenizer file.
constexpr uint32_t J_MDIC_FILE_WORD = 28394847;
constexpr uint32_t J_MDIC_VERSION = 3;
constexpr uint32_t J_MDIC_DICTIONARY_MARK = 543;
constexpr uint32_t J_MDIC_CLASSIFIER_MARK = 298374;
constexpr uint32_t J_MDIC_TOKENIZER_MARK = 8872393;

struct j_mdic {
  uint32_t ref_count;  // holders beyond the first: 0 for one
  uint32_t pad;
  fsobject* words;     // one band of 16-bit units; final state number v names entry v - 2
  euc_table* euc;      // carried with the dictionary, not consulted when tokenizing
  uint32_t entry_count;
  uint32_t pad2;
  d_ustring** entries;
  classifier_holder* frequency;      // a word's frequency as decimal information, or null
  classifier_holder* compound;       // a token's extra text, or null
  classifier_holder* filter;         // filter information, or null
  classifier_holder* normalization;  // base form -> comma-separated surface forms, or null
  tokenizer_o* sub_tokenizer;        // splits runs of units below 256, or null
  // Quick lookups in words when it is an editable list automaton (made with
  // the dictionary, not stored); null otherwise.
  fso_label_index* index;
};
static_assert(sizeof(j_mdic) == 88);
static_assert(offsetof(j_mdic, words) == 8);
static_assert(offsetof(j_mdic, euc) == 16);
static_assert(offsetof(j_mdic, entry_count) == 24);
static_assert(offsetof(j_mdic, entries) == 32);
static_assert(offsetof(j_mdic, frequency) == 40);
static_assert(offsetof(j_mdic, compound) == 48);
static_assert(offsetof(j_mdic, filter) == 56);
static_assert(offsetof(j_mdic, normalization) == 64);
static_assert(offsetof(j_mdic, sub_tokenizer) == 72);

// Makes the index of d's words anew (none for a word automaton of another format).
void index_words_j_mdic(j_mdic* d);

// The binary form; a first word of 99 or less is taken as the version (the
// tag already consumed). Null after "Incorrect file type (%d)\n", "Unknown
// version (%d)\n", "This version %d J_MDIC does not contain a dictionary
// FSOBJECT\n", "Incorrect file type" (a count, length or line the stream cannot
// hold, a body cut short) or a part's own report.
j_mdic* read_j_mdic(FILE* stream);
// Whether d has a body read_j_mdic takes back (a word automaton of at least one
// state); when not, says so ("Japanese dictionary tokenizer without a dictionary
// cannot be written." or "Japanese dictionary without a word automaton cannot be
// written.", code 0).
bool storable_j_mdic(const j_mdic* d);
// Writes the version-3 form; false, with nothing written, when storable_j_mdic
// refuses d.
bool write_j_mdic(FILE* stream, j_mdic* d);
// The dictionary file at path (header 106, 252342356, then the binary form).
// Null after "Unable to open %s.", "Incorrect file type in %s." or read_j_mdic's report.
j_mdic* load_j_mdic(const char* path);
// A dictionary over words and table (a reference taken to each) with copies of
// the first count strings of entries; no classifiers; null when no memory.
j_mdic* new_j_mdic(fsobject* words, ptr_array* entries, uint32_t count, euc_table* table);
// Decrements a count of 1 or more; at 0 frees the entries, releases the
// automaton, table, classifiers and sub-tokenizer and frees the record.
void release_j_mdic(j_mdic* d);

// The entry of word (NUL-terminated) or null: the walk must use every unit and
// end in a state whose number names an entry.
const d_ustring* find_entry_j_mdic(const uint16_t* word, const j_mdic* d);
// The word's analyses into out, joined by ","; returns their count, or 0 with
// out untouched when the word has no entry.
uint32_t expand_entry_j_mdic(d_ustring* out, const uint16_t* word, j_mdic* d);
// The analyses of entry for word (out emptied first); returns their count.
uint32_t expand_entry_text_j_mdic(d_ustring* out, const uint16_t* word, const d_ustring* entry);

// ---- lookups through a tokenizer (kind word 252342356, kind data a j_mdic)

// Writes into out the analyses of word from the Japanese dictionary of
// tokenizer t (kind word 252342356), joined by ","; their count, or 0 with out
// untouched when the word has no entry or t is of another kind. The last
// argument is not read.
uint32_t expand_word_j_mdic_u_tokenizer_o(d_ustring* out, const uint16_t* word, u_tokenizer_o* t, uint32_t ignored);
// The analyses of word by any kind: a Japanese tokenizer's expansion, a
// Korean tokenizer's word analysis; for other kinds out is the word and 1.
uint32_t expand_word_u_tokenizer_o(d_ustring* out, const uint16_t* word, u_tokenizer_o* t, uint32_t ignored);
// The word's filter information into out: 2 when its sixth unit is "2", else
// 1; 0 for another kind, no filter classifier or an unknown word.
uint32_t filter_word_j_mdic_u_tokenizer_o(d_ustring* out, const uint16_t* word, u_tokenizer_o* t);
// The surface forms of base form word into out (comma-separated); their count
// (commas + 1), or 0 for another kind, no normalization classifier or an unknown word.
uint32_t normalization_forms_j_mdic_u_tokenizer_o(d_ustring* out, uint32_t ignored, const uint16_t* word,
                                                   u_tokenizer_o* t);
