// HN tagger model: the rule-and-dictionary part-of-speech tagger.
//
// A model (hntagger) holds a tokenizer, an optional sentence tokenizer, a tag
// dictionary (hntagger_dic), grammatical rules over an automaton, optional
// lexical rules (hntagger_lexical), optional concept rules (hntagger_concept)
// and optional tag classes. Every member is held by one reference.
//
// Release rule of all four records: another owner key does nothing; above one
// reference the count drops; at the last one the members are released with the
// same key and the record is freed. A model rebuilt over a mapped image has
// owner key -1 and is never freed member by member.
//
// Readers check every count, offset and id against what the stream holds
// before they allocate or index; a cut or corrupt body gives null after one
// report (code 0) and keeps nothing.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct alph_o;
struct fsobject;
struct tokenizer_o;
struct sentence_tkzo;
struct static_int_lists;
struct static_hash_long;
struct int_array;
struct fpat;
struct case_semantic_ext;

constexpr uint32_t HNTAGGER_TAG = 98237483;
constexpr uint32_t HNTAGGER_DIC_TAG = 928383892;
constexpr uint32_t HNTAGGER_LEXICAL_TAG = 23873778;
constexpr uint32_t HNTAGGER_CONCEPT_TAG = 20394893;
constexpr uint32_t HNTAGGER_SENTENCE_MARK = 9238743;
constexpr uint32_t HNTAGGER_FPAT_MARK = 23984738;
constexpr uint32_t HNTAGGER_CLASSES_MARK = 1;
constexpr uint32_t HNTAGGER_MAP_MARK = 1;
// Automaton storage the dictionary lookups need (at_dir_13).
constexpr uint32_t HNTAGGER_DIC_FSO_TYPE = 486949;
// File tag of the tokenizer kind that takes word lists.
constexpr uint32_t HNTAGGER_WORD_LIST_TOKENIZER = 23987483;

// Positions of the nine special tags.
enum : uint32_t {
  HN_SPECIAL_LOWER = 0,        // unlisted lower-case word
  HN_SPECIAL_CAPITALIZED = 1,  // unlisted capitalized word
  HN_SPECIAL_PUNCTUATION = 2,
  HN_SPECIAL_NUMBER = 3,
  HN_SPECIAL_FILE = 4,
  HN_SPECIAL_URL = 5,
  HN_SPECIAL_DATE = 6,
  HN_SPECIAL_TIME = 7,
  HN_SPECIAL_NEW_LINE = 8,
  HN_SPECIAL_COUNT = 9,
};

struct hntagger_dic {
  uint32_t refcount;
  int32_t owner;
  alph_o* alph;                        // tags, special symbols, lower-cased word forms
  uint32_t special[HN_SPECIAL_COUNT];  // 100000000 = none
  uint32_t highest_tag;                // ids 0 .. highest_tag are tags
  uint32_t second_value;               // carried through unchanged
  uint32_t pad0;
  uint32_t* map;                       // highest_tag + 1 values, or null
  uint32_t suffix_mode;                // 0 whole words; else reversed words, longest suffix
  uint32_t pad1;
  fsobject* fso;                       // word (or suffix) -> entry + 1
  uint32_t nb_entries;                 // N
  uint32_t pad2;
  uint32_t* entry_starts;              // N first positions in the lists
  uint32_t list_length;                // L
  uint32_t pad3;
  uint32_t* tags;                      // L; each run ends with 100000001
  uint32_t* cut_counts;                // L
  uint32_t* suffix_offsets;            // L, into suffix_text
  uint32_t suffix_size;                // S
  uint32_t pad4;
  char* suffix_text;                   // S bytes of NUL-terminated strings
  uint8_t* guess_flags;                // N bytes in suffix mode, else null
  uint32_t case_flag;
  uint32_t pad5;
  case_semantic_ext* case_semantic;    // when case_flag is not 0
};
static_assert(sizeof(hntagger_dic) == 176);
static_assert(offsetof(hntagger_dic, alph) == 8);
static_assert(offsetof(hntagger_dic, special) == 16);
static_assert(offsetof(hntagger_dic, highest_tag) == 52);
static_assert(offsetof(hntagger_dic, second_value) == 56);
static_assert(offsetof(hntagger_dic, map) == 64);
static_assert(offsetof(hntagger_dic, suffix_mode) == 72);
static_assert(offsetof(hntagger_dic, fso) == 80);
static_assert(offsetof(hntagger_dic, nb_entries) == 88);
static_assert(offsetof(hntagger_dic, entry_starts) == 96);
static_assert(offsetof(hntagger_dic, list_length) == 104);
static_assert(offsetof(hntagger_dic, tags) == 112);
static_assert(offsetof(hntagger_dic, cut_counts) == 120);
static_assert(offsetof(hntagger_dic, suffix_offsets) == 128);
static_assert(offsetof(hntagger_dic, suffix_size) == 136);
static_assert(offsetof(hntagger_dic, suffix_text) == 144);
static_assert(offsetof(hntagger_dic, guess_flags) == 152);
static_assert(offsetof(hntagger_dic, case_flag) == 160);
static_assert(offsetof(hntagger_dic, case_semantic) == 168);

struct hntagger_lexical {
  uint32_t refcount;
  int32_t owner;
  uint32_t nb_entries;                 // E
  uint32_t pad0;
  uint32_t* entry_to_rule;             // E values below R, or 100000000
  uint32_t* entry_to_concept;          // E values below M, or 100000000
  uint32_t nb_rules;                   // R
  uint32_t pad1;
  uint32_t* lengths;                   // R
  uint32_t* weights;                   // R
  uint32_t* equivalent_tags;           // R, 100000000 = none
  static_int_lists* outputs;           // list r: one tag per word of the match
  uint32_t nb_concepts;                // M
  uint32_t pad2;
  uint32_t* concept_ids;               // M
  fpat* patterns;                      // the rules' word patterns, or null
};
static_assert(sizeof(hntagger_lexical) == 96);
static_assert(offsetof(hntagger_lexical, nb_entries) == 8);
static_assert(offsetof(hntagger_lexical, entry_to_rule) == 16);
static_assert(offsetof(hntagger_lexical, entry_to_concept) == 24);
static_assert(offsetof(hntagger_lexical, nb_rules) == 32);
static_assert(offsetof(hntagger_lexical, lengths) == 40);
static_assert(offsetof(hntagger_lexical, weights) == 48);
static_assert(offsetof(hntagger_lexical, equivalent_tags) == 56);
static_assert(offsetof(hntagger_lexical, outputs) == 64);
static_assert(offsetof(hntagger_lexical, nb_concepts) == 72);
static_assert(offsetof(hntagger_lexical, concept_ids) == 80);
static_assert(offsetof(hntagger_lexical, patterns) == 88);

struct hntagger_concept {
  uint32_t refcount;
  int32_t owner;
  fpat* main;                          // failure-link dictionary over tag sequences
  fpat* second;                        // matched over the tagged text, or null
};
static_assert(sizeof(hntagger_concept) == 24);
static_assert(offsetof(hntagger_concept, main) == 8);
static_assert(offsetof(hntagger_concept, second) == 16);

struct hntagger {
  uint32_t refcount;
  int32_t owner;
  uint32_t encoding;                   // 85: UTF-8 words; else 8-bit text
  uint32_t pad0;
  tokenizer_o* tokenizer;
  sentence_tkzo* sentences;            // or null
  hntagger_dic* dic;
  uint32_t candidate_weight;           // 0 in every loaded model
  uint32_t nb_rules;                   // R; the rule members are null when 0
  uint32_t* weights;                   // R
  uint32_t* lengths;                   // R
  static_int_lists* outputs;           // list r: the tag per position
  static_int_lists* inputs;            // list r: the symbol per position (not used by tagging)
  fsobject* rules;                     // labels: symbol ids; final value: rule + 1
  hntagger_lexical* lexical;           // or null
  hntagger_concept* concepts;          // or null
  static_hash_long* class_starts;      // tag id -> start in class_runs, or null
  int_array* class_runs;               // runs ended by 100000000, or null
};
static_assert(sizeof(hntagger) == 120);
static_assert(offsetof(hntagger, encoding) == 8);
static_assert(offsetof(hntagger, tokenizer) == 16);
static_assert(offsetof(hntagger, sentences) == 24);
static_assert(offsetof(hntagger, dic) == 32);
static_assert(offsetof(hntagger, candidate_weight) == 40);
static_assert(offsetof(hntagger, nb_rules) == 44);
static_assert(offsetof(hntagger, weights) == 48);
static_assert(offsetof(hntagger, lengths) == 56);
static_assert(offsetof(hntagger, outputs) == 64);
static_assert(offsetof(hntagger, inputs) == 72);
static_assert(offsetof(hntagger, rules) == 80);
static_assert(offsetof(hntagger, lexical) == 88);
static_assert(offsetof(hntagger, concepts) == 96);
static_assert(offsetof(hntagger, class_starts) == 104);
static_assert(offsetof(hntagger, class_runs) == 112);

// New empty records (refcount 1, owner 0, optional ids 100000000); null when no memory.
hntagger* new_hntagger(void);
hntagger_dic* new_hntagger_dic(void);
hntagger_lexical* new_hntagger_lexical(void);
hntagger_concept* new_hntagger_concept(void);

// Stored forms. Readers: null after "Incorrect file type", "Unknown version",
// "Incorrect object type (%u)\n", "Unknown version (%u)\n" or "Incorrect file
// type." as each record's form says, or a member reader's own report.
hntagger* read_hntagger(FILE* stream);
void write_hntagger(FILE* stream, hntagger* h);
// The model in a file (two-word header, second word 98237483); null after
// "Unable to open %s." or "Incorrect file type in %s." or read_hntagger's report.
hntagger* load_hntagger(const char* path);
hntagger_dic* read_hntagger_dic(FILE* stream);
void write_hntagger_dic(FILE* stream, hntagger_dic* d);
hntagger_lexical* read_hntagger_lexical(FILE* stream);
// Version 1 with lexical concepts reports "Cannot write old version if any
// lexical concept is defined" (code 0) and still writes version 1.
void write_hntagger_lexical(FILE* stream, hntagger_lexical* x);
hntagger_concept* read_hntagger_concept(FILE* stream);
void write_hntagger_concept(FILE* stream, hntagger_concept* c);

// Versions written for the current compatibility date.
uint32_t write_version_hntagger(void);
uint32_t write_version_hntagger_dic(void);
uint32_t write_version_hntagger_lexical(void);
uint32_t write_version_hntagger_concept(void);

// Releases (rule above); nothing for null.
void free_hntagger(hntagger* h, int32_t owner);
void free_hntagger_dic(hntagger_dic* d, int32_t owner);
void free_hntagger_lexical(hntagger_lexical* x, int32_t owner);
void free_hntagger_concept(hntagger_concept* c, int32_t owner);

// A model rebuilt from a memory-mapped image moved by delta in direction
// (positive: up): records copied into the region (the heap without one) with
// owner -1, members relocated over their images. Never freed member by member:
// release the region, after the dictionary's alphabet, whose rebuilt record
// lives on the heap (release_alph_o with owner 0: the record only, the table
// stays in the region). Without a region the rebuild takes one of its own,
// never released with a model, and released whole on a failure. Null on failure.
struct plmr;
struct image_move;
struct image_range;
hntagger* offset_pointers_hntagger_with_plmr(hntagger* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking every relocated pointer and part against the mapped range;
// null after "Incorrect file type" when one falls outside. With a region, what
// was rebuilt before the failure stays in it until the region is released.
hntagger* offset_pointers_in_range_hntagger(const hntagger* image, image_move move, plmr* region,
                                            image_range range);

// ---- tag vocabulary and tokenizer

// A new hash_string (251 buckets asked) holding with value 1 the name of every
// tag id 0 .. highest tag (through the internal-to-external map when there is
// one) without its first character; null when no memory or no dictionary.
struct hash_string;
// A new string table holding, each with value 1, the name of every tag the HN tagger h
// knows (without the one-byte prefix of its alphabet entry); the caller frees it with
// free_hash_string. Null when no memory, for a null h, or when h has no dictionary.
hash_string* get_tag_set_hntagger(hntagger* h);
// Fills out from index 0 with tag ids ended by 100000001: the tag class of
// name ("" stands for "inc") when name is a symbol with a class; the ids of
// "##", "WORD" and "CAN" when name is no symbol, the model has tag classes and
// all three are symbols; else only 100000001.
void get_tag_ids_hntagger(int_array* out, const char* name, hntagger* h);
// Replaces the tokenizer: the old one is released with the model's owner key,
// the new one gains a reference when its owner key is the model's. 1, or 0
// (nothing changed) without a tokenizer.
uint32_t set_tokenizer_hntagger(hntagger* h, tokenizer_o* t);
