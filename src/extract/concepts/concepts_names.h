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
// Empties out and writes in it the list of the set's concepts:
// "NB_CONCEPTS=%d\n", then one "CONCEPT=%s:%d\n" line per concept in number
// order, giving its leaf name and 1 for a relation concept, else 0. out stays
// empty for a null set. out and workspace (the caller's concept workspace,
// used for scratch) must not be null.
void get_concept_list_concepts(d_string* out, concepts* set, concepts_workspace* workspace);
// Makes the concept called name (a full name) and all its descendants in
// the set's concept tree active (value non-zero) or inactive (0) in context,
// descendants first. An unknown name changes nothing and reports "No concept
// is called %s." (code 0); a set built before version 6 reports
// "activate_subtree_concepts not supported for concepts binaries earlier than
// version 6." (code 0). No argument may be null.
void activate_subtree_concepts(concepts* set, concepts_context* context, const char* name, int32_t value);
// Words of the result's word list; reports when it was never built. A null
// result is refused with "get_nb_words_concepts_result: no concepts result
// given" (code 0) and gives 0.
uint32_t get_nb_words_concepts_result(concepts_result* result);
// The text of word i; null for i not below the count, and for a null result
// after "get_nb_words_concepts_result: no concepts result given" (code 0).
const char* get_word_concepts_result(concepts_result* result, uint32_t i);
// The extraction data's tokenizer, else its HN tagger's; null for a tagger-based set.
tokenizer_o* get_tokenizer_concepts(concepts* set);
// Returns the compiled extraction data the concept set matches with, still
// owned by set (take no reference, do not free it); null for a tagger-based
// set. set must not be null.
qx_data* get_qx_data_concepts(concepts* set);
// Returns the classifier of the set's extraction data that finds its
// CLASSIFIER patterns (word lists matched as written), still owned by the
// data; null when there is none or no extraction data. set must not be null.
classifier* get_qx_classifier_concepts(concepts* set);
// Returns the classifier of the set's extraction data that finds its
// ICLASSIFIER patterns (word lists matched ignoring case), still owned by the
// data; null when there is none or no extraction data. set must not be null.
classifier* get_qx_iclassifier_concepts(concepts* set);
// Returns the pattern dictionary of the set's extraction data that serves its
// CLASSIFIER patterns in place of a classifier, still owned by the data; null
// when there is none or no extraction data. set must not be null.
fpat* get_qx_classifier_fpat_concepts(concepts* set);
// Returns the pattern dictionary of the set's extraction data that serves its
// ICLASSIFIER (case-ignoring) patterns, still owned by the data; null when
// there is none or no extraction data. set must not be null.
fpat* get_qx_iclassifier_fpat_concepts(concepts* set);
// Returns the categorizer of the set's extraction data (the one whose
// categories become concepts), still owned by the data; null when there is
// none or no extraction data. set must not be null.
mcatobj* get_qx_categorizer_concepts(concepts* set);
// 1 when the extraction data or the tagger took the tokenizer; else 0.
int32_t set_tokenizer_concepts(concepts* set, tokenizer_o* tokenizer);
// Gives the extraction data the H tagger; 1, 0 without extraction data.
int32_t set_htagger_concepts(concepts* set, htagger* tagger);
// Adds the known words of the file at path, one "text[:type[:tag]]" a line
// (empty lines skipped), to the word list of the automaton tokenizer (kind
// 23987483) of the set's tagger. Returns 1 when every word was added; 0
// without a report when the set has no tagger or its tokenizer is of another
// kind; 0, with the word list unchanged, after "<path>: cannot open file"
// (code 0) or "<path>: no memory to add the listed words" (code 2). set must
// not be null.
int32_t add_tokens_file_concepts(concepts* set, const char* path);
