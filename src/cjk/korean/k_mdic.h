// k_mdic: the Korean multi-dictionary. Words are sequences of morphemes: one
// automaton per morpheme tag (over 16-bit units) lists the morphemes that may
// carry the tag, and a tag-sequence automaton (its band-0 labels are tag ids)
// lists the tag sequences a word may have. Two optional stem-rule automata,
// over the jamo bytes of jamo_tables.h, turn adjective and verb forms into
// their stems; an optional score table ranks competing analyses; an optional
// sub-tokenizer cuts runs of units below 256.
//
// Stored form (u32 little-endian): 923874, version (1-4; 4 written); tag
// dictionary count; slot count; per slot 543 and an FSO stream, or 100000000.
// Version 1: 543 and the tag-sequence automaton. Versions 2-4: the automaton
// (543 + FSO stream, or 100000000), the sub-tokenizer (8872393, kind word and
// body, or 100000000). Versions 3-4: adjective then verb stem rules, each 543,
// the automaton, rule count, that many offsets, text size and the text bytes,
// or 100000000. Version 4: score count, and when not 0 the morpheme set
// (hash_lset form) and that many scores.
//
// A stem rule: final state type i > 1 names rule text i - 1, which starts at
// offsets[i - 1]: a decimal count N, then the replacement. Remove the last N
// bytes, append the replacement.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct fsobject;
struct tokenizer_o;
struct hash_lset;
struct int_array;

constexpr uint32_t K_MDIC_TYPE = 923874;
constexpr uint32_t K_MDIC_VERSION = 4;
// Marks an automaton present in the stored form.
constexpr uint32_t K_MDIC_FSO_MARK = 543;
// Marks the sub-tokenizer present in the stored form.
constexpr uint32_t K_MDIC_TOKENIZER_MARK = 8872393;

// One stem-rule table.
struct k_stem_rules {
  fsobject* automaton;  // jamo bytes -> state type rule + 1; null when absent
  uint32_t count;       // rule count (rule 0 is never named)
  uint32_t pad;
  uint32_t* offsets;    // count entries into text
  uint32_t text_size;
  uint32_t pad2;
  char* text;
};
static_assert(sizeof(k_stem_rules) == 40);
static_assert(offsetof(k_stem_rules, offsets) == 16);
static_assert(offsetof(k_stem_rules, text_size) == 24);
static_assert(offsetof(k_stem_rules, text) == 32);

struct k_mdic {
  uint32_t ref_count;  // 0 when built or read
  uint32_t tag_dictionary_count;
  uint32_t slot_count;  // highest tag id + 1
  uint32_t pad;
  fsobject** tag_dictionaries;  // slot_count entries, null when absent
  fsobject* tag_sequences;
  tokenizer_o* sub_tokenizer;
  uint32_t option;     // stored and written, read by nothing
  uint32_t span_mode;  // 0: a Hangul run is one token; else cut into spans
  uint16_t* byte_to_jamo;  // 256 units, versions 3 and 4
  uint8_t* jamo_to_byte;   // 65536 bytes, versions 3 and 4
  k_stem_rules adjective;
  k_stem_rules verb;
  uint32_t score_count;
  uint32_t pad2;
  hash_lset* morphemes;  // a morpheme's units (ended by 100000001) -> set id
  int_array* scores;     // score of set id i
};
static_assert(sizeof(k_mdic) == 168);
static_assert(offsetof(k_mdic, tag_dictionaries) == 16);
static_assert(offsetof(k_mdic, tag_sequences) == 24);
static_assert(offsetof(k_mdic, sub_tokenizer) == 32);
static_assert(offsetof(k_mdic, option) == 40);
static_assert(offsetof(k_mdic, span_mode) == 44);
static_assert(offsetof(k_mdic, byte_to_jamo) == 48);
static_assert(offsetof(k_mdic, jamo_to_byte) == 56);
static_assert(offsetof(k_mdic, adjective) == 64);
static_assert(offsetof(k_mdic, verb) == 104);
static_assert(offsetof(k_mdic, score_count) == 144);
static_assert(offsetof(k_mdic, morphemes) == 152);
static_assert(offsetof(k_mdic, scores) == 160);

// A dictionary (reference count 0) placing dictionaries[i] at the id of
// names[i] in band 0 of the tag-sequence automaton's alphabet, each placed
// dictionary and the automaton with one more reference. A name the alphabet
// lacks is reported ("The label dictionary label \"%s\" is not known in the
// pattern automaton.\n") and its dictionary not placed. Null when no memory.
k_mdic* build_k_mdic(uint32_t n, fsobject** dictionaries, const char* const* names, fsobject* tag_sequences);
// Writes the version-4 form.
void write_k_mdic(FILE* stream, k_mdic* d);
// Reads versions 1-4. Null after "Incorrect file type (%d)\n", "Unknown
// version (%d)\n", "Incorrect object type (%d)\n" (version 1 without the
// tag-sequence automaton), "Incorrect file type" (a count, offset or size the
// stream cannot hold, a body cut short) or a part's own report.
k_mdic* read_k_mdic(FILE* stream);
// Above one reference drops one; else releases everything and the record.
void free_k_mdic(k_mdic* d);
// Attaches the sub-tokenizer (a reference taken), releasing the one it replaces.
void set_sub_tokenizer_k_mdic(k_mdic* d, tokenizer_o* t);
// Replaces a stem-rule table: takes automaton (a reference), the counts and
// copies of offsets and text (a null automaton empties it). 1, or 0 when no
// memory (the table unchanged).
int32_t set_stem_rules_k_mdic(k_stem_rules* r, fsobject* automaton, uint32_t count, const uint32_t* offsets,
                              uint32_t text_size, const char* text);
// Builds the jamo tables when the dictionary lacks them; 1, or 0 when no memory.
int32_t ensure_jamo_tables_k_mdic(k_mdic* d);
// The rule named by final state type: its count in *remove and its
// replacement (NUL-terminated within the text) in *replacement. 0 when the
// type names no rule of the table or the rule lies outside the text.
int32_t stem_rule_k_mdic(const k_stem_rules* r, uint32_t type, uint32_t* remove, const char** replacement,
                         uint32_t* replacement_length);
