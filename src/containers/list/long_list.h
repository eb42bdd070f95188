// long_list: singly linked lists of 32-bit values, the sorted state sets and
// transition lists of the automaton algorithms.
//
// A list is a pointer to its first node, null for the empty list. Nodes come
// from a plmr region (freed with the region) or, without one, from the heap
// (freed with free_long_list). Sorted lists are ascending, values compared
// unsigned.
//
// File form: u32 count n, then the n values as u32 in list order.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct plmr;

struct long_list {
  uint32_t value;
  long_list* next;
};
static_assert(sizeof(long_list) == 16);
static_assert(offsetof(long_list, next) == 8);

// New node holding value in front of head (from region, else the heap); returns it
// as the new head, or head when no memory.
long_list* push_long_list(long_list* head, uint32_t value, plmr* region);
// The same, storing the new head in *holder; returns it.
long_list* push_ref_long_list(long_list** holder, uint32_t value, plmr* region);
// head when value is in the list; else pushes it in front and returns the new head.
long_list* add_unique_long_list(long_list* head, uint32_t value, plmr* region);
// Inserts value into the ascending list: before the first larger value; an equal
// value is inserted again (after the equal ones) only when duplicates is set.
void insert_sorted_long_list(long_list** holder, uint32_t value, int32_t duplicates, plmr* region);
// Merges the ascending source into the ascending destination in one pass:
// values already in the destination are not added again, equal values of the
// source after the first match are kept. Source nodes are copied, never shared.
void merge_sorted_long_list(long_list** dest, const long_list* source, plmr* region);
// Reverses the list in place.
void reverse_list(long_list** holder);
// Frees every node of a heap list and sets *holder to null.
void free_long_list(long_list** holder);
// Writes the file form.
void write_long_list(FILE* f, const long_list* head);
// Reads a list in its written order (nodes from region, else the heap). Null
// (heap nodes freed) when the stream ends before the stored count of values;
// the empty list reads as null too.
long_list* read_long_list(FILE* f, plmr* region);
