// qlgrep: a search tool over tagged text. The data is either a bundle of its
// own (a word tagger, a pattern automaton matched against the text's tagging
// lattice, a grammar that parses every match, an optional class-list matcher
// whose terms become lattice arcs) or wrapped extraction data, whose run then
// is an extraction run. The host creates a context, a workspace and a results
// object once, calls run_qlgrep per text and reads each match's text, word
// span, byte span and concept letter by index.
//
// Data file (u32 little-endian): a word that is not read (106), the type tag;
// 2938738 (own bundle): 2938738 again, the version (1 or 2), the word tagger,
// an automaton carried and never read by the run (storage type code and
// body), the pattern automaton (the same), the grammar; version 2: 3402938 and
// the class-list matcher, or any other word. 39287383: the extraction data's
// stream form.
//
// Release rule of every record here: nothing for null or another owner key;
// below a count of 2 the members go (with the record's owner key) and the
// record is freed; else the count drops.
//
// Accessors by index check the index against the match count of the last
// run: out of range a copy accessor returns 0 and leaves its output untouched,
// a number accessor returns 100000000.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct clmatcher;
struct d_string;
struct fso_scratch_pool;
struct fsobject;
struct int_array;
struct int_heap;
struct match_offsets;
struct ptr_array;
struct qx_context;
struct qx_data;
struct qx_results;
struct qx_work;
struct rtn;
struct wtagger;
struct wtagger_workspace;

constexpr uint32_t QLGREP_DATA_TAG = 2938738;
constexpr uint32_t QLGREP_CLMATCHER_MARK = 3402938;

struct qlgrep_data {
  uint32_t ref_count;
  uint32_t owner_key;
  wtagger* tagger;          // word tagger: dictionary, tokenizer, alphabet
  fsobject* carried;        // stored with the data, not read by the run
  fsobject* pattern;        // matched against the lattice
  clmatcher* classes;       // optional, one reference
  rtn* grammar;             // parses each match
  qx_data* extraction;      // wrapped extraction data; then the rest is empty
};
static_assert(sizeof(qlgrep_data) == 56);
static_assert(offsetof(qlgrep_data, tagger) == 8);
static_assert(offsetof(qlgrep_data, carried) == 16);
static_assert(offsetof(qlgrep_data, pattern) == 24);
static_assert(offsetof(qlgrep_data, classes) == 32);
static_assert(offsetof(qlgrep_data, grammar) == 40);
static_assert(offsetof(qlgrep_data, extraction) == 48);

struct qlgrep_context {
  uint32_t ref_count;
  uint32_t owner_key;
  uint32_t use_tagger;         // match on the word tagger's tag lattice
  uint32_t parse;              // parse each match with the grammar (default 1)
  uint32_t numbered_brackets;  // also the numbered bracket form (default 1)
  uint32_t longest_only;       // keep only the longest matches (default 1)
  uint32_t setting6;           // stored for the caller
  uint32_t qx_context_taken;   // 1 once the caller took the extraction context
  uint32_t setting8;           // setting8 to setting12: stored for the caller
  uint32_t setting9;
  uint32_t setting10;
  uint32_t setting11;
  uint32_t setting12;
  uint32_t pad0;
  qx_context* extraction;      // owned; runs over extraction data use it
  uint32_t setting16;          // stored for the caller
  uint32_t pad1;
};
static_assert(sizeof(qlgrep_context) == 72);
static_assert(offsetof(qlgrep_context, use_tagger) == 8);
static_assert(offsetof(qlgrep_context, longest_only) == 20);
static_assert(offsetof(qlgrep_context, qx_context_taken) == 28);
static_assert(offsetof(qlgrep_context, setting12) == 48);
static_assert(offsetof(qlgrep_context, extraction) == 56);
static_assert(offsetof(qlgrep_context, setting16) == 64);

struct qlgrep_workspace {
  uint32_t ref_count;
  uint32_t owner_key;
  wtagger_workspace* tagging;   // its scratch pools serve every temporary of a run
  match_offsets* match_holder;  // class-list matching
  qx_results* spare_results;    // made with the workspace, not used by runs
  qx_work* extraction_work;     // runs over extraction data
};
static_assert(sizeof(qlgrep_workspace) == 40);
static_assert(offsetof(qlgrep_workspace, tagging) == 8);
static_assert(offsetof(qlgrep_workspace, extraction_work) == 32);

// One parse tree: node 0 is "ROOT"; the children of a non-leaf node n are the
// entries of children from first_child[n] on, child_counts[n] of them.
struct qlgrep_tree {
  uint32_t ref_count;
  uint32_t owner_key;
  uint32_t nb_nodes;
  uint32_t pad;
  d_string* leaf_flags;     // one byte per node: 1 a word, 0 a bracket or the root
  int_array* text_offsets;  // per node, into texts
  d_string* texts;          // NUL-terminated node texts
  int_array* child_counts;
  int_array* first_child;
  int_array* children;
};
static_assert(sizeof(qlgrep_tree) == 64);
static_assert(offsetof(qlgrep_tree, leaf_flags) == 16);
static_assert(offsetof(qlgrep_tree, children) == 56);

struct qlgrep_tree_table {
  uint32_t ref_count;
  uint32_t owner_key;
  uint32_t count;
  uint32_t pad;
  ptr_array* trees;  // entry i for match i, made on demand
};
static_assert(sizeof(qlgrep_tree_table) == 24);

struct qlgrep_results {
  uint32_t ref_count;
  uint32_t owner_key;
  uint32_t nb_matches;
  uint32_t texts_used;
  int_array* text_offsets;      // per match, into texts
  d_string* texts;              // NUL-terminated matched texts
  int_array* parse_offsets;     // per match, into parses
  d_string* parses;
  int_array* numbered_offsets;  // per match, into numbered
  d_string* numbered;
  int_array* word_spans;        // first token, token after the last, per match
  int_array* byte_spans;        // start, end byte (inclusive) per match
  qlgrep_tree_table* trees;
  qx_results* extraction;       // filled by runs over extraction data
  int_heap* heap;               // made by the first run that sorts
  int_array* order;             // extraction runs: extraction match shown as match i
};
static_assert(sizeof(qlgrep_results) == 112);
static_assert(offsetof(qlgrep_results, nb_matches) == 8);
static_assert(offsetof(qlgrep_results, text_offsets) == 16);
static_assert(offsetof(qlgrep_results, word_spans) == 64);
static_assert(offsetof(qlgrep_results, trees) == 80);
static_assert(offsetof(qlgrep_results, extraction) == 88);
static_assert(offsetof(qlgrep_results, order) == 104);

// ---- data

// The data of the file at path (count 0, owner key 0). Null after "Unable to
// open %s.", "Incorrect data type", "Unknown version", "Unknown file type in
// %s." or a member reader's report (what was read is released).
qlgrep_data* load_qlgrep_data(const char* path);
// Releases one hold on the search data under the owner key owner. Nothing
// happens for a null data or a key that is not its owner; with a count of 2 or
// more the count drops by one; otherwise its word tagger, automata, grammar,
// class-list matcher and wrapped extraction data are released under that key
// and the record freed.
void free_qlgrep_data(qlgrep_data* data, uint32_t owner);
// Turns on dash gluing of the word dictionary's tokenizer; a tokenizer that is
// not a gram tokenizer is reported and left unchanged. Changes a tokenizer the
// data may share: no run may be going on.
void set_glue_dashes_qlgrep_data(qlgrep_data* data);

// ---- context

// Returns a new tag-search context with the default settings (parse 1, numbered brackets 1,
// longest match only 1) and its own extraction context with default settings, tags off and
// shortest match on. Count 0, owner 0; the caller frees it with free_qlgrep_context under key
// 0. Null when no memory.
qlgrep_context* new_qlgrep_context(void);
// Creates a search context (count 0, owner 0) with the default settings
// (parse 1, numbered brackets 1, longest only 1) whose own extraction context
// is built for data's wrapped extraction data, relations off; for data without
// extraction data, or a null data, a context made by new_qlgrep_context. The
// caller frees it with free_qlgrep_context under key 0. Null when no memory.
qlgrep_context* new_qlgrep_context_for_data(qlgrep_data* data);
// Releases one hold on the search context c under the owner key owner.
// Nothing happens for a null c or a key that is not its owner; with a count of
// 2 or more the count drops by one; otherwise its extraction context is
// released under that key and the record freed.
void free_qlgrep_context(qlgrep_context* c, uint32_t owner);
// Returns the search context's own extraction context (still owned by c; do
// not free it), through which runs over extraction data are tuned. Marks it
// taken and sets its option9 to 1. Null for a null c or a context without one.
qx_context* get_qx_context_qlgrep_context(qlgrep_context* c);
// Returns the value last stored with set_setting16_qlgrep_context (0 for a new
// context); the search does not read it. 0 for a null c.
uint32_t get_setting16_qlgrep_context(qlgrep_context* c);
// Returns 1 once the extraction context of c was handed out by
// get_qx_context_qlgrep_context, else 0 (also for a null c).
uint32_t get_qx_context_taken_qlgrep_context(qlgrep_context* c);
// Stores value as setting 6 of the search context c, kept for the caller and
// not read by the search (0 in a new context). Nothing for a null c.
void set_setting6_qlgrep_context(qlgrep_context* c, uint32_t value);
// Stores value as setting 8 of the search context c, kept for the caller and
// not read by the search (0 in a new context). Nothing for a null c.
void set_setting8_qlgrep_context(qlgrep_context* c, uint32_t value);
// Stores value as setting 9 of the search context c, kept for the caller and
// not read by the search (0 in a new context). Nothing for a null c.
void set_setting9_qlgrep_context(qlgrep_context* c, uint32_t value);
// Stores value as setting 11 of the search context c, kept for the caller and
// not read by the search (0 in a new context). Nothing for a null c.
void set_setting11_qlgrep_context(qlgrep_context* c, uint32_t value);
// Stores value as setting 12 of the search context c, kept for the caller and
// not read by the search (0 in a new context). Nothing for a null c.
void set_setting12_qlgrep_context(qlgrep_context* c, uint32_t value);
// Stores value as setting 16 of the search context c, read back with
// get_setting16_qlgrep_context and not used by the search. Nothing for a null
// c.
void set_setting16_qlgrep_context(qlgrep_context* c, uint32_t value);
// Turns the analysis of matches on (non-zero) or off (0): sets in one call
// whether each match is parsed with the grammar, whether the numbered bracket
// form is also made, and setting 10 (stored only), all to value. Both are on
// in a new context. Nothing for a null c.
void set_analysis_qlgrep_context(qlgrep_context* c, uint32_t value);
// Sets whether run_qlgrep parses each match with the data's grammar (non-zero,
// the default) or only finds the matches (0). Nothing for a null c.
void set_parse_qlgrep_context(qlgrep_context* c, uint32_t value);
// Sets whether run_qlgrep keeps only the longest of overlapping matches
// (non-zero, the default) or every match the pattern finds (0). Nothing for a
// null c.
void set_longest_only_qlgrep_context(qlgrep_context* c, uint32_t value);

// ---- workspace

// Creates the workspace run_qlgrep needs (word-tagger scratch, class-list
// match holder, extraction results and work; count 0, owner 0), made once and
// reused for every text by one thread at a time. The caller frees it with
// free_qlgrep_workspace under key 0. Returns null when memory runs out.
qlgrep_workspace* new_qlgrep_workspace(void);
// Releases one hold on the workspace w under the owner key owner. Nothing
// happens for a null w or a key that is not its owner; with a count of 2 or
// more the count drops by one; otherwise its four members are released under
// that key and the record freed.
void free_qlgrep_workspace(qlgrep_workspace* w, uint32_t owner);
// Returns the automaton scratch pool of the word-tagger workspace inside the tag-search
// workspace w, owned by w and valid until w is freed; do not free it. Null when w is null or
// has no word-tagger workspace.
fso_scratch_pool* get_fso_pool_qlgrep_workspace(qlgrep_workspace* w);

// ---- results

// Creates empty search results (no match; count 0, owner 0) for run_qlgrep to
// fill, reusable from text to text. The caller frees them with
// free_qlgrep_results under key 0. Returns null when memory runs out.
qlgrep_results* new_qlgrep_results(void);
// Releases one hold on the results r under the owner key owner. Nothing
// happens for a null r or a key that is not its owner; with a count of 2 or
// more the count drops by one; otherwise every match text, span, parse tree
// and the extraction table are freed with the record.
void free_qlgrep_results(qlgrep_results* r, uint32_t owner);
// Copies into out the text of match i (from 0) of the last run, as it stands
// in the searched text, and returns 1. Returns 0, out unchanged, for a null r
// or out, or an i at or past the match count.
uint32_t get_text_qlgrep_results(d_string* out, uint32_t i, qlgrep_results* r);
// Returns the byte offset in the searched text at which match i (from 0) of
// the last run starts; 100000000 for a null r or an i at or past the match
// count.
uint32_t get_start_qlgrep_results(uint32_t i, qlgrep_results* r);
// Returns the byte offset in the searched text of the last byte of match i
// (from 0; the end is inclusive); 100000000 for a null r or an i at or past the
// match count.
uint32_t get_end_qlgrep_results(uint32_t i, qlgrep_results* r);
// Returns the index (from 0) of the first token of match i (from 0) of the last
// run; 100000000 for a null r or an i at or past the match count.
uint32_t get_start_word_qlgrep_results(uint32_t i, qlgrep_results* r);
// Returns the index of the token after the last token of match i (from 0) of
// the last run (an exclusive end); 100000000 for a null r or an i at or past
// the match count.
uint32_t get_end_word_qlgrep_results(uint32_t i, qlgrep_results* r);
// The first byte of the leaf name of match i's first concept; 'X' for data
// without extraction data or a match without concept; 100000000 out of range.
uint32_t get_concept_letter_qlgrep_results(qlgrep_results* r, qlgrep_data* data, uint32_t i);

// ---- the run

// Finds the matches of the data's patterns in text; returns their number (0
// for a text without tokens or matches, or a missing argument).
uint32_t run_qlgrep(qlgrep_results* r, const char* text, qlgrep_data* data, qlgrep_context* c,
                    qlgrep_workspace* w);
