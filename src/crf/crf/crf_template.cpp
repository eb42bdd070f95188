// Template records, counted lists and token tables.
#include "crf/crf/crf_template.h"

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

// ---- template records

crf_template* new_crf_template(uint32_t part_count) {
  // The zeroed record starts with no arrays and a clear pad field, so only the part count and the
  // three arrays remain to be filled in.
  crf_template* t = (crf_template*)alloc_zeroed_mem(sizeof(crf_template));
  if (!t) return nullptr;
  t->part_count = part_count;
  t->magnitudes = new_int_array(part_count);
  t->signs = new_int_array(part_count);
  t->columns = new_int_array(part_count);
  // The arrays are checked together after all three attempts, so by now each pointer is either an
  // array or null, and one call to free_crf_template releases the record with whatever was
  // obtained.
  if (!t->magnitudes || !t->signs || !t->columns) {
    free_crf_template(t);
    return nullptr;
  }
  return t;
}

uint32_t get_part_count_crf_template(const crf_template* t) { return t->part_count; }

namespace {

// Serves the three getters, which differ only in the array they pass. The part count is the bound,
// and the cast gives back the unsigned value that set_part_value stored as signed.
uint32_t part_value(const crf_template* t, const int_array* a, uint32_t k) {
  return k < t->part_count ? (uint32_t)get_int_array(a, k) : QB_ABSENT;
}

// Write counterpart of part_value: an index past the last part is dropped without any sign to the
// caller. With two parts, k = 2 changes nothing.
void set_part_value(const crf_template* t, int_array* a, uint32_t k, uint32_t value) {
  if (k < t->part_count) set_int_array(a, k, (int32_t)value);
}

}  // namespace

uint32_t get_magnitude_crf_template(const crf_template* t, uint32_t k) { return part_value(t, t->magnitudes, k); }
uint32_t get_sign_crf_template(const crf_template* t, uint32_t k) { return part_value(t, t->signs, k); }
uint32_t get_column_crf_template(const crf_template* t, uint32_t k) { return part_value(t, t->columns, k); }
void set_magnitude_crf_template(crf_template* t, uint32_t k, uint32_t value) {
  set_part_value(t, t->magnitudes, k, value);
}
void set_sign_crf_template(crf_template* t, uint32_t k, uint32_t value) { set_part_value(t, t->signs, k, value); }
void set_column_crf_template(crf_template* t, uint32_t k, uint32_t value) {
  set_part_value(t, t->columns, k, value);
}

char* format_crf_template(const crf_template* t, uint32_t i, d_string* out) {
  set_printf_d_string(out, "T%u=", i);
  for (uint32_t k = 0; k < t->part_count; k++) {
    uint32_t magnitude = (uint32_t)get_int_array(t->magnitudes, k);
    // Negating in unsigned arithmetic avoids signed overflow for large magnitudes: for magnitude
    // 2, 0u - 2 is 4294967294, which becomes -2 as int32_t. A flag other than 1 leaves the offset
    // positive.
    int32_t offset = (int32_t)(get_int_array(t->signs, k) == 1 ? 0u - magnitude : magnitude);
    // The separator goes in front of each part except the first, so none trails the text, and a
    // template without parts gives just "T0=" for i = 0.
    append_printf_d_string(out, k ? "/[%d,%u]" : "[%d,%u]", offset, (uint32_t)get_int_array(t->columns, k));
  }
  return out->buf;
}

void free_crf_template(crf_template* t) {
  if (!t) return;
  free_array(t->magnitudes);
  free_array(t->signs);
  free_array(t->columns);
  free_mem(t);
}

// ---- lists

crf_list* new_crf_list(void) {
  crf_list* l = (crf_list*)alloc_zeroed_mem(sizeof(crf_list));
  if (!l) return nullptr;
  l->items = new_ptr_array(10);
  if (!l->items) {
    free_mem(l);
    return nullptr;
  }
  return l;
}

uint32_t push_crf_list(crf_list* l, void* item) {
  // A failed store leaves the count alone, so the caller notices it by the unchanged return value.
  // A null item is counted whatever the store returns: pushing null onto a list of two gives 3.
  if (set_ptr_array(l->items, l->count, item) || !item) l->count++;
  return l->count;
}

uint32_t get_count_crf_list(const crf_list* l) { return l->count; }

void* get_item_crf_list(const crf_list* l, uint32_t i) {
  // Null is ambiguous here: it stands for an index past the end and also for a null that was
  // pushed.
  return i < l->count ? get_ptr_array(l->items, i) : nullptr;
}

void free_crf_list(crf_list* l) {
  if (!l) return;
  free_array(l->items);
  free_mem(l);
}

void free_crf_template_list(crf_list* l) {
  if (!l) return;
  // Items go first because their pointers are read from the list's array. A null item is harmless,
  // since free_crf_template returns at once, but an item must not be in the list twice.
  for (uint32_t i = 0; i < l->count; i++) free_crf_template((crf_template*)get_ptr_array(l->items, i));
  free_crf_list(l);
}

void free_crf_token_table_list(crf_list* l) {
  if (!l) return;
  // The list does not record what kind of item it holds, so the cast is right only if each pushed
  // item was a token table.
  for (uint32_t i = 0; i < l->count; i++) free_crf_token_table((crf_token_table*)get_ptr_array(l->items, i));
  free_crf_list(l);
}

// ---- token tables

crf_token_table* new_crf_token_table(uint32_t rows, uint32_t columns) {
  crf_token_table* t = (crf_token_table*)alloc_zeroed_mem(sizeof(crf_token_table));
  if (!t) return nullptr;
  t->row_count = rows;
  t->column_count = columns;
  // A table of zero rows still gets storage for one, while row_count stays 0 and the getters
  // refuse row 0.
  t->cells = new_array_2d(rows ? rows : 1);
  if (!t->cells) {
    free_mem(t);
    return nullptr;
  }
  return t;
}

void set_cell_crf_token_table(crf_token_table* t, uint32_t row, uint32_t column, const char* text) {
  set_d_strings_2d(t->cells, row, column, text ? text : "");
}

const char* get_cell_crf_token_table(const crf_token_table* t, uint32_t row, uint32_t column) {
  // The two counts decide what can be read, not what the cell storage holds.
  if (row >= t->row_count || column >= t->column_count) return nullptr;
  return get_d_strings_2d(t->cells, row, column);
}

int32_t get_row_crf_token_table(const crf_token_table* t, uint32_t row, d_strings* out) {
  if (row >= t->row_count) return 0;
  // The copy's own result is passed on; the 0 above is returned before out is touched.
  return copy_row_d_strings_2d(out, t->cells, row, t->column_count);
}

uint32_t get_row_count_crf_token_table(const crf_token_table* t) { return t->row_count; }
uint32_t get_column_count_crf_token_table(const crf_token_table* t) { return t->column_count; }
// Lowering the count from 3 to 2 only hides row 2 from the getters; raising it to 3 again shows
// the old cells.
void set_row_count_crf_token_table(crf_token_table* t, uint32_t rows) { t->row_count = rows; }

void free_crf_token_table(crf_token_table* t) {
  if (!t) return;
  free_d_strings_2d(t->cells);
  free_mem(t);
}
