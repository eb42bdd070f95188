// lei_d: the fact extraction engine. Every member is optional and absent as
// null; the build, the engine file and the extraction run fill and read them.
//
// Compiled rule table: rule_count rules, rule r's elements being entries
// rule_starts[r] .. rule_starts[r] + rule_lengths[r] - 1 of the four element
// arrays (element_count entries each), and a one-band automaton of the rules'
// input sequences.
//
// Release rule (free_lei_d): nothing for null or another owner key; above a
// count of 1 the count drops; otherwise every present member is released
// (each with owner key 0, the engine being its holder) and the record goes.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct alph_o;
struct concepts;
struct fact_rules;
struct fsobject;
struct hntagger;
struct light_concepts;
struct mdic;
struct person_names;
struct sentence_tkzo;
struct ssem_db;
struct tokenizer_o;

struct lei_d {
  uint32_t refcount;
  int32_t owner;
  tokenizer_o* tokenizer;             // word tokenizer of the morphology path
  sentence_tkzo* sentence_tokenizer;  // sentence mode of the run
  mdic* morphology;                   // analyses of the morphology path
  alph_o* symbols;                    // the rule table's symbols
  concepts* concept_set;              // matches become concept items
  light_concepts* light;              // matches become concept items
  hntagger* tagger;                   // tagging path
  ssem_db* relations;                 // predicates and argument concepts
  uint32_t rule_count;
  uint32_t element_count;
  uint32_t* rule_starts;              // rule_count entries
  uint32_t* rule_lengths;             // rule_count entries
  uint32_t* rule_inputs;              // element_count symbol ids
  uint32_t* rule_outputs;             // element_count symbol ids
  uint32_t* rule_operators;           // element_count operator codes
  uint32_t* rule_weights;             // element_count weights
  fsobject* rule_automaton;           // input sequences, final value rule + 1
  fact_rules* facts;                  // the fact rules
  person_names* names;                // mention chains' first names and history rules
};
static_assert(sizeof(lei_d) == 152);
static_assert(offsetof(lei_d, refcount) == 0);
static_assert(offsetof(lei_d, owner) == 4);
static_assert(offsetof(lei_d, tokenizer) == 8);
static_assert(offsetof(lei_d, sentence_tokenizer) == 16);
static_assert(offsetof(lei_d, morphology) == 24);
static_assert(offsetof(lei_d, symbols) == 32);
static_assert(offsetof(lei_d, concept_set) == 40);
static_assert(offsetof(lei_d, light) == 48);
static_assert(offsetof(lei_d, tagger) == 56);
static_assert(offsetof(lei_d, relations) == 64);
static_assert(offsetof(lei_d, rule_count) == 72);
static_assert(offsetof(lei_d, element_count) == 76);
static_assert(offsetof(lei_d, rule_starts) == 80);
static_assert(offsetof(lei_d, rule_lengths) == 88);
static_assert(offsetof(lei_d, rule_inputs) == 96);
static_assert(offsetof(lei_d, rule_outputs) == 104);
static_assert(offsetof(lei_d, rule_operators) == 112);
static_assert(offsetof(lei_d, rule_weights) == 120);
static_assert(offsetof(lei_d, rule_automaton) == 128);
static_assert(offsetof(lei_d, facts) == 136);
static_assert(offsetof(lei_d, names) == 144);

// An engine with every member absent (count and owner 0); null when no memory.
lei_d* new_lei_d(void);
// Releases one reference to the fact extraction engine held by owner: nothing for
// null or another owner key; with two or more references the count drops; otherwise every
// present member (tokenizers, dictionary, tagger, rules, concept set, relation
// database, ...) is released and the engine freed.
void free_lei_d(lei_d* engine, int32_t owner);

// Releases of the records only an engine holds; the engine file's readers make them.
void free_fact_rules(fact_rules* rules, int32_t owner);
void free_person_names(person_names* names, int32_t owner);
