// htagger: the H tagger, the part-of-speech tagger hosts load and call through
// the entry table. A current model embeds an HN tagger and hands every text to
// its pipeline; an older model carries its own morphology dictionary, a term
// classifier of multiword terms, a tokenizer, a rule automaton over word and
// tag labels with its rule table, tag classes and an optional renaming table,
// and tags with its own algorithm (htagger_tag.cpp).
//
// Stored body (u32): 430240; version; version 5: (1, cookie) and the body, or
// (0, cookie) alone for a tagger already in the stream; versions 4-5: 98237483
// and the HN tagger's form, or 100000000 and the older parts; the older parts:
// dictionary, rule automaton, tokenizer, classifier, the rule table (stored
// list, outputs, weights), versions 2-5 the class alphabet, starts and values,
// versions 3-5 2987832 and the renaming table or 100000000.
//
// Release rules: free_htagger frees at the last reference whatever owner key is
// passed; above it the count drops only for the tagger's own key. Results,
// workspace and rule table follow the owner-key rule: another key does
// nothing, above one reference the count drops, the last frees.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct alph_o;
struct classifier;
struct d_string;
struct d_strings;
struct fsobject;
struct hash_string;
struct hntagger;
struct hntagger_results;
struct int_array;
struct mdic;
struct mrph_dic_builder;
struct mrph_scratch_pool;
struct plmr;
struct scratch_pool;
struct sentence_tkzo;
struct static_hash_string;
struct hntagger_lattice;
struct token_list;
struct tokenizer_o;
struct chmap;

constexpr uint32_t HTAGGER_TAG = 430240;
constexpr uint32_t HTAGGER_HN_MARK = 98237483;
constexpr uint32_t HTAGGER_RENAMES_MARK = 2987832;
// Weight of a classifier match whose weight part is "-".
constexpr uint32_t HTAGGER_DEFAULT_MATCH_WEIGHT = 50000;

struct htagger_rules {
  uint32_t refcount;
  int32_t owner;
  uint32_t reserved;
  uint32_t pad0;
  d_strings* stored;    // kept with the rules; tagging does not read it
  d_strings* outputs;   // entry r: "/"-separated tags, one per word of rule r
  int_array* weights;   // entry r: rule r's weight
};
static_assert(sizeof(htagger_rules) == 40);
static_assert(offsetof(htagger_rules, stored) == 16);
static_assert(offsetof(htagger_rules, outputs) == 24);
static_assert(offsetof(htagger_rules, weights) == 32);

struct htagger {
  uint32_t refcount;
  int32_t owner;
  hntagger* hn;                   // embedded HN tagger; when set every member below is absent
  uint32_t encoding;              // 3 for models read from versions 4-5, else 0
  uint32_t pad0;
  mdic* dic;
  fsobject* rules;                // band-0 labels from its alphabet; final value: rule + 1
  tokenizer_o* tokenizer;         // one reference
  classifier* multiwords;
  htagger_rules* rule_table;
  alph_o* classes;                // tag class names
  int_array* class_starts;        // class a: values[starts[a]] .. values[starts[a + 1] - 1]
  int_array* class_values;
  static_hash_string* renames;    // output tag -> reported name, or null
};
static_assert(sizeof(htagger) == 96);
static_assert(offsetof(htagger, hn) == 8);
static_assert(offsetof(htagger, encoding) == 16);
static_assert(offsetof(htagger, dic) == 24);
static_assert(offsetof(htagger, rules) == 32);
static_assert(offsetof(htagger, tokenizer) == 40);
static_assert(offsetof(htagger, multiwords) == 48);
static_assert(offsetof(htagger, rule_table) == 56);
static_assert(offsetof(htagger, classes) == 64);
static_assert(offsetof(htagger, class_starts) == 72);
static_assert(offsetof(htagger, class_values) == 80);
static_assert(offsetof(htagger, renames) == 88);

// Matches of one text: classifier matches first, then rule matches.
struct htagger_matches {
  uint32_t refcount;
  int32_t owner;
  uint32_t classifier_count;
  uint32_t count;
  int_array* spans;        // 2m, 2m + 1: first and last token of match m
  int_array* weights;
  d_string* tags;          // NUL-separated "/"-separated tag sequences
  d_string* analyses;      // NUL-separated analyses
  int_array* tag_starts;   // per match: where its tag sequence starts in tags
  int_array* analysis_starts;
};
static_assert(sizeof(htagger_matches) == 64);
static_assert(offsetof(htagger_matches, spans) == 16);
static_assert(offsetof(htagger_matches, analyses) == 40);
static_assert(offsetof(htagger_matches, analysis_starts) == 56);

// The tokens of the tagged line and what the tagger keeps per token.
struct htagger_tokens {
  uint32_t refcount;
  int32_t owner;
  uint32_t count;            // tokens of the line
  uint32_t element_count;    // 0 when the line is not compressed into elements
  int_array* weights;        // per token
  int_array* element_tokens; // per element its first token
  d_strings* tags;           // per token the chosen tag
  d_strings* lemmas;         // per token
  d_strings* analyses;       // per token its analysis string
  d_strings* spare;          // per element its text
  token_list* tokens;        // the line's tokens
  token_list* element_list;  // kept for the elements' tokens
  tokenizer_o* tokenizer;    // of tokens (one reference)
  hash_string* user_dic;     // installed on first use (one reference)
};
static_assert(sizeof(htagger_tokens) == 96);
static_assert(offsetof(htagger_tokens, weights) == 16);
static_assert(offsetof(htagger_tokens, tokens) == 64);
static_assert(offsetof(htagger_tokens, user_dic) == 88);

struct htagger_workspace {
  uint32_t refcount;
  int32_t owner;
  mrph_scratch_pool* morphology;
  htagger_matches* matches;
  htagger_tokens* tokens;
  hntagger_lattice* lattice;  // for models with an HN tagger
  scratch_pool* scratch;
  // Work state of the older path and of the encoding conversion, reused from text to text.
  d_string* line;             // the line, then its tokens joined for the multiword lookup
  d_string* work;             // analysis strings, labels, lemmas
  d_string* converted;        // a text converted into the model's encoding
  int_array* pairs;           // multiword matches: first and last token
  int_array* offsets;         // multiword matches: bytes; conversion: source offsets
  int_array* ends;            // conversion: each output byte's last source byte
  int_array* paths;           // rule matching: (state, length) pairs
  int_array* next_paths;
  int_array* pending;         // (state, length, last token, first token) of element labels
  int_array* labels;          // label ids of one token
  uint8_t* iterator;          // transition iterator of the rule automaton
  uint32_t iterator_size;
  uint32_t pad0;
};
static_assert(sizeof(htagger_workspace) == 144);
static_assert(offsetof(htagger_workspace, morphology) == 8);
static_assert(offsetof(htagger_workspace, lattice) == 32);
static_assert(offsetof(htagger_workspace, scratch) == 40);

struct htagger_results {
  uint32_t refcount;
  int32_t owner;
  token_list* tokens;             // older models
  mrph_dic_builder* table;        // older models: per word flag, user value, tag and lemma
  tokenizer_o* tokenizer;         // of tokens (borrowed)
  hntagger_results* hn;           // models with an HN tagger (one reference), else null
  void* extra;                    // an object a caller hands over; stored only
};
static_assert(sizeof(htagger_results) == 48);
static_assert(offsetof(htagger_results, tokens) == 8);
static_assert(offsetof(htagger_results, table) == 16);
static_assert(offsetof(htagger_results, tokenizer) == 24);
static_assert(offsetof(htagger_results, hn) == 32);

// ---- model

// An empty older model (count 1, owner 0, nothing held); null when no memory.
htagger* new_htagger(void);
// An empty rule table (count 1); null when no memory.
htagger_rules* new_htagger_rules(void);
// Null after "Incorrect file type" (another tag, a cut or inconsistent body, a
// cookie naming no earlier tagger), "Unknown version" or a member reader's
// report (code 0). A tagger already read from the same stream (version 5)
// comes back as the same object with one more reference.
htagger* read_htagger(FILE* stream);
// Version 5 when the compatibility date is 0 or from 20090729, 4 from 20030604,
// 3 before; a model with an HN tagger is never written older than 4.
void write_htagger(FILE* stream, htagger* t);
// The version write_htagger chooses for t under the compatibility date.
uint32_t write_version_htagger(const htagger* t);
// Loads the tagger model in the file at path (a two-word header whose second
// word is 430240, then the model) with count 1 and owner 0; the caller frees it
// with free_htagger. Returns null after reporting (code 0) "Unable to open
// %s.", "Unknown file type in %s.", "Incorrect file type" (a cut or
// inconsistent body), "Unknown version", or the report of a member that fails
// to read (dictionary, automaton, tokenizer, classifier, HN tagger).
htagger* load_htagger(const char* path);
// Releases one hold on the tagger model t. With more than one reference the
// count drops by one, but only when owner is t's own key (another key does
// nothing); at the last reference t and every member it holds are freed,
// whatever key is passed. Nothing for null or for a model rebuilt over a memory
// image (owner -1), which goes with its region.
void free_htagger(htagger* t, int32_t owner);
void free_htagger_rules(htagger_rules* r, int32_t owner);

// A model rebuilt from its memory image moved by delta in direction: records
// copied into region (the heap without one) with owner -1, members relocated
// over their images. Trusts the image. Null on failure.
htagger* offset_pointers_htagger_with_plmr(htagger* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking every relocated pointer and part against the mapped
// range; null after "Incorrect file type" when one falls outside. What was
// rebuilt before a failure stays in the region until the caller releases it.
htagger* offset_pointers_in_range_htagger(const htagger* image, image_move move, plmr* region, image_range range);

// ---- small operations of the slot table

// A new 32-bit cell holding the encoding id of the texts a host will tag, set to 0 (no
// encoding); free it with free_encoding_cell. Null when no memory.
uint32_t* new_encoding_cell(void);
// Frees an encoding cell made by new_encoding_cell; null is accepted and does
// nothing.
void free_encoding_cell(uint32_t* cell);
// Returns the encoding id stored in the cell (0: none set), or 0 for a null
// cell.
uint32_t get_encoding_cell(const uint32_t* cell);
// Stores the encoding id encoding (the id of the texts the caller will tag,
// such as 85 for UTF-8; 0 for none) in the cell; nothing for a null cell.
void set_encoding_cell(uint32_t* cell, uint32_t encoding);
// Lowers the first 32-bit field of object by one when it is not 0; frees nothing.
void unhold_object(void* object);
// The character map of the embedded HN tagger's dictionary case semantics; null otherwise.
chmap* get_chmap_htagger(htagger* t);
// Returns the encoding id of the texts the model t expects: its embedded HN
// tagger's when it has one, else the model's own (3, Latin-1, for models read
// from versions 4-5, 0 when unknown). 0 for a null t.
uint32_t get_encoding_htagger(htagger* t);
// The word list of a tokenizer of kind 23987483 (the HN tagger's for an
// embedded one) set from text / loaded from path; 0 for another kind.
uint32_t set_words_htagger(htagger* t, const char* text);
// Adds the known words of the file at path, one "text[:type[:tag]]" a line
// (empty lines skipped), to the word list of the model's tokenizer (the
// embedded HN tagger's for an HN model); that tokenizer must be of the
// word-list kind 23987483. Returns 1 when every word was added; 0, with the
// word list unchanged, without a report for a null t or path or another kind
// of tokenizer, after "<path>: cannot open file" (code 0) for a file that
// cannot be opened, and after "<path>: no memory to add the listed words"
// (code 2) when the list could not be built.
uint32_t load_words_htagger(htagger* t, const char* path);
// Replaces the tokenizer (the HN tagger's for an embedded one): the old one is
// released with the model's owner key, the new one gains a reference when its
// owner key is the model's. 1, or 0 (nothing changed) for a null tokenizer.
uint32_t set_tokenizer_htagger(htagger* t, tokenizer_o* tokenizer);
// out from index 0: an HN model answers get_tag_ids_hntagger; otherwise the
// ids of the class named name ("" stands for "inc"), or nothing, then 100000001.
void get_tag_ids_htagger(int_array* out, const char* name, htagger* t);

// ---- workspace

// A new workspace for tagging texts with any tagger model (morphology, match, token and
// lattice buffers), owner key 0; one workspace serves one thread at a time. Release it
// with free_htagger_workspace. Null when no memory.
htagger_workspace* new_htagger_workspace(void);
// Releases the workspace: nothing for another owner; a count of 2 or more drops by one; else it is freed.
void free_htagger_workspace(htagger_workspace* w, int32_t owner);
// Sets the ignore-capitals flag of the workspace's HN lattice: nonzero value stops a
// capitalized word that the dictionary does not know (other than the first of a sentence)
// from being tagged as a capitalized word by default. Returns 1, or 0 for a null w or a
// workspace without a lattice.
uint32_t set_ignore_capitals_htagger_workspace(htagger_workspace* w, uint32_t value);

// ---- results

// Results for t's kind of model: HN results for an embedded HN tagger, else
// tokens and an analysis table. Null when no memory.
htagger_results* new_htagger_results(htagger* t);
// New results around existing HN results (one reference taken); null when no memory.
htagger_results* wrap_hntagger_results(hntagger_results* hn);
// Releases the results: nothing for another owner; a count of 2 or more drops by one; else it is freed.
void free_htagger_results(htagger_results* r, int32_t owner);
// Resets the wrapped HN results, or the older results' tokens and analysis table.
void reset_htagger_results(htagger_results* r);
// Replaces the recorded tokenizer when given; 1.
uint32_t set_tokenizer_htagger_results(htagger_results* r, tokenizer_o* tokenizer);
// Returns the number of words the last tagging stored in the results r
// (indexes 0 to that count less one); 0 for null or empty results.
uint32_t get_count_htagger_results(htagger_results* r);
// Returns the byte offset in the tagged text at which word i (from 0) starts;
// 0 for null results or an i at or past the word count.
uint32_t get_start_htagger_results(htagger_results* r, uint32_t i);
// Returns the byte offset in the tagged text of the last byte of word i (from
// 0; the end is inclusive); 0 for null results or an i at or past the word
// count.
uint32_t get_end_htagger_results(htagger_results* r, uint32_t i);
// Returns the text of word i (from 0) as it stands in the tagged text,
// NUL-terminated and owned by the results (valid until they are reset, tagged
// again or freed); null for null results or an i at or past the word count.
const char* get_word_htagger_results(htagger_results* r, uint32_t i);
// Returns the part-of-speech tag chosen for word i (from 0), NUL-terminated and
// owned by the results (valid until they are reset, tagged again or freed);
// null for null results or an i at or past the word count.
const char* get_tag_htagger_results(htagger_results* r, uint32_t i);
// Word i's lemma as the older path stored it (null beyond the word count or for HN results).
const char* get_lemma_htagger_results(htagger_results* r, uint32_t i);
// 1 when older results found no lemma for word i; 0 for HN results and beyond the count.
uint32_t get_flag_htagger_results(htagger_results* r, uint32_t i);
// The user-dictionary value stored for word i when it found no lemma (older
// results); null otherwise, for HN results and beyond the count.
const char* get_analysis_htagger_results(htagger_results* r, uint32_t i);
// Stores extra in the results (not held, never read by the tagger); 1.
uint32_t set_extra_htagger_results(htagger_results* r, void* extra);
// out = word i's canonical form (HN) or its lemma up to the first ","; 1, or 0
// with out empty beyond the word count.
uint32_t get_canonical_htagger_results(d_string* out, htagger_results* r, uint32_t i);
// Returns the number of the sentence that holds word i (from 0) of results
// made with an HN model; 0 for results of an older model, null results or an
// i at or past the word count.
uint32_t get_sentence_htagger_results(htagger_results* r, uint32_t i);
// Returns the number of the paragraph that holds word i (from 0) of results
// made with an HN model; 0 for results of an older model, null results or an
// i at or past the word count.
uint32_t get_paragraph_htagger_results(htagger_results* r, uint32_t i);
// Forwarded to the HN results; 0 for older results.
uint32_t append_paragraph_htagger_results(htagger_results* r, htagger_results* part, uint32_t offset,
                                          uint32_t sentence, uint32_t paragraph);
uint32_t set_paragraphs_htagger_results(htagger_results* r, const int_array* starts, uint32_t count);

// ---- tagging

// Tags text into r and answers the word count: an embedded HN tagger tags
// through its pipeline with the workspace's lattice, the tokenizer and the
// sentence tokenizer; an older model with its own algorithm (user dictionary
// optional; tokenizer null: the model's).
uint32_t tag_text_htagger(htagger_results* r, const char* text, hash_string* user_dic, htagger* t,
                          htagger_workspace* w, tokenizer_o* tokenizer, sentence_tkzo* sentences);
// Tags the NUL-terminated text into the results r and returns the word count.
// When cell (may be null) holds an encoding id that is set and differs from the
// model's (get_encoding_htagger), text is first converted into the model's
// encoding and the words' offsets and texts are mapped back to the caller's
// text by the offsets of that conversion, from any source encoding (UTF-8,
// Latin-1, the code pages and the two-byte families). A conversion that fails
// tags text unchanged (an encoding the model's character map cannot convert
// is reported by the conversion). ISO-2022-JP text (id 67), whose characters
// cannot be placed back, is refused: the results emptied, 0 returned after
// "Text in encoding 'jis' cannot be tagged: its words could not be placed in
// it" (code 0). user_dic (may be null) is an older model's user dictionary;
// tokenizer null means the model's own; sentences may be null. Returns 0 for a
// null r, text, t or w, or results made for the other kind of model.
uint32_t tag_text_encoding_htagger(htagger_results* r, const char* text, hash_string* user_dic, htagger* t,
                                   uint32_t* cell, htagger_workspace* w, tokenizer_o* tokenizer,
                                   sentence_tkzo* sentences);
