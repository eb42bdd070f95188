// Reading a concept set's concepts by number, activating a concept with its
// subtree, the concept list text, the result's word list, and reaching or
// replacing the pieces of the set's extraction data and tagger.
#pragma once
#include <stdint.h>

struct classifier;
struct concepts;
struct concepts_context;
struct concepts_result;
struct concepts_workspace;
struct d_string;
struct fpat;
struct htagger;
struct mcatobj;
struct qx_data;
struct tokenizer_o;

// 1 with the leaf name in out; 0 after "Concept ID is out of bounds\n", or
// without a message for a concept that has no name; out unchanged on 0.
int32_t get_str_concepts(d_string* out, uint32_t number, concepts* set);
// 1 with the full name of concept number in out; 0 after "Concept ID is out of
// bounds\n", or without a message for a concept without a full-name offset;
// out unchanged on 0.
int32_t get_full_str_concepts(d_string* out, uint32_t number, concepts* set);
// "NB_CONCEPTS=%d\n" then "CONCEPT=leaf:0|1\n" per concept (1: relation); empty without a set.
void get_concept_list_concepts(d_string* out, concepts* set, concepts_workspace* workspace);
// Gives the concept and every descendant the value, descendants first.
void activate_subtree_concepts(concepts* set, concepts_context* context, const char* name, int32_t value);
// Words of the result's word list; reports when it was never built.
uint32_t get_nb_words_concepts_result(concepts_result* result);
// The text of word i; null for i not below the count.
const char* get_word_concepts_result(concepts_result* result, uint32_t i);
// The extraction data's tokenizer, else its HN tagger's; null for a tagger-based set.
tokenizer_o* get_tokenizer_concepts(concepts* set);
qx_data* get_qx_data_concepts(concepts* set);
classifier* get_qx_classifier_concepts(concepts* set);
classifier* get_qx_iclassifier_concepts(concepts* set);
fpat* get_qx_classifier_fpat_concepts(concepts* set);
fpat* get_qx_iclassifier_fpat_concepts(concepts* set);
mcatobj* get_qx_categorizer_concepts(concepts* set);
// 1 when the extraction data or the tagger took the tokenizer; else 0.
int32_t set_tokenizer_concepts(concepts* set, tokenizer_o* tokenizer);
// Gives the extraction data the H tagger; 1, 0 without extraction data.
int32_t set_htagger_concepts(concepts* set, htagger* tagger);
// Adds the file's entries to the tagger's automaton tokenizer; 0 for another tokenizer.
int32_t add_tokens_file_concepts(concepts* set, const char* path);
