// t_i_combo: a stored text and the word index into it.
//
// Stream form: u32 88347428, u32 version 1, the text_o stream, the index_o stream.
// Release: a count above 1 drops by one; otherwise both parts are released
// through their own free operations and the record goes.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct text_o;
struct index_o;

constexpr uint32_t T_I_COMBO_TAG = 88347428;

struct t_i_combo {
  uint32_t refcount;
  uint32_t pad;
  text_o* text;
  index_o* index;
};
static_assert(sizeof(t_i_combo) == 24);
static_assert(offsetof(t_i_combo, text) == 8);
static_assert(offsetof(t_i_combo, index) == 16);

// New pair read from the stream (count 0); null after "Unknown type." (another
// tag), "Incorrect version." or a part's report.
t_i_combo* read_t_i_combo(FILE* stream);
void write_t_i_combo(FILE* stream, t_i_combo* p);
// Release rule above; nothing for null.
void free_t_i_combo(t_i_combo* p);
