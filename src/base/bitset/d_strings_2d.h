// d_strings_2d: string lists addressed by (row, index), rows created on demand
// by set_d_strings_2d as d_strings lists of 100 with owner 0. The table owns its
// rows. It shares the 16-byte layout and the constructor new_array_2d with the
// other two-level tables: the first member is the row count (one more than the
// highest row created).
//
// Binary form: u32 row count n, then per row 0 to n - 1 either u32 1 and the
// row's d_strings binary form, or u32 100000000 alone for a missing row.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/array/array_2d.h"

struct d_strings;

typedef array_2d d_strings_2d;
static_assert(sizeof(d_strings_2d) == 16);
static_assert(offsetof(d_strings_2d, rows) == 8);

// Stores text at (row, index), creating the row when missing; returns set_d_strings'
// result (1, or 0 when no memory).
int32_t set_d_strings_2d(d_strings_2d* t, uint32_t row, uint32_t index, const char* text);
// Null when the row is missing; else the row's text at index ("" beyond its offsets).
const char* get_d_strings_2d(const d_strings_2d* t, uint32_t row, uint32_t index);
// Stores entries 0 to n - 1 of the row into list at the same indexes; returns 1. A
// missing row stores nothing.
int32_t copy_row_d_strings_2d(d_strings* list, const d_strings_2d* t, uint32_t row, uint32_t n);
// Clears every existing row; the row count and the rows stay.
void clear_d_strings_2d(d_strings_2d* t);
// Frees every existing row, the row array and the record; nothing for null.
void free_d_strings_2d(d_strings_2d* t);
// Writes the binary form.
void write_d_strings_2d(FILE* f, const d_strings_2d* t);
// New table from the binary form; null ("Incorrect file type") when the stream cannot
// hold the row markers or a row is malformed.
d_strings_2d* read_d_strings_2d(FILE* f);
