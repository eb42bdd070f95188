// Weighted edit distance with a reusable table.
#include "containers/edit_distance/edit_distance.h"

#include <string.h>

#include "memory/mem/mem.h"

namespace {
// At least rows x columns cells; 1, or 0 when memory could not be had (the table
// keeps what it had).
int32_t fit_edit_table(edit_table* t, uint64_t rows, uint64_t columns) {
  // The table keeps its sizes in 32 bits, so larger requests are refused before anything is
  // changed.
  if (rows > UINT32_MAX || columns > UINT32_MAX) return 0;
  // Existing rows are widened before rows are added, so new rows are allocated at the final width.
  // The new width is recorded only once every row has it; after a failure part way, some rows are
  // merely longer than the table says.
  if (columns > t->columns) {
    for (uint32_t r = 0; r < t->rows; r++) {
      edit_cell* row = (edit_cell*)realloc_mem(t->cells[r], columns * sizeof(edit_cell));
      if (!row) return 0;
      t->cells[r] = row;
    }
    t->columns = (uint32_t)columns;
  }
  if (rows > t->rows) {
    edit_cell** cells = (edit_cell**)realloc_mem(t->cells, rows * sizeof(edit_cell*));
    if (!cells) return 0;
    t->cells = cells;
    for (uint64_t r = t->rows; r < rows; r++) {
      t->cells[r] = (edit_cell*)alloc_mem((uint64_t)t->columns * sizeof(edit_cell));
      if (!t->cells[r]) return 0;
      // Raised one row at a time, so after a failed allocation the count covers just the rows that
      // exist, and free_edit_table reads no unset pointer.
      t->rows = (uint32_t)r + 1;
    }
  }
  return 1;
}
}  // namespace

edit_table* new_edit_table(uint32_t rows, uint32_t columns) {
  // Zeroed, so that the first fit starts from no rows and no columns.
  edit_table* t = (edit_table*)alloc_zeroed_mem(sizeof(edit_table));
  if (!t) return nullptr;
  if (!fit_edit_table(t, rows, columns)) {
    free_edit_table(t);
    return nullptr;
  }
  return t;
}

void free_edit_table(edit_table* t) {
  if (!t) return;
  for (uint32_t r = 0; r < t->rows; r++) free_mem(t->cells[r]);
  free_mem(t->cells);
  free_mem(t);
}

float weighted_edit_distance(const char* a, const char* b, float deletion, float insertion, float substitution) {
  // Enough for strings of up to 98 bytes; longer ones enlarge it.
  edit_table* t = new_edit_table(100, 100);
  if (!t) return -1.0f;
  float d = weighted_edit_distance_table(a, b, deletion, insertion, substitution, t);
  free_edit_table(t);
  return d;
}

float weighted_edit_distance_table(const char* a, const char* b, float deletion, float insertion,
                                   float substitution, edit_table* t) {
  uint64_t n = strlen(a), m = strlen(b);
  if (!fit_edit_table(t, n + 2, m + 2)) return -1.0f;
  // c[i][j] becomes the least cost of turning the first i bytes of a into the first j bytes of b.
  // For "abc" to "abd" with costs 1, 1 and 5, the last cell compares 2 by deletion, 2 by insertion
  // and 5 by substitution, and records a deletion at 2.
  edit_cell** c = t->cells;
  for (uint64_t i = 0; i <= n; i++) c[i][0] = {EDIT_DELETION, (float)i * deletion};
  // Runs second and so overwrites c[0][0], which ends up marked as an insertion of cost 0.
  for (uint64_t j = 0; j <= m; j++) c[0][j] = {EDIT_INSERTION, (float)j * insertion};
  for (uint64_t i = 1; i <= n; i++) {
    for (uint64_t j = 1; j <= m; j++) {
      float up = c[i - 1][j].cost + deletion;
      float left = c[i][j - 1].cost + insertion;
      float diagonal, sub;
      if (a[i - 1] == b[j - 1]) {
        diagonal = c[i - 1][j - 1].cost;
        sub = EDIT_IMPOSSIBLE;
      } else {
        diagonal = EDIT_IMPOSSIBLE;
        sub = c[i - 1][j - 1].cost + substitution;
      }
      // Ties go to deletion, then insertion, then substitution.
      if (up <= left && up <= diagonal && up <= sub) {
        c[i][j] = {EDIT_DELETION, up};
      } else if (left <= up && left <= diagonal && left <= sub) {
        c[i][j] = {EDIT_INSERTION, left};
      } else if (diagonal > sub) {
        c[i][j] = {EDIT_SUBSTITUTION, sub};
      } else {
        c[i][j] = {EDIT_MATCH, diagonal};
      }
    }
  }
  return c[n][m].cost;
}
