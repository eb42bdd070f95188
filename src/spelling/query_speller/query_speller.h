// query_speller: the spelling corrector the text index applies to queries. It
// bundles special spellers switched on by trigger words, a multi speller of
// named thread speller bundles, named rule spellers, the tokenizers that cut
// queries, an optional character map and case mapping, and the default
// context every new context copies.
//
// Text configuration, one item a line ("#" comments and empty lines skipped):
//   BINDATA=path       the stored query speller (a path holding ".sqs": its image)
//   CHMAP=path         a character map; CASE_MAPPING=path a case mapping
//   name: items        a rule speller line when it holds ".rs" or ".srs", else a
//                      speller line: a main bundle file and EXCLUDED_WORDS=,
//                      USER_DIC=, PREDEFINED=, VARIATIONS=, USER_VARIATIONS=,
//                      USER_PHRASES= values.
// Values without '/' or '\' are taken relative to the configuration's directory.
//
// Stored form (u32 little-endian): 3843902; version 1; N; N times a thread
// speller, its maximum query words and two trigger FSOs (type code, body);
// the maximum words trigger; a multi speller; a tokenizer; a case semantics;
// a marker, and when it is 93278638 the default context. A file is two words,
// the second 3843902, then the stored form.
//
// Image (".sqs"): the 192-byte record below first, addresses as written (0
// for none), its image base (offset 8) the address at which it was written.
// A default context in an image is the 112-byte context record, its options
// the 24-byte rspeller_options record.
//
// Release rule: nothing unless owner is the key or the key is -1; below a
// count of 2 every member and the record go (a mapped one: its rebuilt
// members' own work objects, its region and its mapping); otherwise the count
// drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct case_mapping;
struct case_semantic;
struct chmap;
struct d_string;
struct fsobject;
struct hash_string;
struct int_array;
struct multi_speller;
struct plmr;
struct rspeller;
struct rspeller_options;
struct thread_speller;
struct tokenizer_o;

constexpr uint32_t QUERY_SPELLER_TAG = 3843902;
constexpr uint32_t QUERY_SPELLER_VERSION = 1;
constexpr uint32_t QUERY_SPELLER_CONTEXT_TAG = 93278638;
constexpr uint32_t QUERY_SPELLER_CONTEXT_VERSION = 1;

// Correction settings; one per query context, plus the query speller's default.
struct query_speller_context {
  int32_t ref_count;
  uint32_t owner;               // -1 in a default context rebuilt over an image
  uint32_t query_encoding;      // 0: the query is in the speller's encoding
  uint32_t pad0;
  uint8_t* blocking;            // 256 bytes: a query holding a byte marked here is not corrected
  uint32_t language_count;      // L
  uint32_t pad1;
  int_array* languages;         // the L codes
  int32_t* language_list;       // the codes, then 1 (null when none)
  uint32_t spare;
  uint32_t single_language;     // 1: the list holds exactly the selected language
  uint32_t primary_only;        // primary bundles only (multi speller route)
  uint32_t apply_special;       // 0 switches the special spellers off
  uint32_t min_word_length;     // also the options' minimum length
  uint32_t bundle_selected;
  uint32_t rspeller_selected;
  uint32_t selected_index;
  uint32_t route_switch;        // check-none (special spellers), keep-context (multi speller)
  uint32_t domain_check;        // nonzero: "a.b"-like queries are not corrected
  uint32_t second_tokenizer;    // nonzero: cut queries with the second tokenizer
  uint32_t digits;              // tokens holding digits are checked
  uint32_t restore_case;        // suggestions take over the query's capitals
  uint32_t pad2;
  rspeller_options* options;
};
static_assert(sizeof(query_speller_context) == 112);
static_assert(offsetof(query_speller_context, query_encoding) == 8);
static_assert(offsetof(query_speller_context, blocking) == 16);
static_assert(offsetof(query_speller_context, language_count) == 24);
static_assert(offsetof(query_speller_context, languages) == 32);
static_assert(offsetof(query_speller_context, language_list) == 40);
static_assert(offsetof(query_speller_context, spare) == 48);
static_assert(offsetof(query_speller_context, single_language) == 52);
static_assert(offsetof(query_speller_context, primary_only) == 56);
static_assert(offsetof(query_speller_context, apply_special) == 60);
static_assert(offsetof(query_speller_context, min_word_length) == 64);
static_assert(offsetof(query_speller_context, bundle_selected) == 68);
static_assert(offsetof(query_speller_context, rspeller_selected) == 72);
static_assert(offsetof(query_speller_context, selected_index) == 76);
static_assert(offsetof(query_speller_context, route_switch) == 80);
static_assert(offsetof(query_speller_context, domain_check) == 84);
static_assert(offsetof(query_speller_context, second_tokenizer) == 88);
static_assert(offsetof(query_speller_context, digits) == 92);
static_assert(offsetof(query_speller_context, restore_case) == 96);
static_assert(offsetof(query_speller_context, options) == 104);

struct query_speller {
  int32_t ref_count;
  uint32_t owner;                 // -1 when rebuilt over an image
  uint64_t image_base;            // in an image: the address at which it was written
  void* mapping;                  // mapped form only
  uint64_t mapped_size;
  plmr* region;                   // the rebuilt records (mapped form only)
  uint32_t special_count;         // N
  uint32_t pad0;
  thread_speller** special;       // N spellers reserved for triggered queries
  uint32_t* max_query_words;      // N: a special speller serves queries of at most this many tokens
  fsobject** first_triggers;      // N: the first token in it switches the speller on
  fsobject** next_triggers;       // N: else a later token in it
  uint32_t max_words_trigger;     // how many tokens after the first are tested
  uint32_t pad1;
  multi_speller* multi;
  tokenizer_o* tokenizer;
  tokenizer_o* tokenizer2;        // the tag-stripping tokenizer
  case_semantic* cases;           // kept, not read by the correction
  query_speller_context* default_context;
  uint32_t rspellers_in_use;
  uint32_t speller_lines_in_use;
  uint32_t rspeller_names_in_use;
  uint32_t pad2;
  hash_string* rspeller_names;    // name -> rule speller index
  uint32_t rspeller_count;        // R
  uint32_t pad3;
  int32_t* rspeller_languages;    // R language codes (images only)
  rspeller** rspellers;           // R
  chmap* map;                     // converts queries into a speller's encoding
  case_mapping* case_map;         // kept, not read by the correction
};
static_assert(sizeof(query_speller) == 192);
static_assert(offsetof(query_speller, image_base) == 8);
static_assert(offsetof(query_speller, mapping) == 16);
static_assert(offsetof(query_speller, mapped_size) == 24);
static_assert(offsetof(query_speller, region) == 32);
static_assert(offsetof(query_speller, special_count) == 40);
static_assert(offsetof(query_speller, special) == 48);
static_assert(offsetof(query_speller, max_query_words) == 56);
static_assert(offsetof(query_speller, first_triggers) == 64);
static_assert(offsetof(query_speller, next_triggers) == 72);
static_assert(offsetof(query_speller, max_words_trigger) == 80);
static_assert(offsetof(query_speller, multi) == 88);
static_assert(offsetof(query_speller, tokenizer) == 96);
static_assert(offsetof(query_speller, tokenizer2) == 104);
static_assert(offsetof(query_speller, cases) == 112);
static_assert(offsetof(query_speller, default_context) == 120);
static_assert(offsetof(query_speller, rspellers_in_use) == 128);
static_assert(offsetof(query_speller, speller_lines_in_use) == 132);
static_assert(offsetof(query_speller, rspeller_names_in_use) == 136);
static_assert(offsetof(query_speller, rspeller_names) == 144);
static_assert(offsetof(query_speller, rspeller_count) == 152);
static_assert(offsetof(query_speller, rspeller_languages) == 160);
static_assert(offsetof(query_speller, rspellers) == 168);
static_assert(offsetof(query_speller, map) == 176);
static_assert(offsetof(query_speller, case_map) == 184);

// ---- the query speller

// The query speller of a text configuration file, or null after "%s: cannot
// open file\n", "Missing BINDATA\n" (with nothing read before it), a loader's
// report, or with none read at all ("No main dictionary loaded" warns when no
// line gave a main dictionary).
query_speller* load_txt_query_speller(const char* path);
// A stored query speller file; null after "%s: cannot open file\n",
// "%s: unknown file type\n" or read_query_speller's report.
query_speller* load_query_speller(const char* path);
// The stored form (owner key 0); null after "Unknown object type\n", "Unknown
// version (%d)\n", a member's report, or silently for a cut stream.
query_speller* read_query_speller(FILE* stream);
// A query speller over a mapped image, rebuilt in a region of 65536-byte
// blocks with every address checked against the mapping; null after
// "%s: cannot open file\n", "mmap() load error\n" or "Incorrect file type".
query_speller* get_mmap_query_speller_with_plmr(const char* path);
// A query speller over a record lying in an image the caller mapped, every
// address moved and checked against range; records from region (required,
// kept by the caller). Null after "Incorrect file type" when a record falls
// outside or a case mapping is present. Released with owner key -1.
query_speller* offset_pointers_in_range_query_speller(const query_speller* image, image_move move, plmr* region,
                                                    image_range range);
// The release rule above. Nothing for null.
void free_query_speller(query_speller* qs, int32_t owner);

// ---- contexts

// A context with the defaults (restore case and special spellers on) and a new
// zeroed options record; null when no memory.
query_speller_context* new_query_speller_context(void);
// The stored context; null after "Incorrect file type in
// read_query_speller_context." or "Unknown file type in
// read_query_speller_context.", or silently for a cut stream.
query_speller_context* read_query_speller_context(FILE* stream);
// Copies the blocking table, languages, primary bundles only, apply special
// spellers and the minimum word length; 1, or 0 when no memory.
uint32_t copy_query_speller_context(query_speller_context* dest, const query_speller_context* src);
// Nothing unless owner is the key or the key is -1; below a count of 2 the
// record and its members go (a rebuilt one: its heap members only).
void free_query_speller_context(query_speller_context* context, int32_t owner);
// A new context for qs: a copy of its default context, else the defaults.
query_speller_context* new_context_query_speller(query_speller* qs);
// 1 when name selects a rule speller (first) or a multi speller bundle, else 0.
uint32_t select_language_query_speller_context(query_speller_context* context, const char* name, query_speller* qs);
// The language list becomes code then 1; single language on.
void set_language_query_speller_context(query_speller_context* context, int32_t code);
// A 24-byte options image copied into region (the heap when null), owner key -1.
rspeller_options* offset_pointers_rspeller_options_with_plmr(rspeller_options* image, uint64_t delta,
                                                             int32_t direction, plmr* region);

// ---- correction (query_speller_context.h holds the search context and buffers)

struct query_speller_search_context;
struct query_speller_buffers;
struct rspeller_state;

// A new search context / new result buffers (count 0), or null when no memory.
query_speller_search_context* new_query_speller_search_context(query_speller* qs);
query_speller_buffers* new_query_speller_buffers(void);
// Span count 0, text emptied, rule speller state cleared, not converted.
void clear_query_speller_buffers(query_speller_buffers* buffers);
// Corrects query into buffers; the number of corrected spans (0 for a blocked
// query, one without tokens or a query speller without a matching route).
uint32_t correct_query_speller(query_speller_buffers* buffers, const char* query, query_speller* qs,
                               query_speller_context* context, query_speller_search_context* search);
// First and last byte of a span (below the span count; not checked: 0 beyond
// the arrays).
uint32_t get_span_start_query_speller(uint32_t span, query_speller_buffers* buffers);
uint32_t get_span_end_query_speller(uint32_t span, query_speller_buffers* buffers);
// The span's bytes of the text into out; 0 out of range, else 1.
int32_t get_span_text_query_speller(d_string* out, uint32_t span, query_speller_buffers* buffers);
// Suggestions of a span: their count (0 out of range), and suggestion index
// copied into out with the query's capitals restored (0 out of range, else 1).
uint32_t get_suggestion_count_query_speller(query_speller_buffers* buffers, uint32_t span);
int32_t get_suggestion_query_speller(d_string* out, uint32_t span, uint32_t index, query_speller_buffers* buffers);
// 100 for cost 0 down to 0 for cost 1 and beyond.
int32_t get_confidence_from_cost(float cost);
// Copies a rule speller run's groups into the buffers as spans.
void copy_results_rspeller_state(query_speller_buffers* buffers, rspeller_state* state);
