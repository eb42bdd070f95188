// ti: the text items of one chunk. Words with their byte spans, sentence and
// paragraph numbers, and a growing set of items: labelled spans of words
// [start, end). The first items are the words themselves, their tags, token
// types and case-insensitive forms; matching adds concept, fact and argument
// items on top. Items are indexed by label, by word position (every position
// from start to end inclusive) and as edges of a graph whose nodes are word
// boundaries.
//
// Labels are ids of a chained alphabet whose base is the rule set's alphabet,
// so rule labels keep their ids and text labels are numbered from its size.
//
// One ti lives in each match state and is reset, not rebuilt, per chunk: item
// records come from the ti's region and are reused, and the growing arrays
// keep their capacity from text to text.
//
// Release: nothing for another owner key; at a count of 2 or more the count
// drops; otherwise every member goes, then the record.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct alph_o;
struct array_2d;
struct d_string;
struct d_strings;
struct hash_long;
struct hash_string;
struct htagger_results;
struct int_array;
struct li;
struct li_context;
struct li_match_state;
struct nxml_doc;
struct nxml_parser;
struct plmr;
struct ptr_array;
struct token_list;
struct tokenizer_o;
struct uhtagger_result;
typedef array_2d int_array_2d;

// Reserved rule ids of word-level items.
enum : uint32_t {
  LI_RULEID_EPSILON = 0,
  LI_RULEID_DEFAULT = 1,
  LI_ACTUAL_TERM_RULE = 2,
  LI_TAG_CAP_W_RULE = 3,
  LI_TOKEN_TYPE_RULE = 4,
  LI_CIS_TERM_RULE = 5,
  LI_CLASSIFIER_RULE = 6,
  LI_CLASSIFIER_EXPORT_RULE = 7,
  LI_REGEX_RULE = 8,
  LI_REGEX_EXPORT_RULE = 9,
  LI_MORPHOLOGY_EXPNASION_RULE = 10,
  CCS_CONCEPTS_RULE = 11,
};

// Item origins.
enum : uint32_t { TI_ORIGIN_WORD = 0, TI_ORIGIN_CONCEPT = 1, TI_ORIGIN_FACT = 2, TI_ORIGIN_ARGUMENT = 3 };

struct ti_item {
  uint32_t id;          // index in the item list
  uint32_t active;      // 1 once indexed; 0 when refused or dropped as a duplicate
  uint32_t label;
  uint32_t start;       // first word
  uint32_t end;         // one past the last word
  uint32_t sentence;
  uint32_t origin;      // TI_ORIGIN_*
  uint32_t priority;    // weight of the creating rule or classifier entry; 0 for words
  uint32_t info;        // INFO table id, 100000000 when none
  uint32_t rule;        // reserved rule id, or the creating rule's id
  uint32_t first_char;  // first character position, written by the classifier passes
};
static_assert(offsetof(ti_item, id) == 0);
static_assert(offsetof(ti_item, active) == 4);
static_assert(offsetof(ti_item, label) == 8);
static_assert(offsetof(ti_item, start) == 12);
static_assert(offsetof(ti_item, end) == 16);
static_assert(offsetof(ti_item, sentence) == 20);
static_assert(offsetof(ti_item, origin) == 24);
static_assert(offsetof(ti_item, priority) == 28);
static_assert(offsetof(ti_item, info) == 32);
static_assert(offsetof(ti_item, rule) == 36);
static_assert(offsetof(ti_item, first_char) == 40);
static_assert(sizeof(ti_item) == 44);

// Links between fact items and their argument items (concept extraction uses them on their own).
struct arg_links {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t count;
  uint32_t pad;
  int_array* facts;           // per link: fact item
  int_array* arguments;       // per link: argument item
  int_array* numbers;         // per link: argument number
  int_array* fact_counts;     // per item: links where it is the fact
  int_array_2d* fact_links;
  int_array* argument_counts; // per item: links where it is the argument
  int_array_2d* argument_links;
};
static_assert(offsetof(arg_links, ref_count) == 0);
static_assert(offsetof(arg_links, owner) == 4);
static_assert(offsetof(arg_links, count) == 8);
static_assert(offsetof(arg_links, facts) == 16);
static_assert(offsetof(arg_links, argument_links) == 64);
static_assert(sizeof(arg_links) == 72);

// (key -> list of (value, item id) pairs), filled by the label-item pairing.
struct ti_pair_store {
  uint32_t ref_count;
  uint32_t owner;
  hash_long* keys;       // key -> entry offset in entries
  int_array* pairs;      // (value, item id)
  int_array* entries;    // (pair count, first pair index)
  uint32_t entries_used;
  uint32_t pairs_used;
};
static_assert(offsetof(ti_pair_store, ref_count) == 0);
static_assert(offsetof(ti_pair_store, owner) == 4);
static_assert(offsetof(ti_pair_store, keys) == 8);
static_assert(offsetof(ti_pair_store, entries_used) == 32);
static_assert(sizeof(ti_pair_store) == 40);

struct ti {
  uint32_t owner;
  uint32_t ref_count;
  d_string* text;
  d_string* mapped_text;          // the text case-mapped by the rule set
  uint32_t word_count;
  uint32_t pad0;
  token_list* tokens;             // the tagging results' token list (one reference), else null
  d_strings* words;
  int_array* word_sentences;
  int_array* word_paragraphs;
  int_array* word_starts;
  int_array* word_ends;           // inclusive
  int_array* word_types;
  uint32_t sentence_count;
  uint32_t paragraph_count;
  int_array* sentence_starts;
  tokenizer_o* tokenizer;         // last used for words; not owned
  int_array* word_labels;
  int_array* blocked;             // per position
  int_array* ci_labels;           // per word: case-insensitive label
  htagger_results* tagging;
  uhtagger_result* utagging;
  d_strings* roots;
  alph_o* alphabet;               // chained: the rule set's alphabet, then the text's labels
  uint32_t base_size;
  uint32_t seen_count;
  int_array* seen;                // labels below the base size met in the text
  d_string* seen_flags;           // one byte per label below the base size
  plmr* item_memory;
  ptr_array* item_list;           // ti_item*, kept for reuse
  uint32_t item_count;
  uint32_t pad1;
  d_string* removed;              // one byte per item
  // item graph: nodes are word positions, an item is one edge
  uint32_t node_count;
  uint32_t edges_used;            // in six-word edges
  int_array* node_values;
  int_array* node_edge_counts;
  int_array* node_first;
  int_array* node_last;
  int_array* edges;               // from, to, previous, next, item, label
  arg_links* links;
  int_array* label_counts;
  int_array_2d* label_items;
  int_array* item_edge_counts;
  int_array_2d* item_edges;
  int_array* position_nodes;
  int_array* position_counts;
  int_array_2d* position_items;
  // sequence table of the rule actions
  hash_long* sequence_index;      // fact item -> entry
  int_array* sequence_values;
  uint32_t sequence_used;
  uint32_t sequence_count;
  int_array* sequence_first;
  int_array* sequence_counts;
  hash_string* fact_keys;
  hash_string* infos;             // ids on: an INFO id gives back its text
  d_string* ci_buffer;
  int_array* char_map;            // byte offset -> word
  uint32_t char_map_last;         // last byte offset filled
  uint32_t chunk_start;
  uint32_t chunk_end;
  uint32_t xml;                   // 1: the chunk is flattened XML
  nxml_doc* xml_doc;
  nxml_parser* xml_parser;
  int_array* position_maps[3];    // the first maps flattened offsets to document offsets
  int_array* field_tables[3];
  uint32_t field_count;
  uint32_t default_fields;
  ti_pair_store* pairs;
  uint32_t removal_mark;
  uint32_t pad2;
  int_array* paragraph_starts;    // work of the fills, kept from chunk to chunk
};
static_assert(offsetof(ti, owner) == 0);
static_assert(offsetof(ti, ref_count) == 4);
static_assert(offsetof(ti, text) == 8);
static_assert(offsetof(ti, word_count) == 24);
static_assert(offsetof(ti, words) == 40);
static_assert(offsetof(ti, sentence_count) == 88);
static_assert(offsetof(ti, alphabet) == 160);
static_assert(offsetof(ti, item_memory) == 192);
static_assert(offsetof(ti, item_count) == 208);
static_assert(offsetof(ti, node_count) == 224);
static_assert(offsetof(ti, links) == 272);
static_assert(offsetof(ti, char_map) == 400);
static_assert(offsetof(ti, xml) == 420);
static_assert(offsetof(ti, pairs) == 496);
static_assert(offsetof(ti, removal_mark) == 504);
static_assert(offsetof(ti, paragraph_starts) == 512);
static_assert(sizeof(ti) == 520);

// Where an iteration stands; held by the caller.
struct ti_cursor {
  uint32_t item;
  uint32_t label;
  uint32_t node;
  uint32_t edge;
  uint32_t arrival;
  uint32_t source;
  uint32_t source_index;   // in the source item's edge list
  uint32_t label_index;    // in the label's item list
  uint32_t position;
  uint32_t position_index; // in the position's item list
};
static_assert(sizeof(ti_cursor) == 40);

// Where an iteration starts: a source item and a node, 100000000 when unset.
struct ti_cursor_start {
  uint32_t source;
  uint32_t node;
};
static_assert(sizeof(ti_cursor_start) == 8);

// ---- lifetime

// Every member empty (owner key 0); the alphabet, tagging results and XML objects absent. Null when no memory.
ti* new_ti(void);
// Release rule above; the token list goes back through the rule set's tokenizer.
void free_ti(ti* t, li* rules, uint32_t owner);
// Before every chunk: counters cleared, item records and arrays kept.
void reset_ti(ti* t);
// Resets the XML document and parser when present, zeroes the position maps and field tables; 1.
int32_t clear_xml_ti(ti* t);
// Copies the text; 1 (0 when no memory).
int32_t set_text_ti(ti* t, const char* text);
// Lays the chained alphabet over the rule set's alphabet and empties the
// text's labels; 1, or 0 after "Incorrect alphabet type in TI" when the ti
// holds an alphabet of another kind.
int32_t sync_alph_ti(ti* t, alph_o* rules_alphabet);
// The label of text in the chained alphabet, added when new; noted in the seen list.
uint32_t add_label_ti(ti* t, const char* text);

// ---- fills (1)

int32_t fill_from_tokenizer_ti(ti* t, li* rules, li_context* context);
int32_t fill_from_tagger_ti(ti* t, li* rules, li_context* context, li_match_state* state);
int32_t fill_from_uhtagger_ti(ti* t, li* rules, li_context* context, li_match_state* state);
// Tagging results for the rule set's tagger when absent; 1.
int32_t new_tagging_results_ti(ti* t, li* rules);
// Maps every byte after the last filled one up to the text length to the word at the last filled one; 1.
int32_t finish_char_map_ti(ti* t);

// ---- items

// A cleared record with the next id (INFO 100000000); null when no memory.
ti_item* new_item_ti(ti* t);
// Its id, or 0 when its start or end position is blocked (the record stays inactive).
uint32_t add_item_ti(ti* t, ti_item* item);
// The id of an active item with the same label, start, end and priority, else as add_item_ti.
uint32_t add_item_unique_ti(ti* t, ti_item* item);
// As add_item_unique_ti for a fact item whose arguments must also match.
uint32_t add_item_unique_args_ti(ti* t, ti_item* item, uint32_t arg_count, const int32_t* args,
                                 li_match_state* state);
// Takes the item out of every index; 0.
uint32_t remove_item_ti(ti* t, uint32_t id);
// No item may start or end at position; 1.
int32_t block_position_ti(ti* t, uint32_t position);
ti_item* get_item_ti(ti* t, uint32_t id);

// ---- iteration (item id, or 100000000 when nothing more matches)

uint32_t first_item_ti(ti* t, ti_cursor* c, ti_cursor_start* s, uint32_t label);
uint32_t next_item_ti(ti* t, ti_cursor* c, ti_cursor_start* s, uint32_t label);
uint32_t first_item_at_ti(ti* t, ti_cursor* c, ti_cursor_start* s, uint32_t label, uint32_t position);
uint32_t next_item_at_ti(ti* t, ti_cursor* c, ti_cursor_start* s, uint32_t label, uint32_t position);
uint32_t first_edge_ti(ti* t, ti_cursor* c, ti_cursor_start* s);
uint32_t next_edge_ti(ti* t, ti_cursor* c, ti_cursor_start* s);
void clear_cursor_ti(ti_cursor_start* s);
// The edge count of the start's node, or the word count when it has none.
uint32_t get_out_count_ti(ti_cursor_start* s, ti* t);

// ---- positions

uint32_t get_word_start_ti(uint32_t word, ti* t);
uint32_t get_word_end_ti(uint32_t word, ti* t);
uint32_t get_char_start_ti(uint32_t word, ti* t);
uint32_t get_char_end_ti(uint32_t word, ti* t);
// The word at a field character position, 100000000 outside the chunk; 100000000
// after "[1001] field_pos_to_xml_pos is not initialized" without the tables.
uint32_t get_word_pos_from_field_char_pos_ti(uint32_t position, int_array* field_table, ti* t);
// Bytes first to last inclusive into out; 0 with out empty when last < first.
int32_t get_span_text_ti(d_string* out, uint32_t first, uint32_t last, ti* t);
// From the start of word first to the end of word end - 1; 0 with out empty when that is backwards.
int32_t get_words_text_ti(d_string* out, uint32_t first, uint32_t end, ti* t);
uint32_t get_match_label_ti(uint32_t word, uint32_t rule_label, ti* t, li* rules);

// ---- matching helpers

// By the context's selection mode: 1 longer span, 2 larger rule then longer span, else a.
uint32_t choose_item_ti(uint32_t a, uint32_t b, li_context* context, ti* t);
// Deactivates every fact item repeating a kept one with the same arguments; 0.
uint32_t dedup_facts_ti(ti* t, li_match_state* state);
// Span pairs (start of first, end of last) of every chain of items with the
// labels in order, each covering the previous one's end; the number of ints written.
uint32_t get_label_sequences_ti(int_array* out, uint32_t label_count, const int32_t* labels, ti* t,
                                li_match_state* state);
// Words joined by "/" ("/" inside a word as " s"), and their case-mapped forms;
// the maps (optional) give the word of each byte of the joined texts and of the chunk text.
void build_classifier_text_ti(ti* t, li* rules, d_string* out, d_string* mapped_out, int_array* joined_map,
                              int_array* mapped_map, int_array* text_map);
// Pairs (key, expected label, item id) for the argument groups; 1.
int32_t add_lbl_item_id_pairs_ti_rules(ti* t, uint32_t key, uint32_t group_count, const int32_t* group_starts,
                                       const int32_t* group_lengths, const int32_t* item_ids,
                                       li_match_state* state);
// Appends (value, item) under key.
void add_pair_ti(ti* t, uint32_t key, uint32_t value, uint32_t item);

// ---- argument links

uint32_t add_arg_link_ti(ti* t, uint32_t number, uint32_t fact, uint32_t argument);
// 1, or 0 for an unknown link.
int32_t get_arg_link_ti(ti* t, uint32_t link, uint32_t* fact, uint32_t* argument, uint32_t* number);
// The fact's link ids into out, then 100000001; their count.
uint32_t list_arg_links_ti(int_array* out, uint32_t fact, ti* t);
// Removes every fact item that has item as an argument; the number removed.
uint32_t remove_arg_users_ti(ti* t, uint32_t item);
arg_links* new_arg_links(void);
void free_arg_links(arg_links* links, uint32_t owner);

// Prints the item graph to standard output; 1.
int32_t dump_graph_ti(ti* t);
