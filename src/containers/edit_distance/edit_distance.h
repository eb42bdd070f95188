// Weighted edit distance between two byte strings, computed in a table of
// (operation, cost) cells that a caller may keep and reuse: the table grows
// when a longer pair comes and keeps its size afterwards.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum : int32_t { EDIT_DELETION = 0, EDIT_INSERTION = 1, EDIT_SUBSTITUTION = 2, EDIT_MATCH = 3 };

struct edit_cell {
  int32_t op;  // the step that reached this cell
  float cost;
};
static_assert(sizeof(edit_cell) == 8);

struct edit_table {
  uint32_t rows;
  uint32_t columns;
  edit_cell** cells;  // rows arrays of columns cells
};
static_assert(sizeof(edit_table) == 16);
static_assert(offsetof(edit_table, cells) == 8);

// Cost that stands for an impossible step; every path cost must stay below it.
constexpr float EDIT_IMPOSSIBLE = 10000.0f;

// Table of rows x columns cells, not initialised; null when no memory.
edit_table* new_edit_table(uint32_t rows, uint32_t columns);
// Frees the rows, the row array and the record; nothing for null.
void free_edit_table(edit_table* t);
// Distance from a to b with the three step costs, in a temporary table.
float weighted_edit_distance(const char* a, const char* b, float deletion, float insertion, float substitution);
// The same in t, which is enlarged to at least strlen(a) + 2 rows and strlen(b) + 2
// columns when needed and kept. A negative result means no table could be had.
float weighted_edit_distance_table(const char* a, const char* b, float deletion, float insertion,
                                   float substitution, edit_table* t);
