// li: the compiled ruxo rule set: concept alphabet, term classifiers, one
// trigger set per concept level, the tables built from the configuration and
// rule-type keys, optional linguistic resources and stored rule-script
// programs. A loaded rule set is read-only while it matches and may serve many
// matching calls at once; reference counts are plain integers, taken and
// dropped by one thread at a time.
//
// The context, the match state and the matching entry have headers of their
// own; the entry is declared here too for the callers that hold only a rule set.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "rules/rule_sets/li_result.h"

struct alph_o;
struct clmatcher;
struct concepts;
struct d_string;
struct hash_long;
struct hntagger;
struct htagger;
struct int_array;
struct li_classifier;
struct li_context;
struct li_match_state;
struct li_result;
struct li_trigset;
struct light_concepts;
struct pli_program;
struct sentence_tkzo;
struct static_d_strings;
struct static_hash_long;
struct static_hash_string;
struct tokenizer_o;
struct uhtagger;

constexpr uint32_t LI_FILE_TYPE = 2093840;

// Every object is owned by the rule set, which holds one reference on each
// shared one. An absent object is null; a counted list may be empty.
struct li {
  uint32_t owner;
  uint32_t ref_count;
  alph_o* alphabet;                  // concept names and dense concept ids
  light_concepts* legacy_concepts;   // layouts 1 and 2 only
  li_classifier* main_classifier;
  li_classifier* second_classifier;
  uint32_t nb_classifiers;           // own classifier first, then those of the collections
  li_classifier** classifiers;
  uint32_t nb_extractors;
  concepts** extractors;
  uint32_t nb_levels;                // one trigger set per concept level, entries may be null
  li_trigset** levels;
  li_trigset* removal;               // REMOVE_ITEM rules
  li_trigset* extra;
  uint32_t nb_exceptions;            // UNLESS rules, one per level
  li_trigset** exceptions;
  tokenizer_o* tokenizer;
  hntagger* tagger;
  concepts* extractor;
  uint32_t nb_programs;
  static_d_strings* program_names;
  static_hash_string* program_index;
  pli_program** programs;
  hash_long* enabled;                // concept id -> 1 for ENABLE: concepts
  uint32_t nb_enabled;
  uint32_t nb_exports;               // EXPORT_TOKEN_TYPE: pairs
  int_array* export_concepts;
  int_array* export_types;
  uint32_t tokenization_mode;
  sentence_tkzo* sentence_tokenizer;  // run time only, never stored
  static_hash_long* stemming;         // hidden auxiliary concepts
  uint32_t nb_field_names;
  uint32_t* field_name_offsets;
  char* field_name_bytes;
  uint32_t field_name_byte_count;
  uint32_t default_fields;            // interned entry, 100000000 when not configured
  uint32_t ignore_fields;
  li_classifier** field_classifiers;  // entry i serves field id field_ids[i]
  uint32_t* field_ids;
  uint32_t nb_field_classifiers;
  uint32_t nb_predicates;
  uint32_t* predicate_offsets;
  char* predicate_bytes;
  uint32_t predicate_byte_count;
  uint32_t nb_classifier_concepts;
  uint32_t* classifier_concepts;
  uint32_t nb_fullpaths;
  uint32_t nb_fullpath_items;
  uint32_t* fullpath_items;           // runs of concept ids ended by 100000000
  uint32_t* fullpath_starts;
  static_hash_long* fullpath_index;   // concept id -> entry
  static_hash_long* concept_map;
  uint32_t nb_debug_names;
  static_d_strings* debug_names;
  clmatcher* class_matcher;
};
static_assert(offsetof(li, owner) == 0);
static_assert(offsetof(li, ref_count) == 4);
static_assert(offsetof(li, alphabet) == 8);
static_assert(offsetof(li, legacy_concepts) == 16);
static_assert(offsetof(li, main_classifier) == 24);
static_assert(offsetof(li, second_classifier) == 32);
static_assert(offsetof(li, nb_classifiers) == 40);
static_assert(offsetof(li, classifiers) == 48);
static_assert(offsetof(li, nb_extractors) == 56);
static_assert(offsetof(li, extractors) == 64);
static_assert(offsetof(li, nb_levels) == 72);
static_assert(offsetof(li, levels) == 80);
static_assert(offsetof(li, removal) == 88);
static_assert(offsetof(li, extra) == 96);
static_assert(offsetof(li, nb_exceptions) == 104);
static_assert(offsetof(li, exceptions) == 112);
static_assert(offsetof(li, tokenizer) == 120);
static_assert(offsetof(li, tagger) == 128);
static_assert(offsetof(li, extractor) == 136);
static_assert(offsetof(li, nb_programs) == 144);
static_assert(offsetof(li, program_names) == 152);
static_assert(offsetof(li, program_index) == 160);
static_assert(offsetof(li, programs) == 168);
static_assert(offsetof(li, enabled) == 176);
static_assert(offsetof(li, nb_enabled) == 184);
static_assert(offsetof(li, nb_exports) == 188);
static_assert(offsetof(li, export_concepts) == 192);
static_assert(offsetof(li, export_types) == 200);
static_assert(offsetof(li, tokenization_mode) == 208);
static_assert(offsetof(li, sentence_tokenizer) == 216);
static_assert(offsetof(li, stemming) == 224);
static_assert(offsetof(li, nb_field_names) == 232);
static_assert(offsetof(li, field_name_offsets) == 240);
static_assert(offsetof(li, field_name_bytes) == 248);
static_assert(offsetof(li, field_name_byte_count) == 256);
static_assert(offsetof(li, default_fields) == 260);
static_assert(offsetof(li, ignore_fields) == 264);
static_assert(offsetof(li, field_classifiers) == 272);
static_assert(offsetof(li, field_ids) == 280);
static_assert(offsetof(li, nb_field_classifiers) == 288);
static_assert(offsetof(li, nb_predicates) == 292);
static_assert(offsetof(li, predicate_offsets) == 296);
static_assert(offsetof(li, predicate_bytes) == 304);
static_assert(offsetof(li, predicate_byte_count) == 312);
static_assert(offsetof(li, nb_classifier_concepts) == 316);
static_assert(offsetof(li, classifier_concepts) == 320);
static_assert(offsetof(li, nb_fullpaths) == 328);
static_assert(offsetof(li, nb_fullpath_items) == 332);
static_assert(offsetof(li, fullpath_items) == 336);
static_assert(offsetof(li, fullpath_starts) == 344);
static_assert(offsetof(li, fullpath_index) == 352);
static_assert(offsetof(li, concept_map) == 360);
static_assert(offsetof(li, nb_debug_names) == 368);
static_assert(offsetof(li, debug_names) == 376);
static_assert(offsetof(li, class_matcher) == 384);
static_assert(sizeof(li) == 392);

// A new empty compiled rule set: no part, the default- and ignore-fields
// entries 100000000 (none), count 0, owner key 0; the loaders and the builder
// fill one. Released with free_li. Null when no memory.
li* new_li(void);
// Nothing for another owner; at a count of 2 or more lowers it; otherwise
// releases every object the rule set holds, then the record.
void free_li(li* rules, uint32_t owner);

// Stored form: u32 2093840, u32 layout (1 to 15), then the layout's body. The
// reader takes all fifteen layouts; the writer picks 3 to 15 by the
// compatibility date. An optional object follows a marker word (100000000 when
// absent) and begins with its own tag; an empty counted list is 100000000.

// A rule set from the stream (at its tag); null after "Incorrect file type" or
// "Unknown version" (code 0), or a part's reader's report. A failed read keeps nothing.
li* read_li(FILE* stream);
// Reads the file header and, for type 2093840, the rule set; null when the
// file cannot be opened or has another type, after the reader's report or
// "%s: cannot open file", "%s: empty file" or "%s: incorrect file type" with the path.
li* load_li(const char* path);
// Writes the rule set in the layout of the compatibility date. Layouts 3 to 11
// need a main classifier or exactly one listed one: otherwise nothing is
// written after "Unable to write rule set: layout %d needs one classifier".
void write_li(FILE* stream, li* rules);
// Writes the rule set rules to stream (switched to binary mode) as a whole rule-set
// file that load_li reads: u32 1, u32 2093840, then the rule set in the layout of the
// process's compatibility date. Layouts 3 to 11 need a main classifier or exactly one
// listed one: otherwise nothing is written after "Unable to write rule set: layout %d
// needs one classifier" (code 0). Nothing for a null stream or rules; a failed write
// is not reported here.
void write_file_li(FILE* stream, li* rules);
// Writes the file; 1 when written and closed, 0 otherwise (no file is created
// for a rule set that the chosen layout cannot carry).
int32_t save_li(const char* path, li* rules);
// The layout the writer uses for a compatibility date (0 = newest).
uint32_t layout_for_date_li(int32_t date);
// Gives the class-list matcher the rule set's tokenizer (one more reference),
// releasing the one it had; not while the rule set is matching. Returns 1.
int32_t attach_tokenizer_clmatcher_li(li* rules);

// The tokenizer: the rule set's own, else the main classifier's, else the first
// listed classifier's that has one; null when none.
tokenizer_o* find_tokenizer_li(li* rules);
// The run-time sentence tokenizer, else the main classifier's, else the first listed one's.
sentence_tkzo* find_sentence_tokenizer_li(li* rules);
// 1 when the main, the second or any listed classifier matches concept id case-insensitively.
uint32_t is_case_insensitive_concept_li(li* rules, uint32_t id);
// The case-insensitive concept counts of the main, second and listed classifiers; 0 for none.
uint32_t count_case_insensitive_concepts_li(li* rules);
// The case-insensitive suffix text of the main classifier, else of the first listed one that has one.
const char* get_case_insensitive_suffix_li(li* rules);
// The HN tagger of rule set rules: the main classifier's when the set has a main
// classifier (null when that classifier has none), else that of the first listed
// classifier that has one. The rule set keeps ownership. Null when none is found or rules
// is null.
htagger* find_htagger_li(li* rules);
// The uhtagger the same way; null for no rule set.
uhtagger* find_uhtagger_li(li* rules);
// The paragraph (second) sentence tokenizer of rule set rules: the main classifier's when
// it has one, else that of the first listed classifier that has one. The rule set keeps
// ownership. Null when none has one or rules is null.
sentence_tkzo* find_second_sentence_tokenizer_li(li* rules);
// Interned field-name string index; null at or beyond the count.
const char* get_field_string_li(uint32_t index, li* rules);
// The mapped id when the concept id map holds id, else id.
uint32_t map_concept_id_li(uint32_t id, li* rules);
// How many classifier concepts (the concepts that categorize a text) the
// compiled rule set rules holds, the bound for
// get_classifier_concept_name_li's index; 0 for a null rule set.
uint32_t get_nb_classifier_concepts_li(li* rules);
// Copies the alphabet name of classifier concept index into out and returns its
// text; null for a missing argument or an index at or beyond the count.
const char* get_classifier_concept_name_li(d_string* out, uint32_t index, li* rules);
// How many predicates (fact templates with arguments) the compiled rule set
// rules declares, the bound for get_predicate_signature_li's index; 0 for a
// null rule set.
uint32_t get_nb_predicates_li(li* rules);
// The signature text of predicate index (copied into out when given); null at or beyond the count.
const char* get_predicate_signature_li(d_string* out, uint32_t index, li* rules);
// The concept's full path, names joined by "/", into out (emptied; left empty
// when the name, the full-path data or the entry is missing); returns out's text.
const char* get_fullpath_li(d_string* out, const char* name, li* rules);

// Matches the NUL-terminated text against rule set rules with the options of
// context (null: the defaults) and the work state state, replacing result's
// contents with the concept and fact results; returns 1. A null rules, state
// or text leaves result emptied; nothing for a null result.
int32_t match_text_li(li_result* result, const char* text, li* rules, li_context* context, li_match_state* state);
