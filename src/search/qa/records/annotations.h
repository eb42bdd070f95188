// Concept annotations of a concept search and their ranking over the qqd's
// concept tree, and the QA result record of a request that holds them.
//
// Ranking: the N most frequent annotated word sequences are kept (N =
// maximum entities; equal counts keep the lower sequence id first); each
// concept counts at most once per kept sequence; the M concepts with most
// own occurrences are selected (M = maximum concepts, same tie rule); the
// result tree keeps, under node 0's path, every tree node whose concept is
// selected or has more than one child with occurrences, each under its
// nearest kept ancestor.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/array/array_2d.h"
#include "base/bitset/d_strings_2d.h"

struct d_string;
struct d_strings;
struct hash_long;
struct hash_lset;
struct hash_string;
struct id_table;
struct int_array;
struct path_table;
struct qqd;
struct question_record;

// Bytes of the entries of the two occurrence tables.
constexpr uint32_t ANNOTATION_ENTRY_SIZE = 12;

struct annotation_state {
  int32_t concept_count;
  uint32_t pad4;
  hash_long* concept_table;         // concept term id -> concept index
  d_strings* concept_names;         // by concept index
  hash_string* name_table;          // name without its final "_" -> concept index
  int_array* concept_hits;
  uint32_t sequence_count;
  uint32_t pad44;
  hash_lset* sequence_table;        // word-id sequence -> sequence id
  int_array* sequence_occurrences;
  int_array* sequence_offsets;      // where each sequence starts in sequence_words
  int_array* sequence_words;        // the sequences, each ended by 100000001
  uint32_t words_used;
  uint32_t pad84;
  id_table* by_sequence;            // (context offset, document, concept index)
  id_table* by_concept;             // (context offset, document, sequence id), built by the ranking
  int_array* top_sequences;
  int32_t top_count;
  uint32_t pad116;
  int_array* own_occurrences;       // by concept, built by the ranking
  int_array* children_with_occurrences;
  path_table* result_tree;
  int_array* selected_concepts;     // flags
  int_array* selected_sequences;    // flags
  int_array* log_documents;
  int_array* log_offsets;
  int_array* log_sequences;
  int32_t log_count;
  int32_t last_document;            // 100000000 after reset
  int32_t last_offset;
  uint32_t pad196;
  path_table* concept_tree;         // the qqd tree of the last ranking (not owned)
};
static_assert(sizeof(annotation_state) == 208);
static_assert(offsetof(annotation_state, sequence_table) == 48);
static_assert(offsetof(annotation_state, by_sequence) == 88);
static_assert(offsetof(annotation_state, result_tree) == 136);
static_assert(offsetof(annotation_state, concept_tree) == 200);

struct qa_result {
  uint32_t refcount;
  int32_t owner;
  int32_t answer_count;
  int32_t concept_number;
  int32_t highest;
  uint32_t pad20;
  int_array* answer_concepts;       // 20
  int_array* answer_counts;         // 20
  int_array* answer_thirds;         // 20, value 0
  d_strings* answer_texts;
  int_array* documents_shown;
  int_array* documents_found;
  int_array_2d* document_values;    // (answer, document) -> first value
  int_array_2d* document_scores;    // (answer, document) -> score
  d_strings_2d* matcher_texts;
  d_strings_2d* urls;
  d_strings_2d* stored_texts;
  d_string* text;                   // 1000
  annotation_state* annotations;
};
static_assert(sizeof(qa_result) == 128);
static_assert(offsetof(qa_result, answer_concepts) == 24);
static_assert(offsetof(qa_result, annotations) == 120);

annotation_state* new_annotation_state(void);
void reset_annotation_state(annotation_state* s);
void free_annotation_state(annotation_state* s);
// Records that concept (term id, name) annotates the word-id sequence
// (ended by 100000001) at (document, context offset).
void add_annotation(annotation_state* s, uint32_t concept_id, const char* name, const int32_t* sequence,
                    int32_t document, int32_t context_offset);
// Ranks the annotations over d's concept tree (no tree: no result tree).
void rank_annotations(annotation_state* s, qqd* d, question_record* q);

qa_result* new_qa_result(void);
// Answer counts and highest score 0, text emptied, annotations reset.
void reset_qa_result(qa_result* r);
void free_qa_result(qa_result* r, int32_t owner);
