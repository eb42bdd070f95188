// text_o: a stored text read by bit position. One kind exists, 30293, over a
// Huffman-coded hf_text. The record holds its operations, filled by the kind's
// constructor; callers call the slots and never test the kind.
//
// Stream form: u32 kind 30293, then the hf_text's own form.
// Release: a count above 1 drops by one; otherwise the text and the record go.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;

constexpr uint32_t TEXT_O_HF_TEXT = 30293;

struct text_o {
  uint32_t refcount;
  uint32_t kind;
  void* impl;
  // Decodes count bytes from a bit position into out; the bytes decoded.
  uint32_t (*get_text)(text_o* t, d_string* out, uint32_t pos, uint32_t count);
  void (*write)(text_o* t, FILE* stream);
  // 1 when the implementation was read, else 0 (its reader reported why).
  int32_t (*read)(text_o* t, FILE* stream);
  void (*free)(text_o* t);
};
static_assert(sizeof(text_o) == 48);
static_assert(offsetof(text_o, kind) == 4);
static_assert(offsetof(text_o, impl) == 8);
static_assert(offsetof(text_o, get_text) == 16);
static_assert(offsetof(text_o, write) == 24);
static_assert(offsetof(text_o, read) == 32);
static_assert(offsetof(text_o, free) == 40);

// A blank text object of kind 30293 (no text yet); null when no memory.
text_o* new_hf_text_text_o(void);
// Reads the kind word and the body; the object with count 0, or null after
// the long "Unknown object type" report for another kind or the body's report.
text_o* read_internal_text_o(FILE* stream);
