// The extraction evaluator: scores concept listings against reference
// listings and renders a listing for reading.
//
// A listing is a text file of lines "document:concept:text:start-end" (the
// span in bytes, end inclusive), as the rule set's result formatter writes
// them. Fields are cut at ':' with empty fields skipped, so a field never
// holds ':'; a line with fewer than four fields is ignored.
//
// Spans read from a listing are never trusted against the document they name:
// the renderers clamp them to the bytes read and skip an entry whose start is
// past its end or past the document.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct hash_string;
struct int_array;

// Names as numbers, shared by every list of one evaluator: numbers are given
// from 0 in order of first appearance.
struct lrt_dictionary {
  hash_string* concept_ids;  // concept name -> number
  d_strings* concepts;       // number -> concept name
  uint32_t concept_count;
  uint32_t document_count;
  hash_string* document_ids; // document name -> number
  d_strings* documents;      // number -> document name
};
static_assert(sizeof(lrt_dictionary) == 40);
static_assert(offsetof(lrt_dictionary, concepts) == 8);
static_assert(offsetof(lrt_dictionary, concept_count) == 16);
static_assert(offsetof(lrt_dictionary, document_ids) == 24);

// The entries of one file, or of one class of comparison results.
struct lrt_span_list {
  lrt_dictionary* dictionary;  // the evaluator's, not owned
  uint32_t count;
  uint32_t reserved;
  int_array* documents;  // entry -> document number
  int_array* concepts;   // entry -> concept number
  int_array* starts;     // entry -> start byte
  int_array* ends;       // entry -> end byte (inclusive)
  d_strings* texts;      // entry -> matched text
  int_array* order;      // entry positions in sorted order
};
static_assert(sizeof(lrt_span_list) == 64);
static_assert(offsetof(lrt_span_list, count) == 8);
static_assert(offsetof(lrt_span_list, documents) == 16);
static_assert(offsetof(lrt_span_list, texts) == 48);
static_assert(offsetof(lrt_span_list, order) == 56);

struct lrt_evaluator {
  lrt_span_list* matched;
  lrt_span_list* source_only;
  lrt_span_list* target_only;
  lrt_dictionary* dictionary;
  uint32_t source_count;  // source entries reached by comparisons
  uint32_t target_count;  // target entries reached by comparisons
};
static_assert(sizeof(lrt_evaluator) == 40);
static_assert(offsetof(lrt_evaluator, dictionary) == 24);
static_assert(offsetof(lrt_evaluator, source_count) == 32);

// An empty evaluator; null when no memory.
lrt_evaluator* new_lrt_evaluator(void);
// Releases the lists, the dictionary and the evaluator; nothing for null.
void free_lrt_evaluator(lrt_evaluator* e);

// Compares the source file's entries of source_concept with the target file's
// entries of target_concept, adding to the three lists and the two counts.
// 1; 0 after reporting "can not open file: %s\n" (code 0) when a file cannot
// be opened, the lists and counts then unchanged; 0 without report when memory
// ran out (the lists may then hold part of the comparison).
int32_t compare_lrt_evaluator(lrt_evaluator* e, const char* source_path, const char* source_concept,
                              const char* target_path, const char* target_concept);
// The same; *failed (when given) is set to the path that could not be opened.
int32_t compare_path_lrt_evaluator(lrt_evaluator* e, const char* source_path, const char* source_concept,
                                   const char* target_path, const char* target_concept, const char** failed);
// out := "PRECISION:%.4f(%d/%d)\nRECALL:%.4f(%d/%d)\n"; a ratio over 0 is 0.0000.
void format_scores_lrt_evaluator(d_string* out, lrt_evaluator* e);
// out := one listing line per entry, in list order.
void format_lrt_span_list(d_string* out, lrt_span_list* l);
// out := the CONCEPT/CONTEXT listing of the file at path.
void format_context_lrt(d_string* out, const char* path);
// out := the XML difference report of the file at path.
void format_xml_diff_lrt(d_string* out, const char* path);

// ---- parts, for the corpus and for tests

// An empty dictionary / span list over d; null when no memory.
lrt_dictionary* new_lrt_dictionary(void);
void free_lrt_dictionary(lrt_dictionary* d);
lrt_span_list* new_lrt_span_list(lrt_dictionary* d);
void free_lrt_span_list(lrt_span_list* l);
// Appends one entry, adding names new to the dictionary; 1, or 0 when no memory.
int32_t add_lrt_span_list(lrt_span_list* l, const char* document, const char* concept_name, uint32_t start,
                          uint32_t end, const char* text);
// Reads the listing at path into l (empty lines, "#" lines and short lines
// skipped); 1, 0 when it cannot be opened, -1 when memory ran out.
int32_t read_lrt_span_list(lrt_span_list* l, const char* path);
