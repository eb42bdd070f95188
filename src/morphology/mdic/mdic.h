// mdic: the morphology dictionary. A word automaton gives every known form a
// code number (terminal value 1 + code); the code table (morpho_dic) turns the
// form and its code into analysis strings "form:tag" joined by the table's
// separator, by removing letters from the end (and, with the prefix table,
// from the start) of the form, appending stored endings, and optionally
// changing letters. A dictionary may instead consist of one typed analyzer.
// It also carries the optional members of the Germanic compound lookups:
// expansion, prefix and part-normalizing classifiers, a split table and a
// normalizing transducer.
//
// The two records are laid out for the memory image and pinned below.
// Release rules: free_mdic frees at the last reference whatever owner key is
// given (a count of 2 or more drops only for owner key 0); a code table is
// shared by reference count with the same rule.
//
// A loaded dictionary is only read: every temporary of a lookup comes from the
// caller's outputs or its mrph_scratch_pool, so one dictionary serves many
// threads when each has its own pool and outputs.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/pool/pool.h"

struct alph_o;
struct at_dir_13;
struct at_lt44;
struct case_semantic;
struct classifier;
struct d_string;
struct fso_pool;
struct fsobject;
struct hash_lset;
struct int_array;
struct mdic_analyzer;
struct plmr;
struct ptr_array;
struct record_heap;
struct scratch_pool;
struct token_list;
struct token_list_pool;
struct tokenizer_o;

constexpr uint32_t MDIC_TAG = 90532;
constexpr uint32_t MORPHO_DIC_TAG = 1114343;
constexpr uint32_t MDIC_CLASSIFIER_SLOT = 20398493;
constexpr uint32_t MDIC_SPLIT_TABLE_SLOT = 486949;
constexpr uint32_t MDIC_BASE_LETTERS_SLOT = 256;
constexpr uint32_t MDIC_TRANSDUCER_SLOT = 543;

// The code table. Code i's items (one per analysis) are the NUL-terminated
// text at ending_offsets[i], items joined by separator; removal_counts from
// removal_index[i] on give one count per item. Prefix and change tables follow
// the same pattern when their flags are set.
struct morpho_dic {
  uint32_t refcount;
  int32_t owner;             // -1 when rebuilt over a memory image
  uint32_t count;            // codes
  uint32_t pad0;
  uint32_t* ending_offsets;  // count entries
  uint64_t ending_size;      // bytes of ending_text
  char* ending_text;
  uint32_t* removal_index;   // count entries
  uint64_t removal_size;     // bytes of removal_counts
  uint8_t* removal_counts;
  uint32_t prefix_flag;      // the six prefix members exist
  uint32_t pad1;
  uint32_t* prefix_offsets;
  uint64_t prefix_size;
  char* prefix_text;
  uint32_t* front_index;
  uint64_t front_size;
  uint8_t* front_counts;
  uint32_t change_flag;      // the three change members exist
  uint32_t pad2;
  uint32_t* change_offsets;
  uint64_t change_size;
  char* change_text;
  uint8_t separator;
  uint8_t pad3[7];
};
static_assert(sizeof(morpho_dic) == 160);
static_assert(offsetof(morpho_dic, owner) == 4);
static_assert(offsetof(morpho_dic, count) == 8);
static_assert(offsetof(morpho_dic, ending_offsets) == 16);
static_assert(offsetof(morpho_dic, ending_size) == 24);
static_assert(offsetof(morpho_dic, ending_text) == 32);
static_assert(offsetof(morpho_dic, removal_index) == 40);
static_assert(offsetof(morpho_dic, removal_size) == 48);
static_assert(offsetof(morpho_dic, removal_counts) == 56);
static_assert(offsetof(morpho_dic, prefix_flag) == 64);
static_assert(offsetof(morpho_dic, prefix_offsets) == 72);
static_assert(offsetof(morpho_dic, prefix_size) == 80);
static_assert(offsetof(morpho_dic, prefix_text) == 88);
static_assert(offsetof(morpho_dic, front_index) == 96);
static_assert(offsetof(morpho_dic, front_size) == 104);
static_assert(offsetof(morpho_dic, front_counts) == 112);
static_assert(offsetof(morpho_dic, change_flag) == 120);
static_assert(offsetof(morpho_dic, change_offsets) == 128);
static_assert(offsetof(morpho_dic, change_size) == 136);
static_assert(offsetof(morpho_dic, change_text) == 144);
static_assert(offsetof(morpho_dic, separator) == 152);

struct mdic {
  uint32_t analyzer_flag;       // nonzero: only the analyzer is used
  uint32_t pad0;
  mdic_analyzer* analyzer;      // owned
  uint32_t refcount;            // 0 after reading
  int32_t owner;                // -1 when rebuilt from a mapped image
  uint64_t image_base;          // in an image, its address when built
  void* map_address;            // mapped dictionaries only
  uint64_t map_size;
  plmr* region;
  uint32_t header_word;         // carried from file to file unchanged
  uint32_t compound_switch;     // built from a Germanic lexicon
  fsobject* words;              // terminal value = 1 + code; "#", "@", "!" transitions
  morpho_dic* codes;            // shared by reference count
  void* reserved;
  uint8_t* char_map;            // 256 bytes, applied before root lookups
  classifier* expansion1;
  classifier* expansion2;
  at_dir_13* split_table;
  classifier* prefix1;
  classifier* prefix2;
  classifier* part_normalizer;
  uint32_t prefix_flag;         // lookups apply the prefix table
  uint32_t change_flag;         // lookups apply the letter-change table
  uint8_t* base_letters;        // 256 bytes or null: the letter each letter replaces
  uint32_t latin1_flag;         // automaton and table hold Latin-1; lookups speak UTF-8
  uint32_t member_flag;         // "!" leaves the initial state
  uint32_t member_state;        // where it arrives
  uint32_t pad1;
  fsobject* normalizer;         // two bands: rewrites a word (0 read, 1 written)
};
static_assert(sizeof(mdic) == 184);
static_assert(offsetof(mdic, analyzer) == 8);
static_assert(offsetof(mdic, refcount) == 16);
static_assert(offsetof(mdic, owner) == 20);
static_assert(offsetof(mdic, image_base) == 24);
static_assert(offsetof(mdic, map_address) == 32);
static_assert(offsetof(mdic, map_size) == 40);
static_assert(offsetof(mdic, region) == 48);
static_assert(offsetof(mdic, header_word) == 56);
static_assert(offsetof(mdic, compound_switch) == 60);
static_assert(offsetof(mdic, words) == 64);
static_assert(offsetof(mdic, codes) == 72);
static_assert(offsetof(mdic, reserved) == 80);
static_assert(offsetof(mdic, char_map) == 88);
static_assert(offsetof(mdic, expansion1) == 96);
static_assert(offsetof(mdic, expansion2) == 104);
static_assert(offsetof(mdic, split_table) == 112);
static_assert(offsetof(mdic, prefix1) == 120);
static_assert(offsetof(mdic, prefix2) == 128);
static_assert(offsetof(mdic, part_normalizer) == 136);
static_assert(offsetof(mdic, prefix_flag) == 144);
static_assert(offsetof(mdic, change_flag) == 148);
static_assert(offsetof(mdic, base_letters) == 152);
static_assert(offsetof(mdic, latin1_flag) == 160);
static_assert(offsetof(mdic, member_flag) == 164);
static_assert(offsetof(mdic, member_state) == 168);
static_assert(offsetof(mdic, normalizer) == 176);

// ---- the scratch pool
//
// Per-caller reusable temporaries of the lookups and the compound search.
// Every member pool takes the first member not in use (else makes one) and
// gives back by address; nothing is freed before the pool. The string pool
// sits at 8 and the integer-array pool at 16: the shared bodies
// get_tmp_d_string / release_tmp_d_string and the integer-array give-back
// act on those positions. Not locked: one thread at a time.
struct mrph_scratch_pool {
  uint32_t refcount;
  int32_t owner;
  object_pool* strings;          // d_string, reset
  object_pool* int_arrays;       // int_array, as left (new ones 100 entries)
  fso_pool* fsos;                // editable FSOs by dimension and alphabets
  object_pool* linear;           // at_lt44 work automata, by alphabet
  token_list_pool* token_lists;  // lists by owning tokenizer
  object_pool* ptr_arrays;       // ptr_array, as left
  object_pool* set_tables;       // hash_lset, cleared
  uint32_t copy_count;           // alphabet copies
  uint32_t pad0;
  d_string* copy_flags;          // one in-use byte per copy
  ptr_array* copy_sources;       // the alph_o each copy was made from
  ptr_array* copies;             // writable hash alphabets, same order
  scratch_pool* general;         // handed to callees
  record_heap* search_heap;      // compound search, made on first use
};
static_assert(sizeof(mrph_scratch_pool) == 112);
static_assert(offsetof(mrph_scratch_pool, strings) == 8);
static_assert(offsetof(mrph_scratch_pool, int_arrays) == 16);
static_assert(offsetof(mrph_scratch_pool, fsos) == 24);
static_assert(offsetof(mrph_scratch_pool, linear) == 32);
static_assert(offsetof(mrph_scratch_pool, token_lists) == 40);
static_assert(offsetof(mrph_scratch_pool, ptr_arrays) == 48);
static_assert(offsetof(mrph_scratch_pool, set_tables) == 56);
static_assert(offsetof(mrph_scratch_pool, copy_count) == 64);
static_assert(offsetof(mrph_scratch_pool, copy_flags) == 72);
static_assert(offsetof(mrph_scratch_pool, copy_sources) == 80);
static_assert(offsetof(mrph_scratch_pool, copies) == 88);
static_assert(offsetof(mrph_scratch_pool, general) == 96);
static_assert(offsetof(mrph_scratch_pool, search_heap) == 104);

// Records of the compound search heap: 20 bytes each, 10,000 of them.
constexpr uint32_t MDIC_SEARCH_HEAP_CAPACITY = 10000;
constexpr uint32_t MDIC_SEARCH_RECORD_SIZE = 20;

// A new scratch pool for morphology lookups (pools of temporary strings, arrays, automata
// and token lists, all empty), owner key 0; release it with free_mrph_scratch_pool. Null
// when no memory.
mrph_scratch_pool* new_mrph_scratch_pool(void);
// Nothing for another owner key; at the last reference frees every member and
// the record; otherwise lowers the count. Nothing for null.
void free_mrph_scratch_pool(mrph_scratch_pool* pool, int32_t owner);
// The pool's search heap ordered by compare, made on first use (10,000
// records of 20 bytes); null when no memory.
record_heap* search_heap_mrph_scratch_pool(mrph_scratch_pool* pool, int32_t (*compare)(const void*, const void*));

// Takes (null when no memory) and give-backs; a give-back of a member the pool
// does not hold changes nothing. Strings: get_tmp_d_string / release_tmp_d_string.
int_array* take_int_array_mrph_scratch_pool(mrph_scratch_pool* pool);
uint32_t release_int_array_mrph_scratch_pool(mrph_scratch_pool* pool, int_array* a);
ptr_array* take_ptr_array_mrph_scratch_pool(mrph_scratch_pool* pool);
uint32_t release_ptr_array_mrph_scratch_pool(mrph_scratch_pool* pool, ptr_array* a);
// A free FSO of dimension bands over alphabets (one per band); give-back clears it.
fsobject* take_fso_mrph_scratch_pool(mrph_scratch_pool* pool, uint32_t dimension, alph_o** alphabets);
void release_fso_mrph_scratch_pool(mrph_scratch_pool* pool, fsobject* fso);
// A free linear work automaton over alphabet (new: 100 states, 100 cells).
at_lt44* take_at_lt14_mrph_scratch_pool(mrph_scratch_pool* pool, alph_o* alphabet);
uint32_t release_at_lt14_mrph_scratch_pool(mrph_scratch_pool* pool, at_lt44* a);
// A free token list registered for t, emptied, else a new one for t.
token_list* take_token_list_mrph_scratch_pool(mrph_scratch_pool* pool, tokenizer_o* t);
// A free set table, cleared (new ones for 100 sets of 100 elements).
hash_lset* take_hash_lset_mrph_scratch_pool(mrph_scratch_pool* pool);
uint32_t release_hash_lset_mrph_scratch_pool(mrph_scratch_pool* pool, hash_lset* t);
// A writable copy of source holding only source's symbols under their ids:
// the first free copy made from source (its added symbols dropped), else a new one.
// A numeric source gets a private numeric alphabet of its weights kind.
alph_o* take_hash_alph_mrph_scratch_pool(mrph_scratch_pool* pool, alph_o* source);
// Frees the copy's in-use byte; a copy the pool does not hold is ignored.
void release_hash_alph_mrph_scratch_pool(mrph_scratch_pool* pool, alph_o* copy);

// ---- records, code tables, stored forms

// A zeroed dictionary with the default character map (A-Z to a-z); null when no memory.
mdic* new_mdic(void);
// A dictionary over the word automaton (one reference taken unless its owner
// key is nonzero) and the code table compiled from stream; the character map
// is made from cs's letter tables when cs is given. Null when the table
// cannot be compiled.
mdic* new_from_cod_mdic(fsobject* words, FILE* stream, case_semantic* cs);
// The code table of the text form: line 1 the code count, line 2 the buffer
// size, then one line of items per code. Null when the stream has fewer than
// two lines or no memory.
morpho_dic* compile_cod(FILE* stream);
// Frees the table at its last reference; a count of 2 or more drops for owner 0.
void release_morpho_dic(morpho_dic* t, int32_t owner);
// Every offset inside its text, every text terminated, every count index plus its
// items inside its count array: what a reader or an image rebuild must hold before
// lookups index the table.
bool morpho_dic_consistent(const morpho_dic* t);
// Sets the member flag and state from the word automaton's "!" transition at the
// initial state (a read or a rebuild derives them rather than trusting them).
void derive_member_state(mdic* d);
// Null after "Unknown version (%u)\n" or "Incorrect file type" (a body cut
// short or inconsistent).
morpho_dic* read_morpho_dic(FILE* stream);
// Version 2 before the compatibility date 20030313, else version 3.
void write_morpho_dic(FILE* stream, morpho_dic* t);
// Null after "Unknown version (%u)\n" or "Incorrect file type".
mdic* read_mdic(FILE* stream);
// Layout chosen by the compatibility date.
void write_mdic(FILE* stream, mdic* d);
// A dictionary file: an unchecked word, 90532, then the stored form. Null
// after "%s: cannot open file\n" or "%s: incorrect file type (%u)\n".
mdic* load_mdic(const char* path);
// Frees at the last reference (whatever the key); a count of 2 or more drops
// for the dictionary's owner key 0. Nothing for null.
void free_mdic(mdic* d, int32_t owner);
// Replaces the second expansion classifier of the morphology dictionary d by one built
// from the information file at path (lines "term,info", the term's tokens separated by
// "/"). Returns 1, also when the file cannot be read (the classifier builder reports
// "Unable to open %s.") and the old classifier stays; 0 only for a null d.
uint32_t load_string_info_mdic(mdic* d, const char* path);
// Replaces the normalizing transducer by the FSO file; 1, or 0 (nothing
// changed) when nothing could be loaded.
uint32_t load_rewrite_fso_mdic(mdic* d, const char* path);

// ---- lookups (0 when the word is unknown)

// 1 when word is a form the word automaton of the morphology dictionary d knows, else 0;
// 0 too for a null word or d and for a dictionary made of a typed analyzer (which has no
// word automaton). Bytes are compared as given (no case folding).
uint32_t isin_mdic(const char* word, mdic* d);
// The analyses into buf (size bytes, NUL-terminated); 0 when not found or
// when they do not fit.
uint32_t lookup_word_str_mdic(char* buf, uint32_t size, const char* word, mdic* d);
// The analysis string of word into out; member 1 looks among the compound
// members behind "!". Returns the number of analyses.
uint32_t lookup_word_nogermanic_mdic(d_string* out, const char* word, mdic* d, uint32_t member);
// As above, but in the plain mode only the first analysis's form.
uint32_t lookup_word_nogermanic_mdic_words_only(d_string* out, const char* word, mdic* d, uint32_t member);
// The analyses of word in the morphology dictionary d, written into out as "form:tag"
// items joined by the dictionary's separator (',' by default), through d's typed analyzer
// when it is one, else its code table. Returns the number of analyses; 0 when the word
// is unknown or word or d is null.
uint32_t lookup_mdic(d_string* out, const char* word, mdic* d);
// Writes into out the analyses of word in the morphology dictionary d as "form:tag" items
// joined by the dictionary's separator; when the word is unknown and d has a normalizing
// transducer, the analyses of the word that transducer rewrites it to. pool lends work
// strings. Returns the number of analyses; 0 when neither is found or word or d is null.
uint32_t lookup_rewrite_mdic(d_string* out, const char* word, mdic* d, mrph_scratch_pool* pool);
// For a query "word:tag", writes into out (emptied first) the forms among the analyses of
// word in the morphology dictionary d whose tag is exactly tag, joined by the dictionary's
// separator. Returns how many forms were written; 0, out untouched, when the word is
// unknown, the query has no ":", or query, d or pool is null (pool lends work strings).
uint32_t lookup_tagged_forms_mdic(d_string* out, const char* query, mdic* d, mrph_scratch_pool* pool);
// The distinct forms (lemmas) among the analyses of word in the morphology dictionary d,
// written into out (emptied first) each followed by separator; scratch is a work string
// the caller lends (its text is overwritten). Returns the number of forms; 0 when the
// word is unknown or word, d or scratch is null.
uint32_t lookup_forms_mdic(d_string* out, const char* word, mdic* d, char separator, d_string* scratch);
// Writes into out (emptied first) the distinct tags among the analyses of word in the
// morphology dictionary d, each followed by separator; scratch is a work string the caller
// lends (its text is overwritten). Returns the number of analyses (not of distinct tags);
// 0, out untouched, when the word is unknown or word, d or scratch is null.
uint32_t lookup_tags_mdic(d_string* out, const char* word, mdic* d, char separator, d_string* scratch);
// The first form of word; the number of analyses.
uint32_t get_first_root_mdic(d_string* out, const char* word, mdic* d);
// The analyses of a typed-analyzer dictionary as "lemma:info" pairs joined by ",".
uint32_t lookup_analyzer_mdic(d_string* out, const char* word, mdic* d);
