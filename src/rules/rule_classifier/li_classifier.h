// li_classifier: the compiled CLASSIFIER: and REGEX: entries of a rule set,
// the match record of one run (li_classifier_matches), the collector they are
// built from (li_classifier_builder) and the build's work record.
//
// Three kinds of matcher, each case-sensitive and case-folded:
//   plain dictionaries: keys "/tok/.../" of unannotated terms; value = a key
//     number whose concept set lists the local concepts sharing that key;
//   annotated dictionaries: the same for annotated terms; a key names an entry
//     set (entry indexes);
//   regex automata: one deterministic union per case; final state value =
//     entry set id + 1.
// Local concept ids index concept_names; entry indexes number the annotated
// and REGEX: entries in order of addition.
//
// Ownership: owner key at 0, count at 4. free_li_classifier does nothing for
// another owner, lowers a count above 1, and otherwise releases every part.
// A classifier is read-only once built or read: any number of threads may
// match with it, each with its own matches record and scratch pool.
//
// Stored body: u32 9283749, u32 version 1-9 (chosen by the compatibility
// date), then that version's blocks; optional parts as a presence tag and
// their own form, or 100000000.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct tokenizer_o;
struct sentence_tkzo;
struct htagger;
struct uhtagger;
struct static_d_strings;
struct static_int_lists;
struct hash_long;
struct hash_string;
struct hash_lset;
struct hash_lpair;
struct case_semantic;
struct case_mapping;
struct fpat;
struct fsobject;
struct d_string;
struct d_strings;
struct int_array;
struct array_2d;
struct alph_o;
struct scratch_pool;

constexpr uint32_t LI_CLASSIFIER_TAG = 9283749;
constexpr uint32_t LI_CLASSIFIER_NEWEST_VERSION = 9;

struct li_classifier {
  uint32_t owner;
  uint32_t ref_count;
  tokenizer_o* tokenizer;               // segmented the term texts
  sentence_tkzo* sentence_tokenizer;
  struct htagger* htagger;                     // kept with the universal tagger when rules use tags
  struct uhtagger* uhtagger;                   // segmented the term texts
  sentence_tkzo* paragraph_tokenizer;   // kept when rules use paragraphs
  uint32_t concept_count;
  static_d_strings* concept_names;      // local concept names
  hash_long* priorities;                // rule-set concept id -> priority
  uint32_t concept_set_count;
  uint32_t* concept_set_sizes;
  static_int_lists* concept_set_members;  // local concept ids per set
  uint32_t* plain_key_sets;             // plain key -> concept set id; null: values are set ids
  uint32_t plain_key_count;
  uint32_t entry_set_count;
  uint32_t* entry_set_sizes;
  static_int_lists* entry_set_members;  // entry indexes per set
  uint32_t entry_count;
  uint32_t* entry_concepts;             // entry -> local concept id
  uint32_t* entry_group_counts;
  uint32_t* entry_group_starts;         // entry -> index of its first group word
  // Groups, entry after entry: concept, token text offset, alternative count A,
  // A token counts; 100000000 after an entry's last group.
  uint32_t group_word_count;
  uint32_t* group_words;
  uint32_t token_text_size;
  char* token_texts;                    // NUL-terminated tokens of every alternative
  uint32_t* annotated_key_sets;         // annotated key -> entry set id
  uint32_t annotated_key_count;
  uint32_t group_kind_size;
  uint8_t* group_kinds;                 // per group: '0' export, '1' coref (0 counts as export)
  uint32_t* entry_kind_starts;          // entry -> first kind byte; 100000000 for REGEX: entries
  struct case_semantic* case_semantic;
  struct case_mapping* case_mapping;
  fpat* plain_dictionary;
  fpat* annotated_dictionary;
  fpat* folded_plain_dictionary;
  uint32_t* folded_plain_key_sets;
  uint32_t folded_plain_key_count;
  fpat* folded_annotated_dictionary;
  uint32_t* folded_annotated_key_sets;
  uint32_t folded_annotated_key_count;
  hash_long* folded_concepts;           // rule-set concept id -> 1
  uint32_t folded_concept_count;
  d_string* folded_suffix;              // "_I"
  fsobject* regex_automaton;
  fsobject* folded_regex_automaton;
  uint32_t regex_info_count;
  uint32_t* regex_info_starts;          // entry set id -> offset into regex_infos
  uint32_t regex_info_size;
  char* regex_infos;
};
static_assert(offsetof(li_classifier, owner) == 0);
static_assert(offsetof(li_classifier, ref_count) == 4);
static_assert(offsetof(li_classifier, tokenizer) == 8);
static_assert(offsetof(li_classifier, concept_count) == 48);
static_assert(offsetof(li_classifier, plain_dictionary) == 240);
static_assert(offsetof(li_classifier, regex_infos) == 368);
static_assert(sizeof(li_classifier) == 376);

// Matches of one run; created by the caller and reused text after text.
struct li_classifier_matches {
  uint32_t ref_count;
  int32_t owner;
  void* tokens;                  // token list slot; unused by matching, released with the record
  uint32_t entry_match_count;
  uint32_t entry_capacity;
  uint32_t* entry_sets;
  uint32_t* entry_firsts;
  uint32_t* entry_lasts;
  uint32_t* entry_starts;
  uint32_t* entry_ends;
  uint32_t* entry_values;
  uint32_t* entry_regex;         // 1 regex match, 0 dictionary match
  d_strings* entry_infos;
  uint32_t concept_match_count;
  uint32_t concept_capacity;
  uint32_t* concept_sets;
  uint32_t* concept_firsts;
  uint32_t* concept_lasts;
  uint32_t* concept_starts;
  uint32_t* concept_ends;
  uint32_t* concept_values;
  d_strings* concept_infos;
};
static_assert(offsetof(li_classifier_matches, entry_match_count) == 16);
static_assert(offsetof(li_classifier_matches, concept_match_count) == 88);
static_assert(sizeof(li_classifier_matches) == 152);

// The collector of entry lines a classifier is built from.
struct li_classifier_builder {
  uint32_t owner;
  uint32_t ref_count;
  tokenizer_o* tokenizer;
  sentence_tkzo* sentence_tokenizer;
  struct htagger* htagger;
  struct uhtagger* uhtagger;
  sentence_tkzo* paragraph_tokenizer;
  uint32_t uses_paragraphs;
  uint32_t uses_taggers;
  uint32_t keep_tokenizer;
  uint32_t keep_sentence_tokenizer;
  uint32_t keep_case_semantic;
  uint32_t keep_case_mapping;
  uint32_t concept_count;
  d_strings* concept_names;
  hash_string* concept_ids;
  uint32_t concept_set_count;
  int_array* concept_set_sizes;
  array_2d* concept_set_members;
  hash_lset* concept_set_table;
  int_array* plain_key_of_entry;
  uint32_t entry_set_count;
  int_array* entry_set_sizes;
  array_2d* entry_set_members;
  int_array* annotated_key_of_entry;
  uint32_t entry_count;
  int_array* entry_concepts;
  int_array* entry_group_counts;
  int_array* entry_group_starts;
  uint32_t group_word_count;
  int_array* group_words;
  uint32_t token_text_size;
  d_string* token_texts;
  d_string* group_kinds;
  int_array* entry_kind_starts;
  uint32_t group_kind_size;
  d_string* plain_info_bytes;
  int_array* plain_info_starts;
  uint32_t plain_info_size;
  uint32_t plain_value_count;
  int_array* plain_key_sets;
  uint32_t plain_key_count;
  d_strings* plain_entry_infos;
  uint32_t plain_entry_count;
  d_strings* plain_entry_keys;
  int_array* plain_entry_concepts;
  int_array* key_order;
  d_string* first_key_flags;
  int_array* reverse_order;
  d_string* group_first_flags;
  d_string* annotated_info_bytes;
  int_array* annotated_info_starts;
  uint32_t annotated_info_size;
  uint32_t annotated_value_count;
  int_array* annotated_key_sets;
  uint32_t annotated_key_count;
  d_strings* annotated_entry_infos;
  uint32_t annotated_entry_count;
  d_strings* annotated_entry_keys;
  int_array* annotated_entry_indexes;
  int_array* annotated_key_order;
  d_string* annotated_first_key_flags;
  int_array* annotated_reverse_order;
  d_string* annotated_group_first_flags;
  uint32_t regex_count;
  d_strings* regex_texts;
  int_array* regex_entry_indexes;
  d_strings* regex_entry_infos;
  uint32_t regex_info_count;
  d_string* regex_info_bytes;
  uint32_t regex_info_size;
  int_array* regex_info_starts;
  uint32_t folded_regex_count;
  d_strings* folded_regex_texts;
  int_array* folded_regex_entry_indexes;
  d_strings* folded_regex_entry_infos;
  struct case_semantic* case_semantic;
  struct case_mapping* case_mapping;
  hash_long* folded_concepts;
  uint32_t folded_concept_count;
  d_string* folded_suffix;
  uint32_t folded_plain_count;
  d_strings* folded_plain_keys;
  d_strings* folded_plain_infos;
  int_array* folded_plain_concepts;
  uint32_t folded_annotated_count;
  d_strings* folded_annotated_keys;
  d_strings* folded_annotated_infos;
  int_array* folded_annotated_indexes;
  uint32_t build_phase;          // 0 case-sensitive lists, 1 folded plain, 2 folded annotated
  alph_o* concept_alphabet;      // the rule set's, shared
  hash_string* priority_by_name;
  hash_long* priorities;
  uint32_t used_concept_count;
  int_array* used_concepts;
  hash_long* used_concept_positions;
  d_string* reverse_buffer;
  struct li_classifier_work* work;
};
static_assert(offsetof(li_classifier_builder, owner) == 0);
static_assert(offsetof(li_classifier_builder, ref_count) == 4);

// Work record of one build: borrowed temporaries, the union's pair table and
// the universal tagger's result and context used to segment terms.
struct li_classifier_work {
  scratch_pool* scratch;
  hash_lpair* pairs;             // (state, state) -> product state of the regex union; made on demand
  void* tagger_result;           // made on first use
  void* tagger_context;
};
static_assert(sizeof(li_classifier_work) == 32);

// ---- classifier record

// A zeroed record (owner 0, count 0, every part absent); null when no memory.
li_classifier* new_li_classifier(void);
// Release rule above; nothing for null.
void free_li_classifier(li_classifier* c, uint32_t owner);

// ---- build work record

// A new work record with its scratch pool; null when no memory.
li_classifier_work* new_li_classifier_work(void);
// Releases the scratch pool, the pair table, the tagger result and context
// and the record; nothing for null.
void free_li_classifier_work(li_classifier_work* w, uint32_t owner);
// Empties the pair table when there is one.
void clear_li_classifier_work(li_classifier_work* w);

// ---- builder

// Every list empty, the suffix "_I", keep flags tokenizer, sentence tokenizer,
// case semantics and case mapping 1, a new work record; null when no memory.
li_classifier_builder* new_li_classifier_builder(void);
// Release rule of the classifier; releases every component, list and table.
void free_li_classifier_builder(li_classifier_builder* b, uint32_t owner);
// Empties the per-classifier lists and counts; components, case tables, keep
// flags, case-insensitive and used concepts stay.
void clear_li_classifier_builder(li_classifier_builder* b);

// Setters take a new reference on what they store and give up the one held
// before.
void set_tokenizer_li_classifier_builder(li_classifier_builder* b, tokenizer_o* t);
void set_sentence_tokenizer_li_classifier_builder(li_classifier_builder* b, sentence_tkzo* t);
void set_htagger_li_classifier_builder(li_classifier_builder* b, struct htagger* t);
void set_uhtagger_li_classifier_builder(li_classifier_builder* b, struct uhtagger* t);
void set_case_semantic_li_classifier_builder(li_classifier_builder* b, struct case_semantic* cs);
void set_case_mapping_li_classifier_builder(li_classifier_builder* b, struct case_mapping* m);
// The paragraph tokenizer built from a configuration whose items are separated by ','; 1.
int32_t set_paragraph_tokenizer_li_classifier_builder(li_classifier_builder* b, const char* configuration);
// Declares the concept (by name, through concept_alphabet) case-insensitive; 1.
int32_t add_case_insensitive_concept_li_classifier_builder(li_classifier_builder* b, const char* name);
// Priority of a concept name; the getter gives 0 for a name without one.
void set_priority_li_classifier_builder(li_classifier_builder* b, const char* name, uint32_t priority);
uint32_t get_priority_li_classifier_builder(li_classifier_builder* b, const char* name);
// Appends a rule-set concept id to used_concepts unless absent or already there; 1.
int32_t add_used_concept_li_classifier_builder(li_classifier_builder* b, uint32_t concept_id);
// Clears the keep flag of every component one of the classifiers already
// holds (taggers: uses_taggers), so that only one classifier stores it.
void share_components_li_classifier_builder(li_classifier_builder* b, li_classifier* const* classifiers,
                                            uint32_t count);
// All six keep flags 0.
void clear_keep_flags_li_classifier_builder(li_classifier_builder* b);

// Local concept id of a name, or 100000000.
uint32_t find_concept_li_classifier_builder(li_classifier_builder* b, const char* name);
// The next local id for the name (also when already known); records its
// rule-set id as used; returns the new id.
uint32_t add_concept_li_classifier_builder(li_classifier_builder* b, const char* name);
// 1 when the name's rule-set id was declared case-insensitive.
uint32_t is_case_insensitive_li_classifier_builder(li_classifier_builder* b, const char* name);
// Case-folds text into out: the case mapping's UTF-8 lower-casing, else the
// case semantics' accent map, else the built-in byte table.
void fold_case_li_classifier_builder(d_string* out, const char* text, li_classifier_builder* b);
// Token texts of text into out (emptied first): the universal tagger's words
// unless its own tokenizer is a Japanese multi-dictionary or Chinese one,
// else the tokenizer's tokens; returns their number (0 without either).
uint32_t tokenize_term_li_classifier_builder(d_strings* out, const char* text, li_classifier_builder* b);

// A CLASSIFIER: entry: 1, or 0 for an empty body or an annotation not closed by ']'.
int32_t add_classifier_entry_li_classifier_builder(li_classifier_builder* b, const char* concept_name,
                                                   const char* body);
// A REGEX: entry: 1 (only the concept without a body), or 0 for an annotation
// not closed by ']' or a group without its concept name.
int32_t add_regex_entry_li_classifier_builder(li_classifier_builder* b, const char* concept_name,
                                              const char* body);
// A new classifier (one reference, owner 0) from the collected entries; null when no memory.
li_classifier* build_from_builder_li_classifier(li_classifier_builder* b, li_classifier_work* w);

// ---- regex union

// Union automaton of the REGEX: entries of one case (folded: the
// case-insensitive ones); final state value = entry set id + 1. Extends the
// builder's entry sets and regex info table. Null for no entry, and after
// "Syntax error in regex %s" (code 0) for an expression that does not
// compile or that makes the union pass the state bound.
fsobject* build_fso_from_builder_li_classifier(li_classifier_builder* b, li_classifier_work* w, int32_t folded);
// Process-wide bound on the union's states (default 2,000,000); 0 restores the default.
void set_regex_union_state_bound_li_classifier(uint32_t bound);
uint32_t get_regex_union_state_bound_li_classifier(void);
// Unions from this many transitions on are minimized.
constexpr uint32_t LI_CLASSIFIER_MINIMIZE_AT = 70000;

// ---- entry lines

// Splits "CLASSIFIER:" / "REGEX:" lines: 1 with kind 1 or 2, the concept name
// (up to the next ':') and the body into the outputs; 0 (outputs untouched)
// without either prefix, without ':' after the name, or with an empty body.
int32_t parse_entry_li_classifier(uint32_t* kind, d_string* concept_name, d_string* body, const char* line);

// ---- stored form

// New classifier from the body; null after "Incorrect file type" or "Unknown
// version" (code 0) or a part's own reader's report. Nothing is kept from a failed read.
li_classifier* read_li_classifier(FILE* stream);
// Writes the body in the version the compatibility date selects.
void write_li_classifier(FILE* stream, li_classifier* c);
// The body version the current compatibility date selects.
uint32_t write_version_li_classifier(void);

// ---- matching

// Fills matches (cleared first) with the dictionary and regex matches of one
// document; returns 1. Every temporary is borrowed from scratch and given back.
int32_t match_text_li_classifier(li_classifier_matches* matches, const char* text, const char* folded_text,
                                 const char* tokens, const int_array* text_token_map, const int_array* token_map,
                                 const char* folded_tokens, const int_array* folded_token_map,
                                 const int_array* token_starts, const int_array* token_ends,
                                 const int_array* token_values, li_classifier* c, scratch_pool* scratch);

// ---- match record

// Empty record; null when no memory.
li_classifier_matches* new_li_classifier_matches(void);
void free_li_classifier_matches(li_classifier_matches* m);
// Both counts 0, both info lists emptied.
void clear_li_classifier_matches(li_classifier_matches* m);
// Append one match (a missing info is stored empty); 1, or 0 when no memory.
int32_t add_entry_match_li_classifier_matches(li_classifier_matches* m, uint32_t set, uint32_t first, uint32_t last,
                                              uint32_t start, uint32_t end, uint32_t value, uint32_t regex,
                                              const char* info);
int32_t add_concept_match_li_classifier_matches(li_classifier_matches* m, uint32_t set, uint32_t first,
                                                uint32_t last, uint32_t start, uint32_t end, uint32_t value,
                                                const char* info);

// ---- accessors (out-of-range indexes give 100000000, 0 or nothing)

uint32_t get_entry_set_li_classifier_matches(const li_classifier_matches* m, uint32_t i);
// Info of entry match i, also copied into out when given; null beyond the count.
const char* get_entry_info_li_classifier_matches(d_string* out, const li_classifier_matches* m, uint32_t i);
uint32_t get_concept_set_li_classifier_matches(const li_classifier_matches* m, uint32_t i);
const char* get_concept_info_li_classifier_matches(d_string* out, const li_classifier_matches* m, uint32_t i);
uint32_t get_concept_set_size_li_classifier(const li_classifier* c, uint32_t set);
uint32_t get_concept_set_member_li_classifier(const li_classifier* c, uint32_t set, uint32_t k);
uint32_t get_entry_set_size_li_classifier(const li_classifier* c, uint32_t set);
uint32_t get_entry_set_member_li_classifier(const li_classifier* c, uint32_t set, uint32_t k);
// Local concept of an entry; 100000000 for an entry not below the count.
uint32_t get_entry_concept_li_classifier(const li_classifier* c, uint32_t entry);
uint32_t get_group_count_li_classifier(const li_classifier* c, uint32_t entry);
// Stores group l of the entry into out (concept, text offset, alternative
// count, token count per alternative) and returns its concept; 100000000 and
// out emptied for an entry or group out of range.
uint32_t get_group_li_classifier(const li_classifier* c, uint32_t entry, uint32_t l, int_array* out);
// The entry's kind bytes (one per group); null when none are stored for it.
const uint8_t* get_group_kinds_li_classifier(const li_classifier* c, uint32_t entry);
// 1 when the rule-set concept id is matched case-insensitively.
uint32_t is_case_insensitive_li_classifier(const li_classifier* c, uint32_t concept_id);
// Priority of a rule-set concept id; 10 without a table or an entry.
uint32_t get_priority_li_classifier(const li_classifier* c, uint32_t concept_id);
htagger* get_htagger_li_classifier(const li_classifier* c);
