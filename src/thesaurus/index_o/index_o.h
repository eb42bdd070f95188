// index_o: a word index object. One kind exists, 4393425, over an index_pf;
// its operations forward there (exists and count_positions through a small
// scratch array of their own).
//
// Stream form: u32 kind 4393425, then the index_pf's form.
// Release: a count above 1 drops by one; otherwise the index and the record go.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct int_array;

constexpr uint32_t INDEX_O_INDEX_PF = 4393425;

struct index_o {
  uint32_t refcount;
  uint32_t kind;
  void* impl;
  uint32_t (*exists)(index_o* x, const char* word);
  uint32_t (*count_positions)(index_o* x, const char* word);
  uint32_t (*positions)(index_o* x, int_array* out, const char* word);
  void (*write)(index_o* x, FILE* stream);
  int32_t (*read)(index_o* x, FILE* stream);
  void (*free)(index_o* x);
};
static_assert(sizeof(index_o) == 64);
static_assert(offsetof(index_o, impl) == 8);
static_assert(offsetof(index_o, exists) == 16);
static_assert(offsetof(index_o, count_positions) == 24);
static_assert(offsetof(index_o, positions) == 32);
static_assert(offsetof(index_o, write) == 40);
static_assert(offsetof(index_o, read) == 48);
static_assert(offsetof(index_o, free) == 56);

// A blank index object of kind 4393425; null when no memory.
index_o* new_index_pf_index_o(void);
// Reads the kind word and the body; the object with count 0, or null after
// the long "Unknown object type" report for another kind or the body's report.
index_o* read_internal_index_o(FILE* stream);
