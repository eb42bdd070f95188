// qa_query_record: the answers a question-answering search found, each with
// the documents that support it, and the reply text written from them.
//
// Reply: "NB_ANSWERS <count> <max>\n", then per answer "ANSWER <i>\n",
// "ANS=<text>\n", "REL=<rel>\n", "NB_DOCS <shown> <held>\n", the shown
// documents ("DOC <j>\nID=<id>\nDOC_REL=<rel>\n", the text, a line end when it
// lacks one, "END_DOC\n"), the closing text and "END_ANSWER\n". An answer never
// shows more documents than the one before it showed, unless that one showed none.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/array/array_2d.h"
#include "base/bitset/d_strings_2d.h"

struct d_string;
struct d_strings;
struct int_array;

struct qa_query_record {
  uint32_t answer_count;
  uint32_t answer_max;        // largest answer_count since the last clear
  d_strings* answers;         // answer texts by number
  int_array* answer_rels;
  int_array* spare_ints;
  d_strings* answer_texts;    // closing text of each answer, "" when none
  int_array* doc_counts;
  int_array_2d* doc_rels;     // (answer, document)
  int_array_2d* spare_table;
  int_array_2d* doc_ids;      // (answer, document)
  d_strings_2d* doc_texts;    // (answer, document)
};
static_assert(sizeof(qa_query_record) == 80);
static_assert(offsetof(qa_query_record, answers) == 8);
static_assert(offsetof(qa_query_record, answer_texts) == 32);
static_assert(offsetof(qa_query_record, doc_counts) == 40);
static_assert(offsetof(qa_query_record, doc_ids) == 64);
static_assert(offsetof(qa_query_record, doc_texts) == 72);

// A new empty record; null when no memory.
qa_query_record* new_qa_query_record(void);
// The number of the answer with this text: an existing one keeps the larger relevance,
// a new one is appended with no documents. 100000000 when no memory.
uint32_t add_answer_qa_query_record(qa_query_record* r, const char* text, int32_t relevance);
// Appends a document to the answer (its rows made on demand); its number, or 100000000
// when no memory.
uint32_t add_doc_qa_query_record(qa_query_record* r, uint32_t answer, int32_t id, int32_t relevance,
                                 const char* text);
// Both counters 0, every list and table emptied (storage kept).
void clear_qa_query_record(qa_query_record* r);
// Frees every member and the record. Nothing for null.
void free_qa_query_record(qa_query_record* r);
// out = the reply text for the answers held; 1, or 0 with out emptied when no memory.
int32_t write_qa_answers_qix(qa_query_record* r, d_string* out);
