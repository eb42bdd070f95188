// qx_results: the table an extraction run writes its matches into and from
// which callers read them by index (word span, byte span, matched text, the
// concept ids, analysis and info texts), plus the tokens and, when asked, each
// token's canonical form and tag. Created once and reused: every run clears it
// first and the arrays keep their memory.
//
// qx_work: one caller's scratch for runs (the word tagger workspace and its
// pools, the classifier match holder, the lattice-map cache, the tagger
// workspaces). qx_categorizer_bundle: the categorization objects a run with a
// categorizer uses.
//
// Release rule of all three: nothing for null or another owner key; below a
// count of 2 every member and the record are freed; else the count drops.
//
// Accessors by index check the index against the count: out of range, copy
// accessors return 0 and leave their output untouched and number accessors
// return 100000000.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct alph_o;
struct alp_num;
struct d_string;
struct d_strings;
struct hash_string;
struct hntagger_lattice;
struct hntagger_results;
struct htagger_results;
struct htagger_workspace;
struct int_array;
struct light_scratch_pool;
struct match_offsets;
struct mcatobj_context;
struct mcatobj_engine;
struct mcatobj_input;
struct mcatobj_result;
struct qx_context;
struct qx_data;
struct scratch_pool;
struct token_list;
struct tokenizer_o;
struct wtagger_workspace;

struct qx_results {
  uint32_t ref_count;
  uint32_t owner_key;
  d_string* text;               // the last run's input (capacity 10000)
  token_list* tokens;           // filled when the last run built a lattice
  uint32_t tagged;              // 1: the last run built a lattice
  uint32_t nb_tokens;
  tokenizer_o* tokenizer;       // the token states are released through it
  uint32_t nb_matches;
  uint32_t holds_tokenizer;     // 1: the table holds a reference on tokenizer
  int_array* word_spans;        // first, last token per match
  int_array* byte_spans;        // start, end byte (inclusive) per match
  uint32_t texts_used;
  uint32_t pad1;
  int_array* text_offsets;      // one per match, into texts
  d_string* texts;              // NUL-terminated matched texts
  int_array* concept_ids;       // lists ended by 100000001
  uint32_t concept_ids_used;
  uint32_t pad2;
  int_array* concept_index;     // per match: start of its list, or 100000000
  uint32_t analyses_used;
  uint32_t pad3;
  int_array* analysis_offsets;
  d_string* analyses;
  uint32_t infos_used;
  uint32_t pad4;
  int_array* info_offsets;
  d_string* infos;
  uint32_t nb_token_analyses;
  uint32_t pad5;
  d_strings* token_analyses;    // entry 2k canonical form, 2k + 1 tag text
  uint32_t condition_seen;      // 1: the last run took a conditional item
  uint32_t pad6;
};
static_assert(sizeof(qx_results) == 184);
static_assert(offsetof(qx_results, text) == 8);
static_assert(offsetof(qx_results, tokens) == 16);
static_assert(offsetof(qx_results, tagged) == 24);
static_assert(offsetof(qx_results, nb_tokens) == 28);
static_assert(offsetof(qx_results, tokenizer) == 32);
static_assert(offsetof(qx_results, nb_matches) == 40);
static_assert(offsetof(qx_results, word_spans) == 48);
static_assert(offsetof(qx_results, byte_spans) == 56);
static_assert(offsetof(qx_results, texts_used) == 64);
static_assert(offsetof(qx_results, text_offsets) == 72);
static_assert(offsetof(qx_results, texts) == 80);
static_assert(offsetof(qx_results, concept_ids) == 88);
static_assert(offsetof(qx_results, concept_ids_used) == 96);
static_assert(offsetof(qx_results, concept_index) == 104);
static_assert(offsetof(qx_results, analyses_used) == 112);
static_assert(offsetof(qx_results, analysis_offsets) == 120);
static_assert(offsetof(qx_results, analyses) == 128);
static_assert(offsetof(qx_results, infos_used) == 136);
static_assert(offsetof(qx_results, info_offsets) == 144);
static_assert(offsetof(qx_results, infos) == 152);
static_assert(offsetof(qx_results, nb_token_analyses) == 160);
static_assert(offsetof(qx_results, token_analyses) == 168);
static_assert(offsetof(qx_results, condition_seen) == 176);

struct qx_work {
  uint32_t ref_count;
  uint32_t owner_key;
  wtagger_workspace* wtagger_work;      // also the run's scratch pools
  match_offsets* match_holder;          // classifier matching
  alph_o* int_alph;                     // lazy: the first run with use_tags
  scratch_pool* cache;                  // the lattice-map cache
  light_scratch_pool* light;
  htagger_workspace* htagger_work;
  htagger_results* htagger_res;         // lazy, released at the end of a run's tagging
  hntagger_lattice* hntagger_work;
  hntagger_results* hntagger_res;       // lazy as htagger_res
  void* uhtagger_context;               // lazy: the first run tagging with a bundle
  void* uhtagger_res;                   // lazy as htagger_res
  uint32_t condition;                   // set by a run that takes a conditional item
  uint32_t pad;
};
static_assert(sizeof(qx_work) == 104);
static_assert(offsetof(qx_work, wtagger_work) == 8);
static_assert(offsetof(qx_work, match_holder) == 16);
static_assert(offsetof(qx_work, int_alph) == 24);
static_assert(offsetof(qx_work, cache) == 32);
static_assert(offsetof(qx_work, light) == 40);
static_assert(offsetof(qx_work, htagger_work) == 48);
static_assert(offsetof(qx_work, htagger_res) == 56);
static_assert(offsetof(qx_work, hntagger_work) == 64);
static_assert(offsetof(qx_work, hntagger_res) == 72);
static_assert(offsetof(qx_work, uhtagger_context) == 80);
static_assert(offsetof(qx_work, uhtagger_res) == 88);
static_assert(offsetof(qx_work, condition) == 96);

struct qx_categorizer_bundle {
  uint32_t ref_count;
  uint32_t owner_key;
  uint32_t xml;                 // 1: try the text as XML
  uint32_t prepared;            // 1: the current text was prepared
  d_string* text;               // capacity 1000
  mcatobj_input* document;
  mcatobj_context* context;
  mcatobj_engine* engine;
  mcatobj_result* result;
};
static_assert(sizeof(qx_categorizer_bundle) == 56);
static_assert(offsetof(qx_categorizer_bundle, xml) == 8);
static_assert(offsetof(qx_categorizer_bundle, prepared) == 12);
static_assert(offsetof(qx_categorizer_bundle, text) == 16);
static_assert(offsetof(qx_categorizer_bundle, document) == 24);
static_assert(offsetof(qx_categorizer_bundle, context) == 32);
static_assert(offsetof(qx_categorizer_bundle, engine) == 40);
static_assert(offsetof(qx_categorizer_bundle, result) == 48);

// ---- results table

// Creates an empty extraction result table (no match; count 0, owner 0) for
// extraction runs to fill, reusable from text to text. The caller frees it with
// free_qx_results under key 0. Returns null when memory runs out.
qx_results* new_qx_results(void);
// Releases an extraction result table: nothing for null or another owner key;
// at a count less than 2 every member and the record are freed (the token
// list through the table's tokenizer); else the count drops.
void free_qx_results(qx_results* r, uint32_t owner);
// Empties the matches, texts, analyses and token data; the arrays keep their memory.
void clear_qx_results(qx_results* r);
// Appends one match (concept 100000000: none; analysis and info may be null; "\c"
// in info is stored as a comma); returns its index, 100000000 when no memory.
uint32_t add_match_qx_results(qx_results* r, uint32_t first_word, uint32_t last_word, uint32_t start_byte,
                              uint32_t end_byte, uint32_t concept_id, const char* text, const char* analysis,
                              const char* info);
// Stores token k's canonical form and tag text for k = nb_token_analyses; 1, 0 when no memory.
uint32_t add_token_analysis_qx_results(qx_results* r, const char* canonical, const char* tag);
// Copies token k's two strings; 1, or 0 when k is not below nb_token_analyses.
uint32_t get_token_analysis_qx_results(d_string* canonical, d_string* tag, qx_results* r, uint32_t k);
// Returns the number of matches the last extraction run stored in the table
// r (match indexes run from 0 to that count less one); 0 for a null r.
uint32_t get_count_qx_results(qx_results* r);
// Match i's first and last word, start and end byte; 100000000 out of range.
uint32_t get_word_start_qx_results(uint32_t i, qx_results* r);
uint32_t get_word_end_qx_results(uint32_t i, qx_results* r);
uint32_t get_start_qx_results(uint32_t i, qx_results* r);
uint32_t get_end_qx_results(uint32_t i, qx_results* r);
// Copies match i's text; 1, or 0 out of range.
uint32_t get_text_qx_results(d_string* out, uint32_t i, qx_results* r);
// Writes the leaf names of match i's concepts, each followed by a NUL; returns how
// many (0 and "" without concept; 0 and out untouched out of range).
uint32_t get_types_qx_results(d_string* out, uint32_t i, qx_results* r, qx_data* data);
// The same with full names (leaf names where the data has none).
uint32_t get_full_types_qx_results(d_string* out, uint32_t i, qx_results* r, qx_data* data);
// Copies into out the analysis text stored for match i (from 0) of results r, the output a
// grammar or normalizer pattern built for that match when the context computes analyses ("" for
// other matches), and returns 1. Returns 0, out unchanged, when r or out is null or i is not
// less than the match count.
uint32_t get_analysis_qx_results(d_string* out, uint32_t i, qx_results* r);
uint32_t get_info_qx_results(d_string* out, uint32_t i, qx_results* r);
// The match dump, as the context asks.
void print_qx_results(FILE* out, qx_results* r, qx_context* context, qx_data* data);

// ---- work object

// Returns a new extraction work object for extract_qx and its kin, holding its own tagger
// workspaces, match holder and scratch pools (the others are made on first use). One run at a
// time uses a work object. Count 0, owner 0; the caller frees it with free_qx_work under key 0.
// Null when no memory.
qx_work* new_qx_work(void);
// Releases the work object: nothing for another owner; a count of 2 or more drops by one; else it is freed.
void free_qx_work(qx_work* w, uint32_t owner);

// ---- categorizer bundle

// A bundle with an empty text and new categorizer context, engine, result and
// document; null when no memory.
qx_categorizer_bundle* new_qx_categorizer_bundle(void);
void free_qx_categorizer_bundle(qx_categorizer_bundle* b, uint32_t owner);
// Copies the text and clears prepared.
void set_text_qx_categorizer_bundle(qx_categorizer_bundle* b, const char* text);
// xml = 1 for "xml" or "XML", else 0.
void set_format_qx_categorizer_bundle(qx_categorizer_bundle* b, const char* format);
