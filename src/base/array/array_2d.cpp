// Two-level tables of int_array and float_array rows.
#include "base/array/array_2d.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/ptr_array_ops.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"

namespace {
int_array* int_row(const array_2d* t, uint32_t row) { return (int_array*)get_ptr_array(t->rows, row); }
float_array* float_row(const array_2d* t, uint32_t row) { return (float_array*)get_ptr_array(t->rows, row); }

// Frees every row the table holds and the table.
void free_table(array_2d* t) {
  if (!t) return;
  for (uint32_t i = 0; i < t->rows->size; i++) free_array(t->rows->items[i]);
  free_array(t->rows);
  free_mem(t);
}

// A new table sized for rows rows read from f: a file that cannot hold them is refused
// before anything is allocated; a stream of unknown length starts small and grows.
array_2d* table_for_reading(FILE* f, uint64_t rows, uint64_t min_bytes_per_row) {
  if (rows > UINT32_MAX || !stream_may_hold(f, rows * min_bytes_per_row)) return nullptr;
  bool known = stream_bytes_left(f) != UINT64_MAX;
  return new_array_2d((uint32_t)(known || rows < 1024 ? rows : 1024));
}

// Reads rows rows from f, each after a marker: 1, then the row's form read by
// read_row, or absent for a missing row. Null ("Incorrect file type") when counted
// is false, the stream cannot hold the rows, or a marker is wrong; null when
// read_row refuses a row (it reports that itself).
template <typename R>
array_2d* read_rows(FILE* f, bool counted, uint64_t rows, uint32_t absent, R* (*read_row)(FILE*)) {
  array_2d* t = counted ? table_for_reading(f, rows, 4) : nullptr;
  bool ok = t != nullptr;
  for (uint64_t i = 0; ok && i < rows; i++) {
    uint32_t marker;
    if (!read_uint32_checked_stream(f, &marker) || (marker != 1 && marker != absent)) {
      ok = false;
    } else if (marker == 1) {
      R* r = read_row(f);
      if (!r) {
        free_table(t);
        return nullptr;  // reported by the row reader
      }
      if (!set_ptr_array(t->rows, (uint32_t)i, r)) {
        free_array(r);
        ok = false;
      }
    }
  }
  if (!ok) {
    if (t) free_table(t);
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  return t;
}

}  // namespace

array_2d* new_array_2d(uint32_t n) {
  array_2d* t = (array_2d*)alloc_mem(sizeof(array_2d));
  if (!t) return nullptr;
  t->top = 0;
  t->rows = new_ptr_array(n);
  if (!t->rows) {
    free_mem(t);
    return nullptr;
  }
  return t;
}

int32_t get_int_array_2d(const int_array_2d* t, uint32_t row, uint32_t column) {
  int_array* r = int_row(t, row);
  return r ? get_int_array(r, column) : 0;
}

int32_t get_or_absent_int_array_2d(const int_array_2d* t, uint32_t row, uint32_t column) {
  int_array* r = int_row(t, row);
  return r ? get_int_array(r, column) : (int32_t)QB_ABSENT;
}

int32_t* set_int_array_2d(int_array_2d* t, uint32_t row, uint32_t column, int32_t value) {
  int_array* r = int_row(t, row);
  if (!r) {
    r = new_int_array(10);
    if (!r) return nullptr;
    if (!set_ptr_array(t->rows, row, r)) {
      free_array(r);
      return nullptr;
    }
  }
  if ((int64_t)row > t->top) t->top = (int32_t)row;
  return set_int_array(r, column, value);
}

int32_t* get_row_items_int_array_2d(const int_array_2d* t, uint32_t row) {
  int_array* r = int_row(t, row);
  return r ? r->items : nullptr;
}

void remove_row_int_array_2d(int_array_2d* t, uint32_t row) {
  int_array* r = int_row(t, row);
  if (!r) return;
  free_array(r);
  t->rows->items[row] = nullptr;
}

void shift_row_int_array_2d(int_array_2d* t, uint32_t row, uint32_t index, int32_t k) {
  int_array* r = int_row(t, row);
  if (r) shift_int_array(r, index, k);
}

void shift_rows_int_array_2d(int_array_2d* t, uint32_t index, int32_t k) {
  if (k < 0) {
    uint32_t m = (uint32_t)(-(int64_t)k);
    uint32_t end = index < t->rows->size ? index : t->rows->size;
    uint32_t first = m < end ? end - m : 0;
    for (uint32_t i = first; i < end; i++) {
      free_array(t->rows->items[i]);
      t->rows->items[i] = nullptr;
    }
  }
  shift_ptr_array(t->rows, index, k);
}

void clear_int_array_2d(int_array_2d* t) {
  for (int64_t i = 0; i <= t->top; i++) {
    int_array* r = int_row(t, (uint32_t)i);
    if (r) clear_int_array(r);
  }
}

void free_int_array_2d(int_array_2d* t) { free_table(t); }

void write_int_array_2d(FILE* f, const int_array_2d* t) {
  write_uint32_stream(f, (uint32_t)t->top);
  for (int64_t i = 0; i <= t->top; i++) {
    int_array* r = int_row(t, (uint32_t)i);
    if (r) {
      write_uint32_stream(f, 1);
      write_int_array(f, r);
    } else {
      write_uint32_stream(f, QB_ABSENT);
    }
  }
}

int_array_2d* read_int_array_2d(FILE* f) {
  uint32_t h = 0;
  bool counted = read_uint32_checked_stream(f, &h) && h < INT32_MAX;
  array_2d* t = read_rows(f, counted, (uint64_t)h + 1, QB_ABSENT, read_int_array);  // rows 0 to h
  if (t) t->top = (int32_t)h;
  return t;
}

float* set_float_array_2d(float_array_2d* t, uint32_t row, uint32_t column, float value) {
  float_array* r = float_row(t, row);
  if (!r) {
    r = new_float_array(100);
    if (!r) return nullptr;
    if (!set_ptr_array(t->rows, row, r)) {
      free_array(r);
      return nullptr;
    }
  }
  if ((int64_t)row + 1 > t->top) t->top = (int32_t)(row + 1);
  return set_float_array(r, column, value);
}

float get_float_array_2d(const float_array_2d* t, uint32_t row, uint32_t column) {
  float_array* r = float_row(t, row);
  float v = 0.0f;
  if (r) get_float_array(r, column, &v);
  return v;
}

void clear_float_array_2d(float_array_2d* t) {
  for (int64_t i = 0; i <= t->top; i++) {
    float_array* r = float_row(t, (uint32_t)i);
    if (r) clear_float_array(r);
  }
  t->top = 0;
}

void free_float_array_2d(float_array_2d* t) { free_table(t); }

void write_float_array_2d(FILE* f, const float_array_2d* t) {
  write_uint32_stream(f, (uint32_t)t->top);
  for (int64_t i = 0; i < t->top; i++) {
    float_array* r = float_row(t, (uint32_t)i);
    if (r) {
      write_uint32_stream(f, 1);
      write_float_array(f, r);
    } else {
      write_uint32_stream(f, 0);
    }
  }
}

float_array_2d* read_float_array_2d(FILE* f) {
  uint32_t n = 0;
  bool counted = read_uint32_checked_stream(f, &n) && n <= INT32_MAX;
  array_2d* t = read_rows(f, counted, n, 0, read_float_array);
  if (t) t->top = (int32_t)n;
  return t;
}

float_array_2d* copy_float_array_2d_in_range(const void* image, image_move move, plmr* region, image_range range) {
  // The record {row count; rows}, the rows' ptr_array header {may_grow; items; size;
  // region}, its items (row pointers), and each row's float_array image.
  if (!image_range_holds(range, image, 16)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  int32_t top = load_at<int32_t>(image, 0);
  const void* rows_image = load_at<const void*>(image, 8);
  if (rows_image) rows_image = offset_pointer(rows_image, move.magnitude, move.direction);
  if (!rows_image || !image_range_holds(range, rows_image, 32)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  void** row_images = load_at<void**>(rows_image, 8);
  uint32_t size = load_at<uint32_t>(rows_image, 16);
  if (row_images) row_images = (void**)offset_pointer(row_images, move.magnitude, move.direction);
  if (!row_images) size = 0;
  if (size && !image_range_holds(range, row_images, (uint64_t)size * sizeof(void*))) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // Storing a row raises the row count and grows the row array past it, so a
  // table's row array covers its row count. A count below 0 or past the row
  // array would be written as a form no reader takes back (a negative count, or
  // a marker per missing row up to 2^31).
  bool checked = range.begin || range.end;
  if (checked && (top < 0 || (uint64_t)top > size)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  array_2d* t = (array_2d*)(region ? plmr_alloc(region, sizeof(array_2d)) : alloc_mem(sizeof(array_2d)));
  ptr_array* rows = t ? new_pool_ptr_array(size, region) : nullptr;
  if (!rows) {
    if (!region) free_mem(t);
    return nullptr;
  }
  t->top = top;
  t->rows = rows;
  for (uint32_t i = 0; i < size; i++) {
    const void* r = load_at<const void*>(row_images, (uint64_t)i * sizeof(void*));
    if (!r) continue;
    float_array* row = copy_float_array_in_range(offset_pointer(r, move.magnitude, move.direction), move, region, range);
    if (!row) {
      if (!region) {
        for (uint32_t j = 0; j < i; j++) free_mem(rows->items[j]);
        free_array(rows);
        free_mem(t);
      }
      return nullptr;
    }
    rows->items[i] = row;
  }
  rows->may_grow = 0;
  return t;
}

float_array_2d* copy_float_array_2d_with_plmr(const void* image, uint64_t magnitude, int32_t direction,
                                              plmr* region) {
  return copy_float_array_2d_in_range(image, image_move{magnitude, direction}, region, image_range{nullptr, nullptr});
}
