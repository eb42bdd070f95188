// Term occurrences of one unit and the posting record each distinct term of
// the unit gets.
//
// Posting record (every code the index's vbyte code; the trailer in its
// backward form so that a record can be read from its end):
//   unit gap (this unit minus the term's previous unit; the first counts from 0),
//   R (bytes after this code, trailer included), occurrence count n,
//   n position gaps (the first position, then each minus the one before),
//   with a context level: n para gaps, then n hoc gaps, coded the same way,
//   trailer B: bytes of everything before it.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct hash_long;
struct int_array;
struct int_lists_map;
struct qix_builder;
struct qix_context_cursor;
struct scratch_pool;

struct qix_term_occurrences {
  hash_long* slot_of_term;   // term id -> local slot
  int_array* term_of_slot;
  uint32_t slot_count;       // distinct terms of the unit
  uint32_t pad;
  int_lists_map* positions;  // per slot, in occurrence order
  int_lists_map* paras;
  int_lists_map* hocs;
  int_array* work[3];        // the lists of one slot while its record is written
};
static_assert(sizeof(qix_term_occurrences) == 72);
static_assert(offsetof(qix_term_occurrences, positions) == 24);

// New empty table; null when no memory.
qix_term_occurrences* new_qix_term_occurrences(void);
// Frees everything; nothing for null.
void free_qix_term_occurrences(qix_term_occurrences* t);
// Empties the term table and the three lists (slot count 0).
void clear_qix_term_occurrences(qix_term_occurrences* t);
// Records the cursor's current term at the cursor's position, with para and
// hoc unless they are 100000000; 1, or 0 when no memory.
uint32_t add_qix_term_occurrences(qix_term_occurrences* t, const qix_context_cursor* cursor, uint32_t para,
                                  uint32_t hoc);
// The same with the term and position given.
uint32_t add_term_qix_term_occurrences(qix_term_occurrences* t, uint32_t term, uint32_t position, uint32_t para,
                                       uint32_t hoc);
// Sets out to the posting record of slot; returns its length in bytes. 0 with
// nothing written when no memory, or when the slot's para and hoc lists differ
// in length ("para and hoc does not match\n", index-fatal).
uint32_t write_posting_qix(d_string* out, qix_term_occurrences* t, uint32_t slot, uint32_t unit_gap,
                           qix_builder* builder, scratch_pool* holder);
// Posting record encoder with the context level given instead of a builder;
// paras and hocs null without a context level.
uint32_t encode_posting_qix(d_string* out, const int32_t* positions, const int32_t* paras, const int32_t* hocs,
                            uint32_t n, uint32_t unit_gap);

// Sets out to a record of the given payload (the count and gap lists, as they
// stand in a record) under unit_gap, its R and trailer recomputed; returns its
// length. 0 with out empty when no memory or the lengths do not settle
// ("wrong estimate\n", index-fatal).
uint32_t frame_posting_qix(d_string* out, const uint8_t* payload, uint32_t length, uint32_t unit_gap);

// Reads the head of a record of available bytes: unit gap and R. Returns the
// record's full length, or 0 when it is cut short or R runs past the bytes.
uint32_t read_posting_head_qix(const uint8_t* record, size_t available, uint32_t* unit_gap, uint32_t* rest);
