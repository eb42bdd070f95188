// li_result: what one matching call found in one text: facts (predicate
// matches with arguments) and concept matches, each with its name, token and
// byte positions, text and bookkeeping values, plus the rule tree that
// explains them. The host creates one, hands it to matching (which resets it)
// and reads it through the accessors; the same result serves text after text.
//
// Records live in parallel arrays indexed by record index; an order list maps
// positions to record indexes, and sorting permutes only the order list. Every
// accessor takes a position. Token spans are [start, end); byte spans are the
// first and the last byte, inclusive.
//
// Accessors never fail: a position out of range gives 0, NULL or 0 as the
// return code and copies nothing.
//
// Release: nothing for another owner key; at a count of 2 or more the count
// drops; otherwise every member goes, then the record.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct array_2d;
struct d_string;
struct d_strings;
struct dt_tree;
struct dt_tree_node;
struct hash_long;
struct htagger_results;
struct int_array;
struct li;
struct li_context;
struct li_match_state;
struct scratch_pool;
struct ti;
typedef array_2d int_array_2d;
typedef array_2d d_strings_2d;

struct li_result {
  uint32_t owner;
  uint32_t ref_count;
  uint32_t fact_count;            // the word get_count_list reads
  uint32_t pad0;
  // facts, by record index
  int_array* fact_order;
  int_array* fact_arg_counts;
  int_array* fact_start_tokens;
  int_array* fact_end_tokens;     // one past the last token
  int_array* fact_start_bytes;
  int_array* fact_end_bytes;      // last byte, inclusive
  d_strings* fact_texts;
  d_strings* fact_contexts;
  int_array_2d* arg_start_tokens; // (fact record, argument)
  int_array_2d* arg_end_tokens;
  int_array_2d* arg_start_bytes;
  int_array_2d* arg_end_bytes;
  d_strings_2d* arg_texts;
  d_strings_2d* arg_names;
  int_array* fact_rule_ids;
  int_array* fact_sentences;
  int_array* fact_paragraphs;
  d_strings* fact_names;
  int_array* fact_rule_sets;
  uint32_t concept_count;
  uint32_t pad1;
  // concept matches, by record index
  int_array* concept_order;
  int_array* concept_start_tokens;
  int_array* concept_end_tokens;
  int_array* concept_start_bytes;
  int_array* concept_end_bytes;
  d_strings* concept_texts;
  d_strings* concept_infos;
  int_array* concept_canonicals;  // index into canonicals, 100000000 when none
  int_array* concept_referents;   // index into the referent list, 100000000 when none
  int_array* concept_rule_ids;
  int_array* concept_sentences;
  int_array* concept_paragraphs;
  d_strings* concept_names;
  int_array* concept_rule_sets;
  // lists appended in order of use
  d_strings* canonicals;
  d_strings* referent_texts;
  int_array* referent_start_tokens;
  int_array* referent_end_tokens;
  int_array* referent_start_bytes;
  int_array* referent_end_bytes;
  htagger_results* tagging;       // made by the chunk merge when asked for
  d_string* scratch;
  int32_t token_count;            // of the matched text; running totals while chunks are merged
  int32_t sentence_count;
  int32_t paragraph_count;
  uint32_t pad2;
  d_string* rewritten;            // the text after the rule set's term pre-pass
  d_strings* replaced;            // by concept position
  // rule tree
  dt_tree* tree;
  hash_long* item_nodes;          // item id + item total -> node id
  hash_long* concept_nodes;       // concept record -> node id
  hash_long* fact_nodes;          // fact record -> node id
  uint32_t rule_set;              // index of the rule set that produced this result
  uint32_t pad3;
};
static_assert(offsetof(li_result, owner) == 0);
static_assert(offsetof(li_result, ref_count) == 4);
static_assert(offsetof(li_result, fact_count) == 8);
static_assert(offsetof(li_result, fact_order) == 16);
static_assert(offsetof(li_result, fact_texts) == 64);
static_assert(offsetof(li_result, arg_start_tokens) == 80);
static_assert(offsetof(li_result, arg_names) == 120);
static_assert(offsetof(li_result, fact_rule_sets) == 160);
static_assert(offsetof(li_result, concept_count) == 168);
static_assert(offsetof(li_result, concept_order) == 176);
static_assert(offsetof(li_result, concept_infos) == 224);
static_assert(offsetof(li_result, concept_rule_sets) == 280);
static_assert(offsetof(li_result, canonicals) == 288);
static_assert(offsetof(li_result, referent_end_bytes) == 328);
static_assert(offsetof(li_result, tagging) == 336);
static_assert(offsetof(li_result, scratch) == 344);
static_assert(offsetof(li_result, token_count) == 352);
static_assert(offsetof(li_result, paragraph_count) == 360);
static_assert(offsetof(li_result, rewritten) == 368);
static_assert(offsetof(li_result, replaced) == 376);
static_assert(offsetof(li_result, tree) == 384);
static_assert(offsetof(li_result, fact_nodes) == 408);
static_assert(offsetof(li_result, rule_set) == 416);
static_assert(sizeof(li_result) == 424);

// ---- lifecycle

// A new empty result (owner key and count 0) with the rule tree's root; null when no memory.
li_result* new_li_result(void);
// Nothing for another owner; lowers a count of 2 or more; else frees every member and the record.
void free_li_result(li_result* result, uint32_t owner);
// The result that pool's destructor registry keeps under slot, made and
// registered on first use and freed with the pool; null when no memory. Work
// that needs a result for every text takes it from a pool it reuses.
li_result* kept_li_result(scratch_pool* pool, uint32_t slot);
// Registry slots of the kept results: a chunk's matches in the match state's
// pool, and the rule-based sentiment analysis's matches of a text.
constexpr uint32_t LI_CHUNK_RESULT_SLOT = 12440;
constexpr uint32_t SAM_RULE_RESULT_SLOT = 12441;
// Counts and totals 0, the three lists and the rewritten text emptied, the
// node maps cleared, a new rule tree with only its root; capacities kept. 1.
int32_t reset_li_result(li_result* result);
// The part-of-speech tagger's results of the last matching call, which the
// result holds when its context's tagger-results switch is on; owned by the
// result (never free them) and valid until its next reset. Null when there are
// none or result is null.
htagger_results* get_tagger_results_li_result(li_result* result);
// The text the last matching call rewrote through the rule set's rewrite
// rules, owned by the result and valid until its next reset; null when nothing
// was rewritten (an empty text) or result is null.
const char* get_rewritten_text_li_result(li_result* result);
// The replaced term text of concept position i ("" when none); NULL out of range.
const char* get_concept_replaced_li_result(li_result* result, uint32_t i);

// ---- facts

// The number of facts in the result (0 for a null result); facts are read by position
// 0 to this count - 1, in the result's order.
uint32_t get_nb_facts_li_result(li_result* result);
// Copies into out (when not null) the name of fact position i of the result. Returns 1,
// or 0 (out untouched) when i is out of range or result is null.
int32_t get_fact_name_li_result(d_string* out, uint32_t i, li_result* result);
// Copies into out (when not null) the matched text of fact position i of the result.
// Returns 1, or 0 (out untouched) when i is out of range or result is null.
int32_t get_fact_text_li_result(d_string* out, uint32_t i, li_result* result);
// Copies into out (when not null) the context text kept around fact position i of the
// result (whole sentences, words or bytes around it, as the rule context asked).
// Returns 1, or 0 (out untouched) when i is out of range or result is null.
int32_t get_fact_context_li_result(d_string* out, uint32_t i, li_result* result);
// Gives the span of fact position i of the result: its first byte, its last byte
// (included), its first token and the token after its last, each stored where its
// pointer is not null. Returns 1, or 0 (nothing stored) when i is out of range.
int32_t get_fact_positions_li_result(int32_t* start_byte, int32_t* end_byte, int32_t* start_token,
                                     int32_t* end_token, uint32_t i, li_result* result);
// The id of the rule that produced fact position i of the result; 0 when i is out of
// range or result is null.
int32_t get_fact_rule_id_li_result(uint32_t i, li_result* result);
// The rule's name in the rule set's rule-name table, also copied into out when
// given; NULL out of range, for a NULL rule set or a rule id beyond the table.
const char* get_fact_rule_name_li_result(d_string* out, uint32_t i, li_result* result, li* rules);
// The number of the sentence in which fact position i of the result starts, as the
// sentence tokenizer counted them; 0 when i is out of range or result is null.
int32_t get_fact_sentence_li_result(uint32_t i, li_result* result);
// The number of the paragraph in which fact position i of the result starts, as the
// paragraph splitter counted them; 0 when i is out of range or result is null.
int32_t get_fact_paragraph_li_result(uint32_t i, li_result* result);
// The index of the rule set that produced fact position i of the result (several rule
// sets may fill one result); 0 when i is out of range or result is null.
int32_t get_fact_rule_set_li_result(li_result* result, uint32_t i);
// How many arguments fact position i (from 0, in the result's order) of result
// has, the bound for the argument getters' index; 100000000 when i is not less
// than the fact count or result is null.
uint32_t get_nb_fact_args_li_result(uint32_t i, li_result* result);
// 0 when i or j is out of range; else 1 with the name and text copied into those given.
int32_t get_fact_arg_li_result(d_string* name, d_string* text, uint32_t i, uint32_t j, li_result* result);
// Gives the span of argument j of fact position i of the result: its first byte, its
// last byte (included), its first token and the token after its last, each stored
// where its pointer is not null. Returns 1, or 0 (nothing stored) when i or j is out
// of range.
int32_t get_fact_arg_positions_li_result(int32_t* start_byte, int32_t* end_byte, int32_t* start_token,
                                         int32_t* end_token, uint32_t i, uint32_t j, li_result* result);

// ---- concept matches

// The number of concept matches in the result (0 for a null result); matches are read
// by position 0 to this count - 1, in the result's order.
uint32_t get_nb_concepts_li_result(li_result* result);
// Copies into out (when not null) the name of the concept of match position i of the
// result. Returns 1, or 0 (out untouched) when i is out of range or result is null.
int32_t get_concept_name_li_result(d_string* out, uint32_t i, li_result* result);
// Copies into out (when not null) the matched text of concept match position i of the
// result. Returns 1, or 0 (out untouched) when i is out of range or result is null.
int32_t get_concept_text_li_result(d_string* out, uint32_t i, li_result* result);
// Gives the span of concept match position i of the result: its first byte, its last
// byte (included), its first token and the token after its last, each stored where its
// pointer is not null. Returns 1, or 0 (nothing stored) when i is out of range.
int32_t get_concept_positions_li_result(int32_t* start_byte, int32_t* end_byte, int32_t* start_token,
                                        int32_t* end_token, uint32_t i, li_result* result);
// Copies the INFO text of concept position i (from 0, in the result's order),
// possibly empty, into out (replacing it; out may be null to test only) and
// returns 1; 0 (out untouched) when i is not less than the concept count or
// result is null.
int32_t get_concept_info_li_result(d_string* out, uint32_t i, li_result* result);
// Empties out (when not null), then copies into it the canonical text of concept match
// position i of the result. Returns 1, or 0 when i is out of range or the match has no
// canonical text.
int32_t get_concept_canonical_li_result(d_string* out, uint32_t i, li_result* result);
// Empties out (when not null), then copies into it the text of the referent (the
// earlier mention it refers to) of concept match position i of the result. Returns 1,
// or 0 when i is out of range or the match has no referent.
int32_t get_concept_coref_li_result(d_string* out, uint32_t i, li_result* result);
// The id of the rule that produced concept match position i of the result; 0 when i is
// out of range or result is null.
int32_t get_concept_rule_id_li_result(uint32_t i, li_result* result);
// The name of the rule that produced concept match position i of the result, from the
// rule-name table of rules (owned by rules), also copied into out when out is not
// null; null when i is out of range, rules is null or has no name for that rule id.
const char* get_concept_rule_name_li_result(d_string* out, uint32_t i, li_result* result, li* rules);
// The number of the sentence in which concept match position i of the result starts,
// as the sentence tokenizer counted them; 0 when i is out of range or result is null.
int32_t get_concept_sentence_li_result(uint32_t i, li_result* result);
// The number of the paragraph in which concept match position i of the result starts,
// as the paragraph splitter counted them; 0 when i is out of range or result is null.
int32_t get_concept_paragraph_li_result(uint32_t i, li_result* result);
// The index of the rule set that produced concept match position i of the result
// (several rule sets may fill one result); 0 when i is out of range or result is null.
int32_t get_concept_rule_set_li_result(li_result* result, uint32_t i);

// ---- listings (facts, then concepts; option "-lrt" gives the short concept lines)

// Writes the result's listing to stream: each fact as "FACT i: [start token(start
// byte)-end token(end byte)] /name/: text" with its arguments (and its context text
// when context_flag is not 0), then "N concepts" and one "CONCEPT i: ..." line per
// concept match; option "-lrt" gives instead short "label:name:text:start-end" concept
// lines. unused is ignored. Nothing for a null stream or result, or without memory.
void print_li_result(FILE* stream, li_result* result, const char* label, const void* unused, const char* option,
                     int32_t context_flag);
// Writes the result's listing to stream, each long concept line followed by
// ":INFO:{text}" with the match's INFO text: the facts with their
// arguments (and contexts when context_flag is not 0), then the concepts (short
// "label:name:text:start-end" lines for option "-lrt"). unused is ignored. Nothing for
// a null stream or result, or without memory.
void print_info_li_result(FILE* stream, li_result* result, const char* label, const void* unused,
                          const char* option, int32_t context_flag);
// Writes the result's listing to standard output: each fact with its span, name,
// text and arguments (and its context text when context_flag is not 0), then the
// concept matches, one line each (short "label:name:text:start-end" lines for option
// "-lrt"). unused is ignored. Nothing for a null result or without memory.
void print_stdout_li_result(li_result* result, const char* label, const void* unused, const char* option,
                            int32_t context_flag);
// Writes the result's listing to standard output with each long concept line followed
// by ":INFO:{text}" (the match's INFO text): the facts with their spans, arguments (and
// contexts when context_flag is not 0), then the concept matches (short
// "label:name:text:start-end" lines for option "-lrt"). unused is ignored. Nothing for
// a null result or without memory.
void print_info_stdout_li_result(li_result* result, const char* label, const void* unused, const char* option,
                                 int32_t context_flag);
// Replaces out with a text listing of result: "N facts:", then each fact with
// its token and byte span, name, text and arguments, then one line per concept
// "label:name:text:start-end" (byte offsets; null label counts as ""). A null
// result leaves out empty; nothing for a null out.
void format_li_result(d_string* out, li_result* result, const char* label);

// ---- filling, for the matching engine

// Adds a fact over tokens [start, end) of the text items; its context is the
// enclosing sentences (context_tokens 100000000), context_tokens words or
// context_bytes bytes around it, else the fact itself. The record index.
uint32_t add_fact_li_result(li_result* result, uint32_t name, uint32_t start_token, uint32_t end_token,
                            uint32_t rule_id, int32_t context_tokens, int32_t context_bytes, ti* items);
// Appends an argument named by a rule-set label to fact record r; 1.
int32_t add_fact_arg_li_result(li_result* result, uint32_t r, uint32_t name, uint32_t start_token,
                               uint32_t end_token, li* rules, ti* items);
// Adds a concept match; info is an INFO table id or 100000000. The record index.
uint32_t add_concept_li_result(li_result* result, uint32_t name, uint32_t start_token, uint32_t end_token,
                               uint32_t info, uint32_t rule_id, ti* items);
// The same with a coreference referent over [referent_start, referent_end).
uint32_t add_concept_coref_li_result(li_result* result, uint32_t name, uint32_t start_token, uint32_t end_token,
                                     uint32_t info, uint32_t rule_id, ti* items, uint32_t referent_start,
                                     uint32_t referent_end);
// The same with a canonical text (none for NULL) and an optional referent
// (100000000 for both tokens when none).
uint32_t add_concept_canonical_li_result(li_result* result, uint32_t name, uint32_t start_token,
                                         uint32_t end_token, uint32_t info, uint32_t rule_id, ti* items,
                                         const char* canonical, uint32_t referent_start, uint32_t referent_end);
// Concepts by start then end byte when there are any, else facts.
void sort_li_result(li_result* result);
// For each concept position whose start byte the offset map holds, records the
// replaced text of that index. Nothing when an argument is NULL or there are no concepts.
void attach_replaced_li_result(li_result* result, li* rules, hash_long* offsets, d_strings* texts);

// ---- rule trees

// Adds the subtree of the item that produced the record added last (kind 1
// fact, 0 concept match); 1.
int32_t add_rule_tree_li_result(li_result* result, uint32_t kind, uint32_t item, ti* items, li* rules,
                                li_match_state* state);
// Adds sub-item (or, for 100000000, a leaf of label) under parent, recursively; 1.
int32_t add_children_for_ti_items_li_result(li_result* result, uint32_t sub_item, uint32_t label,
                                            uint32_t parent, ti* items, li* rules, li_match_state* state);
// Writes to stream the subtree of the rule tree that explains fact position i of the
// result: each node with "RULE_TERM:<term>, RULE_ID:<id>". Nothing when stream or
// result is null, i is out of range or the fact has no tree node.
void print_fact_tree_li_result(FILE* stream, uint32_t i, li_result* result);
// Writes to stream the subtree of the rule tree that explains concept match position i
// of the result: each node with "RULE_TERM:<term>, RULE_ID:<id>". Nothing when stream
// or result is null, i is out of range or the match has no tree node.
void print_concept_tree_li_result(FILE* stream, uint32_t i, li_result* result);
// The rule tree node (owned by the result) that explains fact position i of the result;
// null when result is null, i is out of range or the fact has no node.
dt_tree_node* get_fact_tree_node_li_result(uint32_t i, li_result* result);
// The rule tree node (owned by the result) that explains concept match position i of
// the result; null when result is null, i is out of range or the match has no node.
dt_tree_node* get_concept_tree_node_li_result(uint32_t i, li_result* result);
// The result's whole rule tree (owned by the result; its root stands for the text),
// which records the rules and terms behind each fact and concept match; null for a
// null result.
dt_tree* get_rule_tree_li_result(li_result* result);
// Copies the node path of source record r into destination record d through
// the match state's path table; 1.
int32_t append_fact_node_path_li_result(li_result* destination, uint32_t d, li_result* source, uint32_t r,
                                        li_match_state* state);
int32_t append_concept_node_path_li_result(li_result* destination, uint32_t d, li_result* source, uint32_t r,
                                           li_match_state* state);

// ---- merging

// Appends every record of source: keep_positions 0 shifts a chunk's positions
// into whole-text positions, 1 copies them unchanged. Tagger results and the
// running totals follow. 1.
int32_t append_children_li_result(li_result* destination, const char* text, ti* items, li_result* source,
                                  li_context* context, li* rules, li_match_state* state, int32_t keep_positions);
// Merges one rule set's result under the context's merge mode: 0 append all,
// 1 only new records, 2 new records and replaced duplicates; else nothing. 1.
int32_t merge_rule_set_li_result(li_result* destination, const char* text, ti* items, li_result* source,
                                 li_context* context, li* rules, li_match_state* state);
int32_t append_fact_li_result(li_result* destination, li_result* source, uint32_t p, li_match_state* state);
int32_t append_concept_li_result(li_result* destination, li_result* source, uint32_t p, li_match_state* state);
// The first destination fact position with the same bytes and argument spans; 100000000 when none.
uint32_t find_same_fact_li_result(li_result* destination, li_result* source, uint32_t p, li_match_state* state);
void replace_concept_li_result(li_result* destination, uint32_t q, li_result* source, uint32_t p,
                               li_match_state* state);
