// li_builder: everything one compilation of rules collects before assembly
// (concepts and kinds, rule definitions, trigger sequences, document fields,
// templates and activations, stemming entries, rule-script programs, the
// tables of the configuration keys) and li_builder_engine, its work record.
//
// Symbols: one alphabet (a dictionary alphabet) shared with the classifier
// builder; ids 1 to 67 are the names of the rule-node codes, so that every id
// above 67 in a trigger sequence is a word, concept or parameter name. The
// empty text keeps id 0; the first name added by a build has id 68.
//
// Ownership: count at 0, owner key at 4. free_li_builder does nothing for
// another owner key, lowers a count of 2 or more and otherwise releases
// every member. One build owns its builder and engine; several builds may run
// on several threads.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct alph_o;
struct concepts;
struct clmatcher;
struct d_string;
struct d_strings;
struct eli;
struct hash_long;
struct hash_string;
struct int_array;
struct array_2d;
struct ptr_array;
struct scratch_pool;
struct tokenizer_o;
struct li_classifier_builder;
struct li_builder_dependancies;
struct li_rule_tree;
struct li_rule_parse_context;
struct language_pkg;
struct language_pkg_context;
struct language_pkg_workspace;

// Message callback of a build: configuration, self-test and dependency texts.
typedef void (*li_builder_callback)(const char* text);

// Concept kinds.
enum : uint32_t {
  LI_CONCEPT_KIND_CONCEPT = 1,      // CONCEPT:, CONCEPT_RULE, REMOVE_ITEM
  LI_CONCEPT_KIND_C_CONCEPT = 2,
  LI_CONCEPT_KIND_PREDICATE = 3,    // SEQUENCE:, PREDICATE_RULE: and their _UNIQ forms
  LI_CONCEPT_KIND_NO_BREAK = 4,     // generated no_break_<n>
  LI_CONCEPT_KIND_GENERATED = 5,    // NOT expansion, template instance
};

// Trigger kinds of a sequence.
enum : uint32_t { LI_TRIGGER_NORMAL = 0, LI_TRIGGER_REMOVAL = 1, LI_TRIGGER_UNLESS = 2 };

struct li_builder {
  uint32_t ref_count;
  uint32_t owner;
  // configuration
  concepts* concept_set;
  // concepts
  uint32_t concept_count;
  int_array* concept_symbols;      // concept index -> symbol id
  hash_string* concept_map;        // name -> concept index
  int_array* concept_kinds;
  int_array* concept_levels;
  int_array* export_flags;
  // predicate definitions
  uint32_t predicate_count;
  d_strings* predicate_names;
  d_strings* predicate_bodies;
  int_array* predicate_arg_counts;
  array_2d* predicate_arg_names;   // d_strings_2d: row per definition
  d_string* predicate_flags;
  d_string* unique_flags;
  int_array* predicate_priorities;
  int_array* predicate_rule_ids;
  // rule-script programs
  uint32_t plio_count;
  d_strings* plio_names;
  d_strings* plio_programs;
  hash_string* plio_map;
  // concept definitions
  uint32_t definition_count;
  d_strings* definition_names;
  d_strings* definition_bodies;     // plain bodies (CONCEPT, C_CONCEPT)
  d_string* c_concept_flags;
  d_string* operator_kinds;         // 0 plain, 1 CONCEPT_RULE, 3 REMOVE_ITEM
  d_strings* operator_bodies;
  int_array* definition_priorities;
  d_string* reference_flags;
  int_array* definition_rule_ids;
  // no-break definitions
  uint32_t no_break_count;
  d_strings* no_break_names;
  d_strings* no_break_bodies;
  // symbols
  alph_o* alphabet;
  // trigger sequences
  uint32_t sequence_count;
  int_array* label_offsets;
  int_array* labels;
  int_array* sequence_order;
  int_array* sequence_concepts;
  int_array* sequence_levels;
  d_string* sequence_kinds;
  uint32_t removal_count;
  uint32_t unless_count;
  uint32_t label_count;
  // levels
  uint32_t level_count;
  li_builder_dependancies* dependancies;
  uint32_t iteration_level;
  int32_t removal_mode;
  int32_t unless_mode;
  // ENABLE:
  hash_long* enabled;
  uint32_t enabled_count;
  // classifiers
  li_classifier_builder* classifier_builder;
  // EXPORT_TOKEN_TYPE:
  int_array* export_token_symbols;
  int_array* export_token_types;
  uint32_t export_token_count;
  int32_t has_sentence_tokenizer;
  // language package
  language_pkg* language_package;
  language_pkg_context* language_context;
  language_pkg_workspace* language_workspace;
  // stemming
  hash_long* stemming_map;         // key symbol -> symbol of the term as written
  // document fields
  uint32_t field_count;
  hash_string* field_map;
  d_string* field_names;           // packed, NUL after each
  int_array* field_offsets;
  uint32_t field_bytes;
  uint32_t default_field;
  uint32_t ignored_field;
  d_strings* field_file_names;
  ptr_array* field_files;          // FILE* per field id
  ptr_array* field_classifiers;
  int_array* field_classifier_ids;
  uint32_t field_classifier_count;
  // predicate signatures
  uint32_t signature_count;
  d_string* signatures;
  int_array* signature_offsets;
  uint32_t signature_bytes;
  hash_string* signature_map;
  // FULLPATH:
  uint32_t fullpath_next;
  uint32_t fullpath_count;
  int_array* fullpath_symbols;
  int_array* fullpath_offsets;
  hash_long* fullpath_map;
  // NOT expansion
  d_strings* not_texts;
  d_strings* not_names;
  uint32_t not_count;
  // tracing
  uint32_t tracing;                // 0 none, 1 shallow, 2 deep
  d_strings* rule_texts;
  uint32_t rule_id_count;
  // eli import
  int32_t record_pairs;
  ptr_array* elis;
  uint32_t eli_count;
  int_array* dependency_pairs;
  int32_t dependency_pair_count;
  // scratch
  d_string* scratch;
  // field lists
  d_strings* default_fields;
  uint32_t default_field_count;
  d_strings* ignore_fields;
  uint32_t ignore_field_count;
  // templates
  hash_string* template_map;
  uint32_t template_count;
  int_array* template_param_offsets;
  int_array* template_param_counts;
  d_string* template_params;       // packed, NUL after each
  uint32_t template_param_bytes;
  // synonyms
  clmatcher* synonyms;
  // activations
  hash_string* activation_map;     // template name -> entry index
  d_strings* activations;          // label:values; repeated
  uint32_t activation_count;
  // instances
  hash_long* instance_map;         // instance symbol -> label symbol
  uint32_t instance_count;
  uint32_t instance_counter;
  // callback
  li_builder_callback callback;
  // no-break definitions: symbol of the concept named in the line, 0 when none
  int_array* no_break_concepts;
  // OR sub-networks numbered so far (grows during one build)
  uint32_t subnetwork_count;
};
static_assert(offsetof(li_builder, ref_count) == 0);
static_assert(offsetof(li_builder, owner) == 4);
static_assert(offsetof(li_builder, concept_set) == 8);
static_assert(offsetof(li_builder, concept_count) == 16);
static_assert(offsetof(li_builder, predicate_count) == 64);
static_assert(offsetof(li_builder, alphabet) == offsetof(li_builder, no_break_bodies) + 8);
static_assert(offsetof(li_builder, subnetwork_count) == sizeof(li_builder) - 8);

// Work record of one build; not reference counted.
struct li_builder_engine {
  void* tagger_result;              // a universal tagger's result, made on demand
  li_rule_tree* main_program;       // the flattened operator rule
  li_rule_tree* or_list;            // one flattened OR list
  li_rule_tree* spare;
  li_rule_tree* alternatives;       // programs made from OR alternatives (children)
  scratch_pool* scratch;
  li_rule_parse_context* parse;
  hash_string* eli_fields;          // "%p_%d" -> build field id (string values)
  hash_long* substitutions;         // template substitution: symbol -> symbol
  uint32_t substitution_count;
  // translation work lists (each with its count)
  int_array* arg_stack;             // open arguments: indexes into arg_names / arg_starts
  uint32_t arg_depth;
  uint32_t arg_count;
  d_strings* arg_names;
  int_array* arg_starts;
  int_array* arg_record_counts;     // 3 per closed argument, 4 when exported
  uint32_t closed_count;
  int_array* arg_records;
  uint32_t record_count;
  int_array* tag_pairs;             // (tag letter id, argument name id)
  uint32_t tag_pair_count;
  int_array* params;                // deep-debug parameter list
  uint32_t param_count;
  int_array* markers;               // coreference marker records
  uint32_t marker_count;
  int_array* string_tokens;         // per string argument: count, ids
  uint32_t string_token_count;
  d_strings* tokens;                // token texts of the text being translated
  d_string* text;                   // work text
  d_string* word;
  d_string* tag;
  int32_t string_failed;            // a string argument of the rule could not be translated
};

// ---- records

// A new builder: every table empty, the default and ignored fields 100000000,
// the alphabet preloaded with the rule-node names, a classifier builder that
// shares it, an empty dependency record. Null when no memory.
li_builder* new_li_builder(void);
// Release rule above; the field definition files are closed, not removed.
void free_li_builder(li_builder* b, uint32_t owner);
// A new engine with its scratch pool and, when the rule grammars exist, its
// parse context. Null when no memory.
li_builder_engine* new_li_builder_engine(void);
void free_li_builder_engine(li_builder_engine* e, uint32_t owner);

// ---- registrations (1 unless stated; empty names or bodies register nothing)

// kind 0 CONCEPT, 1 C_CONCEPT, 2 CONCEPT_RULE, 3 REMOVE_ITEM.
int32_t add_concept_rule_li_builder(li_builder* b, const char* name, const char* body, const char* options,
                                    uint32_t kind);
int32_t add_predicate_rule_li_builder(li_builder* b, const char* name, uint32_t nargs, const d_strings* args,
                                      const char* body, uint32_t predicate, uint32_t unique);
int32_t add_no_break_rule_li_builder(li_builder* b, const char* concept_name, const char* body);
int32_t add_plio_exec_li_builder(li_builder* b, const char* name, const char* program);
int32_t set_priority_li_builder(li_builder* b, const char* name, uint32_t priority);
int32_t enable_concept_li_builder(li_builder* b, const char* name, uint32_t value);
int32_t add_export_token_type_li_builder(li_builder* b, const char* name, uint32_t type);
// 0 when the text has no ':'.
int32_t add_fullpath_li_builder(li_builder* b, const char* text);
int32_t add_concept_template_li_builder(li_builder* b, const char* text);
int32_t activate_template_li_builder(li_builder* b, const char* text, li_builder_engine* e);
// The line with the first quoted argument of every NOT replaced by a
// generated concept, or unchanged when it holds no "NOT".
int32_t expand_not_li_builder(li_builder* b, d_string* out, const char* line, li_builder_engine* e);
// 1 for a field-based classifier line: its field name and the line without it.
int32_t parse_field_classifier_line_li_builder(d_string* field, d_string* out, const char* line);
// 1 when the line went to the field's definition file, 0 after an error.
int32_t add_field_based_classfiers_li_builder(li_builder* b, const char* path, const char* field, const char* line,
                                              li_builder_engine* e);
// 1 when the field was added, 0 when it existed or the name is null (*id 100000000).
int32_t add_field_li_builder(li_builder* b, const char* name, uint32_t* id);
int32_t add_default_fields_li_builder(li_builder* b, const char* text);
int32_t add_ignore_fields_li_builder(li_builder* b, const char* text);
void join_default_fields_li_builder(d_string* out, li_builder* b);
void join_ignore_fields_li_builder(d_string* out, li_builder* b);
int32_t set_language_pkg_li_builder(li_builder* b, language_pkg* package);
int32_t set_synonym_list_li_builder(li_builder* b, clmatcher* synonyms);
int32_t add_rule_kind_names_li_builder(li_builder* b);

// ---- services

// Appends a trigger sequence: the tree's codes then 100000001; 1.
int32_t add_trigger_sequence_li_builder(li_builder* b, li_rule_tree* labels, uint32_t concept_index, uint32_t kind);
// The same from a code list.
int32_t add_trigger_codes_li_builder(li_builder* b, const int32_t* codes, uint32_t n, uint32_t concept_index,
                                     uint32_t kind);
int32_t is_concept_li_builder(li_builder* b, const char* name);
uint32_t get_concept_export_li_builder(li_builder* b, const char* name);
int32_t is_c_or_predicate_concept_li_builder(li_builder* b, uint32_t concept_index);
tokenizer_o* get_tokenizer_li_builder(li_builder* b);
uint32_t get_priority_li_builder(li_builder* b, const char* name);
int32_t mark_tag_term_li_builder(li_builder* b, const char* term);
void set_uses_para_li_builder(li_builder* b, int32_t value);
uint32_t is_case_insensitive_li_builder(li_builder* b, const char* name);
int32_t set_case_insensitive_li_builder(li_builder* b, const char* name);
void lowercase_li_builder(d_string* out, const char* text, li_builder* b);
int32_t is_plain_word_li_builder(li_builder* b, const char* term);
int32_t split_stem_term_li_builder(d_string* word, d_string* tag, const char* term, li_builder* b);
// Key text into key; 1 when the word itself became the classifier entry.
int32_t update_stemming_entry_li_builder(d_string* key, const char* word, const char* tag, uint32_t folded,
                                         li_builder* b, li_builder_engine* e);
int32_t add_predicate_signature_li_builder(li_builder* b, const char* signature);
int32_t add_fullpath_ids_li_builder(li_builder* b, const int32_t* symbols, uint32_t name_symbol);
int32_t set_alphabet_li_builder(li_builder* b, alph_o* alphabet);
uint32_t count_eli_classifiers_li_builder(li_builder* b);
uint32_t count_eli_concepts_li_builder(li_builder* b);
uint32_t count_eli_field_classifiers_li_builder(li_builder* b);
uint32_t get_mapped_eli_field_id_li_builder_engine(li_builder_engine* e, eli* collection, uint32_t field);
int32_t instantiate_template_triggers(li_builder* b, li_builder_engine* e);

// ---- small helpers shared with the translation

// Symbol id of text, added when new (100000000 without an alphabet).
uint32_t get_symbol_id_li_builder(li_builder* b, const char* text);
// Concept index of a name, or 100000000.
uint32_t concept_index_li_builder(li_builder* b, const char* name);
// Registers a concept name (first registration sets the kind); its index.
uint32_t register_concept_li_builder(li_builder* b, const char* name, uint32_t kind);
