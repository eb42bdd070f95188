// The question record: one per question query, filled by request preparation,
// routed by the question router and read by the concept search; and its term
// list record, the positions of alternative texts the concept search looks for.
//
// Both count references and check the owner key on release: another owner's
// release does nothing, above one reference the count drops, the last
// releases the members and the record.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/bitset/d_strings_2d.h"

struct d_string;
struct d_strings;
struct int_array;
struct transformation_holder;

// Kinds of a question record.
enum : int32_t {
  QUESTION_KIND_FIXED = 1,   // never changed again
  QUESTION_KIND_READY = 2,   // ready for the concept search
  QUESTION_KIND_ROUTE = 3,   // to be routed
  QUESTION_KIND_NO_ROUTE = 4,
};

struct term_list_record {
  uint32_t refcount;
  int32_t owner;
  uint32_t position_count;
  uint32_t pad12;
  int_array* alternative_counts;  // by position
  d_strings_2d* texts;            // (position, alternative) -> text
};
static_assert(sizeof(term_list_record) == 32);
static_assert(offsetof(term_list_record, position_count) == 8);
static_assert(offsetof(term_list_record, alternative_counts) == 16);
static_assert(offsetof(term_list_record, texts) == 24);

struct question_record {
  uint32_t refcount;
  int32_t owner;
  int32_t kind;
  int32_t answer_from, answer_to;      // copied from the request
  int32_t document_from, document_to;
  uint32_t pad28;
  d_string* question;                  // read by fact extraction
  d_string* question_for_tokens;       // read by the direct mode
  int_array* term_ids;                 // index term ids, ended by 100000001
  term_list_record* terms;
  transformation_holder* transformation;
  int32_t concept_set;                 // CONCEPT_SET given
  int32_t all_sets;
  int32_t set_name_count;
  uint32_t pad76;
  d_strings* set_names;
  int32_t concept_search;              // CSEARCH: the question is itself a query string
  int32_t max_entities;                // 20 after reset
  int32_t max_concepts;                // 10 after reset
  uint32_t pad100;
  d_string* term_marks;                // one byte per index term id
  int32_t mark_count;
  uint32_t pad116;
  d_string* constraint;                // filled query constraint
};
static_assert(sizeof(question_record) == 136);
static_assert(offsetof(question_record, kind) == 8);
static_assert(offsetof(question_record, question) == 32);
static_assert(offsetof(question_record, terms) == 56);
static_assert(offsetof(question_record, transformation) == 64);
static_assert(offsetof(question_record, concept_set) == 72);
static_assert(offsetof(question_record, set_names) == 88);
static_assert(offsetof(question_record, concept_search) == 96);
static_assert(offsetof(question_record, term_marks) == 112);
static_assert(offsetof(question_record, constraint) == 128);

// ---- term list record

// Empty record; null when no memory.
term_list_record* new_term_list_record(void);
void free_term_list_record(term_list_record* t, int32_t owner);
// No positions; the texts are kept for reuse.
void empty_term_list_record(term_list_record* t);
// Stores text at (position, alternative): alternative 0 sets the position
// count to position + 1 and the position's count to 1; a higher alternative
// raises the position's count to alternative + 1 when needed.
void set_term(term_list_record* t, uint32_t position, uint32_t alternative, const char* text);
// Appends "QQL_QUERY_NBOOL %d entries\n", then per position its alternatives
// as "%s " and "\n".
void dump_term_list(d_string* out, const term_list_record* t);

// ---- question record

// New record (kind 0, texts empty, reset as reset_question_record does); null when no memory.
question_record* new_question_record(void);
void free_question_record(question_record* q, int32_t owner);
// Concept-set switches, set names, term marks, constraint, concept-search
// switch back to their empty state; maximum entities 20, maximum concepts 10.
// The kind, texts, term list and transformation stay.
void reset_question_record(question_record* q);
// Kind 1 is never changed; 1 sets 1; 2 sets 2 unless the kind is 3; 3 sets 3.
void update_kind_question_record(question_record* q, int32_t kind);
