// mapped_value_table: a table of unsigned 64-bit cells in a file used through
// a shared read-write mapping, so every change is in the file at once.
//
// File: column count N, allocated rows R, then the cells row by row: cell
// (row, column) at 16 + 8(row x N + column). Taking a row not below R grows
// the file to 16 + 8N(2 row + 1) bytes (R = 2 row + 1); new cells are 0.
//
// One handle, one thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct mapped_value_table {
  int32_t fd;        // -1 while closed
  uint8_t* base;     // null while closed or after a failed remap
  uint64_t size;     // mapped bytes
  uint64_t columns;  // N; an opened file's own N
};
static_assert(sizeof(mapped_value_table) == 32);
static_assert(offsetof(mapped_value_table, base) == 8);
static_assert(offsetof(mapped_value_table, size) == 16);
static_assert(offsetof(mapped_value_table, columns) == 24);

constexpr uint64_t MAPPED_VALUE_TABLE_HEADER_BYTES = 16;

// New closed table of n columns; null for 0 columns or no memory.
mapped_value_table* new_mapped_value_table(uint64_t columns);
// Opens (creates 0600, empties when truncate is set) and maps the file; an
// empty file becomes a table of the record's columns with no rows, an existing
// one gives its N (N > 0 and 16 + 8NR inside the file). 0, or -1 when it
// cannot be opened, is not a regular file or a table, or cannot be mapped.
int32_t open_mapped_value_table(mapped_value_table* t, const char* path, int32_t truncate);
// Unmaps and closes; the holder frees the record (free_mem). Nothing for null.
void close_mapped_value_table(mapped_value_table* t);
// Stores value at (row, column), growing the file when the row is not
// allocated; nothing for a column not below N or when the file cannot grow.
void set_mapped_value_table(mapped_value_table* t, uint64_t row, uint64_t column, uint64_t value);
// The cell; 0 for a row not allocated or a column not below N.
uint64_t get_mapped_value_table(mapped_value_table* t, uint64_t row, uint64_t column);
// Address of the row's first cell (valid until the file grows), growing the
// file as setting does; null when it cannot.
uint64_t* get_row_mapped_value_table(mapped_value_table* t, uint64_t row);
