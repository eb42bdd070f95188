// The accumulators of pattern answers: the candidate table of one document
// context, the answer collection merged over a concept search's documents,
// and the answer part that every QA context holds.
//
// The answer collection, pattern record, context buffers and answer part
// count references and check the owner key on release (another owner's
// release does nothing, above one reference the count drops); the candidate
// table is freed with its holder.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/array/array_2d.h"

struct d_string;
struct float_array;
struct hash_string;
struct int_array;
struct int_heap;
struct int_multimap;
struct ptr_array;
struct scratch_pool;
struct question_record;

// Bytes of one occurrence record: document, context offset, relevancy 1,
// relevancy 2, 0, start, end.
constexpr uint32_t ANSWER_OCCURRENCE_SIZE = 28;

struct candidate_table {
  uint32_t count;
  uint32_t pad4;
  int_array_2d* sequences;          // word ids, each ended by 100000001
  int_array* starts;
  int_array* ends;
  int_array* relevancy1;            // compared as u32
  int_array* relevancy2;
  int32_t document;
  int32_t context_offset;
};
static_assert(sizeof(candidate_table) == 56);

struct answer_collection {
  uint32_t refcount;
  int32_t owner;
  uint32_t record_size;             // 28
  uint32_t pad12;
  int_array* weights;               // by answer id
  int_array_2d* sequences;          // by answer id, each ended by 100000001
  int_multimap* occurrences;        // answer id -> occurrence records
  int_array* work1[2];              // 1000, 3000
  hash_string* sequence_table;      // bytes of a sequence -> answer id
  int_array* work2[2];              // 1000, 1000
  uint32_t answer_count;
  uint32_t pad84;
  int_array* work3;                 // 1000
  d_string* text;                   // 1000
  int_array* work4;                 // 100
};
static_assert(sizeof(answer_collection) == 112);
static_assert(offsetof(answer_collection, sequence_table) == 56);
static_assert(offsetof(answer_collection, answer_count) == 80);

struct pattern_level {
  int32_t highest;                  // highest index in use, -1 when none
  uint32_t pad4;
  ptr_array* items;                 // next level's records; the leaves' items are int_arrays
};

struct qa_operation_record {
  void (*release)(qa_operation_record* self, int32_t owner);
};

struct pattern_record {
  uint32_t refcount;
  int32_t owner;
  qa_operation_record* operations;
  pattern_level* tree;              // three levels
  int_array* arrays[4];             // 100
  float_array* floats[2];           // 100
  int32_t values[4];                // 0, 2, 0, 2
};
static_assert(sizeof(pattern_record) == 88);

struct context_buffers {
  uint32_t refcount;
  int32_t owner;
  int_array* arrays[2];             // 2000
  d_string* texts[2];               // 2000
  int_array* third;                 // 2000
};
static_assert(sizeof(context_buffers) == 48);

struct answer_part {
  uint32_t refcount;
  int32_t owner;
  answer_collection* collection;
  pattern_record* pattern;
  context_buffers* buffers;
  candidate_table* candidates;      // read by the concept search
  int_array* array;                 // 1000
  scratch_pool* scratch;            // merge_candidates
  int_heap* heap;                   // min-heap of (key, value), 1000: concept ranking
};
static_assert(sizeof(answer_part) == 64);

candidate_table* new_candidate_table(void);
void free_candidate_table(candidate_table* t);
// Count 0.
void reset_candidate_table(candidate_table* t);
// Keeps the candidate with the higher relevancy 1 of two equal sequences
// (sequence ended by 100000001).
void add_candidate(candidate_table* t, int32_t relevancy1, int32_t relevancy2, const int32_t* sequence,
                   int32_t start, int32_t end);
// Merges the candidates into the collection: a sequence that is a run of the
// question's term ids is never an answer.
void merge_candidates(answer_collection* c, candidate_table* t, question_record* q, answer_part* part);

answer_collection* new_answer_collection(void);
void reset_answer_collection(answer_collection* c);
void free_answer_collection(answer_collection* c, int32_t owner);
pattern_record* new_pattern_record(void);
void free_pattern_record(pattern_record* p, int32_t owner);
context_buffers* new_context_buffers(void);
void free_context_buffers(context_buffers* b, int32_t owner);
answer_part* new_answer_part(void);
void free_answer_part(answer_part* p, int32_t owner);
