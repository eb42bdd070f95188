// The concepts configuration file: the linguistic resources a concept set is
// built with and every concept by kind and definition file, read into one
// record. Also the level of a grammar or matcher concept, computed from the
// concepts its definition refers to ("!name"), which must be defined first.
//
// A line beginning with "#" is a comment; every other line is tested against
// the keywords as prefixes, in a fixed order, the first match deciding; a line
// matching none is ignored. A value runs to the end of the line.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_string_array;
struct d_strings;
struct hash_string;
struct int_array;

// Concept kinds, shared with the pattern kinds of the extraction data.
enum : uint32_t {
  CONCEPT_KIND_NONE = 0,
  CONCEPT_KIND_MATCHER = 1,
  CONCEPT_KIND_GRAMMAR = 2,
  CONCEPT_KIND_CLASSIFIER = 3,
  CONCEPT_KIND_NORMALIZER = 4,
  CONCEPT_KIND_REGEX = 5,
  CONCEPT_KIND_ICLASSIFIER = 6,
  CONCEPT_KIND_IREGEX = 7,
};

struct concepts_config {
  // paths (empty when not given)
  d_string* tagger;
  d_string* lexsyntax;
  d_string* case_semantic;
  d_string* case_mapping;
  d_string* character_map;
  d_string* utf8_tokenizer;
  d_string* tokenizer;
  d_string* sentence_tokenizer;         // "SENT_TOK=" or "STKZO="
  d_string* precompiled_data;
  d_string* precompiled_concepts;       // the list, kept whole
  d_string* concept_categorizer;        // taxonomy document, "RESTRICTED_CONCEPTS="
  d_string* relation_categorizer;       // taxonomy document, "MCAT_RELATIONS="
  d_string* paragraph_fpat;
  d_string* synonym_list;
  // given-flags (0 or 1)
  uint32_t has_case_semantic;
  uint32_t has_case_mapping;
  uint32_t has_character_map;
  uint32_t has_utf8_tokenizer;
  uint32_t has_tokenizer;
  uint32_t has_stkzo;                   // "STKZO=": the categorizers get the sentence tokenizer
  uint32_t has_precompiled_concepts;
  uint32_t has_concept_categorizer;
  uint32_t has_relation_categorizer;
  uint32_t stemming;
  uint32_t has_paragraph_fpat;
  uint32_t individual_anchors;
  uint32_t has_synonym_list;
  int32_t full_fpat;                    // 0 when absent
  // dictionaries, in line order
  uint32_t nb_semantic_dictionaries;
  uint32_t nb_user_dictionaries;
  d_string_array* semantic_dictionaries;
  d_string_array* user_dictionaries;
  // concepts 0 to nb_concepts - 1
  uint32_t nb_concepts;
  uint32_t nb_empty_concepts;
  d_string_array* names;                // full names
  int_array* kinds;
  d_string_array* definitions;
  d_string_array* roots;                // grammar concepts only
  d_string_array* empty_concepts;       // full names
  // relations: leaf name -> offset in relation_texts; each text ended by NUL
  hash_string* relation_table;          // counted: the concept set takes a reference
  d_string* relation_texts;
  // levels: leaf name -> level
  hash_string* levels;                  // counted: the concept set takes a reference
  uint32_t max_level;
  uint32_t pad;
};
static_assert(offsetof(concepts_config, has_case_semantic) == 112);
static_assert(offsetof(concepts_config, full_fpat) == 164);
static_assert(offsetof(concepts_config, semantic_dictionaries) == 176);
static_assert(offsetof(concepts_config, names) == 200);
static_assert(offsetof(concepts_config, relation_table) == 240);
static_assert(offsetof(concepts_config, max_level) == 264);
static_assert(sizeof(concepts_config) == 272);

// The configuration at path, or null: after "%s: cannot open configuration
// file\n", when a grammar or matcher of a concept cannot be read or names an
// undefined concept (their messages), or when no memory.
concepts_config* parse_config_concepts(const char* path);
// Frees the configuration; the relation and level tables lose one count.
void free_config_concepts(concepts_config* config);

// The level of the grammar at path (1 + the highest level of the concepts
// it refers to, 0 with none); the root symbol of its "#ROOT" line goes to
// root. 100000000 after "%s: cannot open file\n" or "%s: undefined concept
// \"%s\"\n".
uint32_t get_level_of_this_concept(d_string* root, const char* path, hash_string* levels);
// The same for the matcher automaton at path, from its "!name" symbols.
// 100000000 after "%s: cannot load FSO file\n" or an undefined concept.
uint32_t get_level_of_this_fso_concept(const char* path, hash_string* levels);
