// itext_o: an indexed text: the entries a word's positions point at. One kind
// exists, 88347428, over a t_i_combo; positions go to its index, text to its
// text. That kind has no relocation: its slot stays empty.
//
// Stream form: u32 kind 88347428, then the t_i_combo's form.
// Release: a count above 1 drops by one; otherwise the pair and the record go.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct int_array;
struct plmr;

constexpr uint32_t ITEXT_O_T_I_COMBO = 88347428;

struct itext_o {
  uint32_t refcount;
  uint32_t kind;
  void* impl;
  void (*write)(itext_o* t, FILE* stream);
  int32_t (*read)(itext_o* t, FILE* stream);
  void (*free)(itext_o* t);
  uint32_t (*count_positions)(itext_o* t, const char* word);
  uint32_t (*positions)(itext_o* t, int_array* out, const char* word);
  uint32_t (*get_text)(itext_o* t, d_string* out, uint32_t pos, uint32_t count);
  itext_o* (*relocate)(itext_o* image, uint64_t delta, int32_t direction, plmr* region);
};
static_assert(sizeof(itext_o) == 72);
static_assert(offsetof(itext_o, impl) == 8);
static_assert(offsetof(itext_o, write) == 16);
static_assert(offsetof(itext_o, read) == 24);
static_assert(offsetof(itext_o, free) == 32);
static_assert(offsetof(itext_o, count_positions) == 40);
static_assert(offsetof(itext_o, positions) == 48);
static_assert(offsetof(itext_o, get_text) == 56);
static_assert(offsetof(itext_o, relocate) == 64);

// A blank indexed text of kind 88347428; null when no memory.
itext_o* new_t_i_combo_itext_o(void);
// Reads the kind word and the body; the object with count 0, or null after
// "Unknown object type." for another kind or the body's report.
itext_o* read_internal_itext_o(FILE* stream);
