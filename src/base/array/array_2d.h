// Two-level tables of rows created on demand: int_array_2d (rows are
// int_arrays of 10 entries at creation) and float_array_2d (rows are
// float_arrays of 100). A missing row reads as empty.
//
// Both share one 16-byte layout and one constructor, new_array_2d; the first
// member is the highest row index of an int_array_2d (it only grows) and the
// row count of a float_array_2d.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct ptr_array;
struct plmr;

struct array_2d {
  int32_t top;      // int_array_2d: highest row index; float_array_2d: row count
  ptr_array* rows;  // rows, null where missing
};
static_assert(sizeof(array_2d) == 16);
static_assert(offsetof(array_2d, top) == 0);
static_assert(offsetof(array_2d, rows) == 8);
typedef array_2d int_array_2d;
typedef array_2d float_array_2d;

// New table: first member 0, a row array of n null entries; null when no memory.
array_2d* new_array_2d(uint32_t n);

// ---- int_array_2d

// The value stored in table t at (row, column), both from 0; 0 when the row
// was never created or the column lies past the row's size. t must not be null.
int32_t get_int_array_2d(const int_array_2d* t, uint32_t row, uint32_t column);
// The same, but 100000000 when the row is missing.
int32_t get_or_absent_int_array_2d(const int_array_2d* t, uint32_t row, uint32_t column);
// Creates the row when needed, raises the highest row index, stores through
// set_int_array; returns the entry's address (null when no memory).
int32_t* set_int_array_2d(int_array_2d* t, uint32_t row, uint32_t column, int32_t value);
// The entries of row row of table t as the row's own buffer (entry k at
// index k; entries never set read 0), owned by the table and valid until the
// row grows or is removed; null when the row was never created or was
// removed. t must not be null.
int32_t* get_row_items_int_array_2d(const int_array_2d* t, uint32_t row);
// Frees row row of table t; the row then reads as never created (its entries read 0) and a
// later write creates it again. The other rows keep their index and the table's highest row
// index does not change. A row that does not exist is left alone. t must not be null. Returns
// nothing.
void remove_row_int_array_2d(int_array_2d* t, uint32_t row);
// Shifts the entries of one row of table t: k > 0 opens k zero entries at
// index (later entries move up, the row grows); k < 0 removes the -k entries
// before index (later entries move down, zeros fill the end, the size stays).
// Nothing for a row never created or k 0; when the row cannot grow it is left
// as it was, silently. t must not be null.
void shift_row_int_array_2d(int_array_2d* t, uint32_t row, uint32_t index, int32_t k);
// k < 0: frees the -k rows before index, then shifts the row pointers down; k > 0 opens
// k empty rows at index. The highest row index is not changed.
void shift_rows_int_array_2d(int_array_2d* t, uint32_t index, int32_t k);
// Sets every entry of every existing row of table t to 0; rows and the highest
// row index stay (a row of more than 1,000,000 entries shrinks to one entry).
// t must not be null.
void clear_int_array_2d(int_array_2d* t);
// Frees table t: every row it holds, its row list and the table record itself; t must not be
// used afterwards. Nothing happens for a null t. Returns nothing.
void free_int_array_2d(int_array_2d* t);
// Binary form: u32 highest h; per row 0..h: u32 1 and the row, or u32 100000000.
void write_int_array_2d(FILE* f, const int_array_2d* t);
// New table from the binary form; null ("Incorrect file type") on a malformed or cut-off form.
int_array_2d* read_int_array_2d(FILE* f);

// ---- float_array_2d

// Creates the row (100 entries) when needed, row count = max(count, row + 1), then
// set_float_array; the entry's address or null.
float* set_float_array_2d(float_array_2d* t, uint32_t row, uint32_t column, float value);
// Value at (row, column), 0.0 when either is missing.
float get_float_array_2d(const float_array_2d* t, uint32_t row, uint32_t column);
// Clears rows 0 to the row count, then row count 0.
void clear_float_array_2d(float_array_2d* t);
// Frees every row, the row array and the record; nothing for null.
void free_float_array_2d(float_array_2d* t);
// Binary form: u32 row count n; per row: u32 1 and the row, or u32 0. Also writes any
// two-level table whose rows are int_arrays (same bytes per row).
void write_float_array_2d(FILE* f, const float_array_2d* t);
// New table from the binary form; null ("Incorrect file type") on a malformed or cut-off form.
float_array_2d* read_float_array_2d(FILE* f);
// Image copy: record, row array and each row rebuilt with relocated pointers.
float_array_2d* copy_float_array_2d_with_plmr(const void* image, uint64_t magnitude, int32_t direction, plmr* region);
// The same, checking every relocated pointer against range, and the row count against the
// row array (0 to its size); null ("Incorrect file type") outside.
float_array_2d* copy_float_array_2d_in_range(const void* image, image_move move, plmr* region, image_range range);
