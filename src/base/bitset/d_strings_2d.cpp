// Two-level tables of string lists.
#include "base/bitset/d_strings_2d.h"

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/ptr_array_ops.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Gives null both for a row never stored to and for one past the end of the pointer array.
d_strings* row_of(const d_strings_2d* t, uint32_t row) { return (d_strings*)get_ptr_array(t->rows, row); }

// Every row that exists lies in the pointer array: visiting its entries visits rows 0
// to the row count, and never more than the array holds.
uint32_t row_end(const d_strings_2d* t) { return t->rows ? t->rows->size : 0; }

// Rows a table read from a stream of unknown length starts with; it grows as rows arrive.
constexpr uint32_t UNKNOWN_STREAM_ROWS = 1024;

}  // namespace

// Creates the row on its first store. The list belongs to the table only once set_ptr_array
// succeeds, so until then a failure must free it here.
int32_t set_d_strings_2d(d_strings_2d* t, uint32_t row, uint32_t index, const char* text) {
  d_strings* list = row_of(t, row);
  if (!list) {
    list = new_d_strings(100);
    if (!list) return 0;
    if (!set_ptr_array(t->rows, row, list)) {
      free_d_strings(list, 0);
      return 0;
    }
    // top is one past the highest row: storing to row 5 of an empty table makes it 6.
    if (row >= (uint32_t)t->top) t->top = (int32_t)(row + 1);
  }
  return set_d_strings(list, index, text);
}

const char* get_d_strings_2d(const d_strings_2d* t, uint32_t row, uint32_t index) {
  const d_strings* list = row_of(t, row);
  if (!list) return nullptr;
  // The result points into the row's own character buffer. An index past the offsets reads offset
  // 0 and so gives the start of that buffer, not null.
  return list->chars->buf + (uint32_t)get_int_array(list->offsets, index);
}

int32_t copy_row_d_strings_2d(d_strings* list, const d_strings_2d* t, uint32_t row, uint32_t n) {
  // A missing row counts as success and leaves list untouched.
  if (!row_of(t, row)) return 1;
  for (uint32_t i = 0; i < n; i++) set_d_strings(list, i, get_d_strings_2d(t, row, i));
  return 1;
}

void clear_d_strings_2d(d_strings_2d* t) {
  for (uint32_t r = 0; r < row_end(t); r++) {
    d_strings* list = row_of(t, r);
    // Rows are emptied but stay in the table, and top keeps its value.
    if (list) clear_d_strings(list);
  }
}

void free_d_strings_2d(d_strings_2d* t) {
  if (!t) return;
  for (uint32_t r = 0; r < row_end(t); r++) free_d_strings(row_of(t, r), 0);
  free_array(t->rows);
  free_mem(t);
}

// Writes the row count, then for each row a marker, followed by the list when the marker is 1.
// With top 3 and only row 1 present the output is 3, QB_ABSENT, 1, the list, QB_ABSENT.
void write_d_strings_2d(FILE* f, const d_strings_2d* t) {
  uint32_t n = (uint32_t)t->top;
  write_uint32_stream(f, n);
  for (uint32_t r = 0; r < n; r++) {
    const d_strings* list = row_of(t, r);
    if (list) {
      write_uint32_stream(f, 1);
      write_d_strings(f, list);
    } else {
      write_uint32_stream(f, QB_ABSENT);
    }
  }
}

d_strings_2d* read_d_strings_2d(FILE* f) {
  uint32_t n = 0;
  // Every row takes at least its 4-byte marker.
  if (!read_uint32_checked_stream(f, &n) || n > INT32_MAX || !stream_may_hold(f, (uint64_t)n * 4)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  bool known = stream_bytes_left(f) != UINT64_MAX;
  // When the length is unknown the count cannot be checked against it, so at most 1024 rows are
  // allocated up front.
  d_strings_2d* t = new_array_2d(known || n < UNKNOWN_STREAM_ROWS ? n : UNKNOWN_STREAM_ROWS);
  if (!t) return nullptr;
  for (uint32_t r = 0; r < n; r++) {
    uint32_t marker = 0;
    if (!read_uint32_checked_stream(f, &marker)) {
      free_d_strings_2d(t);
      REPORT_ERROR(ERR_ERROR, "Incorrect file type");
      return nullptr;
    }
    // Any marker other than 1 leaves the row null.
    if (marker != 1) continue;
    d_strings* list = read_into_d_strings(nullptr, f);  // reports a malformed row itself
    if (!list) {
      free_d_strings_2d(t);
      return nullptr;
    }
    if (!set_ptr_array(t->rows, r, list)) {
      // The list is not in the table yet, so freeing the table would not reach it.
      free_d_strings(list, list->owner);
      free_d_strings_2d(t);
      return nullptr;
    }
  }
  // Absent rows at the end store nothing and so do not grow the array; this brings it up to the n
  // rows that top will claim.
  if (t->rows->size < n && !reserve_ptr_array(t->rows, n)) {
    free_d_strings_2d(t);
    return nullptr;
  }
  t->top = (int32_t)n;
  return t;
}
