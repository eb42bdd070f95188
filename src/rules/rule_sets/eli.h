// eli: a stored rule collection, the compiler's working tables taken after a
// set of rule definitions was read and before the rules were compiled. Later
// builds start from one collection and merge further ones into it.
//
// Stored form: u32 6965923, u32 version (1 or 2), then the parts in record
// order (templates in version 2 only), each count 100000000 when the part is
// absent, and the concept alphabet last through the stream's cookies.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct alph_o;
struct d_string;
struct int_array;
struct pli_program;
struct ptr_array;
struct static_d_strings;
struct static_hash_long;
struct static_hash_string;
struct tokenizer_o;

constexpr uint32_t ELI_FILE_TYPE = 6965923;

struct eli {
  uint32_t owner;
  uint32_t ref_count;
  alph_o* alphabet;
  uint32_t tokenization_mode;
  uint32_t nb_classifiers;
  ptr_array* classifiers;             // li_classifier
  tokenizer_o* tokenizer;
  ptr_array* extractors;              // concepts
  uint32_t nb_extractors;
  uint32_t nb_field_classifiers;
  ptr_array* field_classifiers;       // li_classifier, entry i for field id i of field_ids
  int_array* field_ids;
  uint32_t nb_programs;
  uint32_t nb_rules;
  static_d_strings* program_names;
  static_hash_string* program_index;
  pli_program** programs;
  int_array* rule_starts;             // into rule_items; each rule ends with 100000001
  int_array* rule_items;
  int_array* rule_index;
  int_array* rule_concepts;
  int_array* rule_levels;
  d_string* rule_kinds;               // per rule: 1 REMOVE_ITEM, 2 with UNLESS, 0 other
  uint32_t nb_removal_rules;
  uint32_t nb_exception_rules;
  uint32_t nb_rule_items;
  uint32_t nb_dependencies;
  int_array* dependencies;            // pairs (depending, depended on)
  uint32_t nb_concepts;
  uint32_t nb_enabled;
  int_array* concept_ids;
  static_hash_string* concept_index;  // concept name -> builder concept index
  static_hash_long* enabled;
  int_array* export_concepts;
  int_array* export_types;
  static_hash_long* stemming;
  uint32_t nb_exports;
  uint32_t nb_field_names;
  d_string* field_name_bytes;
  int_array* field_name_offsets;
  uint32_t field_name_byte_count;
  uint32_t default_fields;            // 100000000 when not configured
  uint32_t ignore_fields;
  uint32_t nb_classifier_concepts;
  int_array* classifier_concepts;
  uint32_t nb_predicates;
  uint32_t predicate_byte_count;
  d_string* predicate_bytes;
  int_array* predicate_offsets;
  uint32_t nb_fullpath_items;
  uint32_t nb_fullpaths;
  int_array* fullpath_items;
  int_array* fullpath_starts;
  static_hash_long* fullpath_index;
  uint32_t nb_templates;
  uint32_t template_byte_count;
  static_hash_string* template_index;  // template name -> template index
  uint32_t* template_offsets;
  uint32_t* template_counts;
  char* template_bytes;
  uint32_t debug_mode;                 // 1 or 2
  uint32_t nb_debug_names;
  static_d_strings* debug_names;
};
static_assert(offsetof(eli, owner) == 0);
static_assert(offsetof(eli, ref_count) == 4);
static_assert(offsetof(eli, alphabet) == 8);
static_assert(offsetof(eli, tokenization_mode) == 16);
static_assert(offsetof(eli, classifiers) == 24);
static_assert(offsetof(eli, tokenizer) == 32);
static_assert(offsetof(eli, programs) == 96);
static_assert(offsetof(eli, rule_starts) == 104);
static_assert(offsetof(eli, rule_kinds) == 144);
static_assert(offsetof(eli, concept_ids) == 184);
static_assert(offsetof(eli, stemming) == 224);
static_assert(offsetof(eli, field_name_bytes) == 240);
static_assert(offsetof(eli, classifier_concepts) == 272);
static_assert(offsetof(eli, predicate_bytes) == 288);
static_assert(offsetof(eli, fullpath_items) == 312);
static_assert(offsetof(eli, template_index) == 344);
static_assert(offsetof(eli, template_bytes) == 368);
static_assert(offsetof(eli, debug_names) == 384);
static_assert(sizeof(eli) == 392);

// A new empty rule collection: no part, the default- and ignore-fields
// entries 100000000 (none), count 0, owner key 0; the rule reader fills one.
// Released with free_eli. Null when no memory.
eli* new_eli(void);
// Nothing for another owner; at a count of 2 or more lowers it; otherwise
// releases every part, then the record.
void free_eli(eli* collection, uint32_t owner);
// A collection from the stream (at its tag); null after "Incorrect file type"
// or "Unknown version" (code 0) or a part's reader's report. Classifiers, the
// tokenizer, extractors, field classifiers and programs read each take one
// more reference. A failed read keeps nothing.
eli* read_eli(FILE* stream);
// The file header, and for type 6965923 the collection; null otherwise, after
// the reader's report or "%s: cannot open file", "%s: empty file" or "%s:
// incorrect file type" with the path.
eli* load_eli(const char* path);
// Writes version 2 (date 0 or from 20120327) or 1 (from 20120207); for an
// earlier date writes nothing after "Unable to write eli: target date %u
// precedes the eli format", and for a collection without a concept alphabet
// (which the reader always reads) nothing after "Unable to write eli: the
// collection has no concept alphabet" (code 0). Returns 1 when written.
int32_t write_eli(FILE* stream, eli* collection);
// Writes rule collection collection to stream (switched to binary mode) as a complete
// file: the words 1 and 6965923, then the collection in the layout of the compatibility
// date. Returns 1 when written; 0 for a null argument, or after write_eli's report
// (nothing written) for an earlier date or a collection without a concept alphabet.
int32_t write_file_eli(FILE* stream, eli* collection);
// Saves rule collection e to the file at path (created or replaced) in its
// stored form; 1 when written and closed, else 0. A compatibility date before
// the format or a collection without a concept alphabet is refused with
// write_eli's report and creates no file; null path or e gives 0.
int32_t save_eli(const char* path, eli* collection);

// The number of classifier concepts in the rule-set collection (indexes 0 to this
// count - 1 of get_classifier_concept_name_eli); 0 for a null collection.
uint32_t get_nb_classifier_concepts_eli(eli* collection);
// The number of predicates in the rule-set collection (indexes 0 to this count - 1 of
// get_predicate_signature_eli); 0 for a null collection.
uint32_t get_nb_predicates_eli(eli* collection);
// The alphabet name of classifier concept index into out; null for a missing
// argument or an index at or beyond the count.
const char* get_classifier_concept_name_eli(d_string* out, uint32_t index, eli* collection);
// The signature text of predicate index (from 0) of the rule collection: copied into out
// and returned as out's buffer when out is given, else a pointer owned by the collection.
// Null when index is at or beyond the predicate count, or the collection is null.
const char* get_predicate_signature_eli(d_string* out, uint32_t index, eli* collection);
