/*
 * Keeps a grid of 64-bit cells in a mapped file that starts with the column count and the
 * allocated rows. Opening writes that header or checks it against the file size. Setting a cell or
 * taking a row then goes through row_at, which may grow the file and move the mapping, while
 * reading a cell never grows it.
 */
#include "containers/mmap_store/mapped_value_table.h"

#include "containers/mmap_store/store_file.h"
#include "memory/mem/mem.h"

namespace {

// Rows the header allocates, or 0 without a mapping.
inline uint64_t rows_of(const mapped_value_table* t) { return t->base ? load_word(t->base, 8) : 0; }

// Byte offset of the row's first cell, allocating the row when needed; 0 when
// it cannot be allocated.
uint64_t row_at(mapped_value_table* t, uint64_t row) {
  if (!t->base) return 0;
  uint64_t n = t->columns;
  if (row >= rows_of(t)) {
    // With 3 columns, row 5 allocates 11 rows, or 16 + 8 x 3 x 11 = 280 bytes, and starts at
    // offset 136.
    uint64_t rows = 2 * row + 1;
    // These limits keep the size below from wrapping; a row large enough to wrap 2 * row + 1 fails
    // the first test.
    if (row >= ((uint64_t)1 << 40) || rows > (((uint64_t)1 << 46) / n)) return 0;  // no such file
    uint64_t need = MAPPED_VALUE_TABLE_HEADER_BYTES + 8 * n * rows;
    if (t->size < need && !resize_store_file(t->fd, &t->base, &t->size, need)) return 0;
    // Stored only after the resize succeeds, so the header does not claim rows the file cannot
    // hold.
    store_word(t->base, 8, rows);
  }
  return MAPPED_VALUE_TABLE_HEADER_BYTES + 8 * row * n;
}

}  // namespace

mapped_value_table* new_mapped_value_table(uint64_t columns) {
  if (columns == 0 || columns > ((uint64_t)1 << 32)) return nullptr;
  mapped_value_table* t = (mapped_value_table*)alloc_zeroed_mem(sizeof(mapped_value_table));
  if (!t) return nullptr;
  t->fd = -1;
  t->columns = columns;
  return t;
}

int32_t open_mapped_value_table(mapped_value_table* t, const char* path, int32_t truncate) {
  if (!t || t->base || t->fd >= 0) return -1;
  uint64_t size = 0;
  t->fd = open_store_file(path, truncate, &size);
  if (t->fd < 0) return -1;
  int32_t ok;
  if (size == 0) {
    ok = resize_store_file(t->fd, &t->base, &t->size, MAPPED_VALUE_TABLE_HEADER_BYTES);
    if (ok) {
      store_word(t->base, 0, t->columns);
      store_word(t->base, 8, 0);
    }
  } else {
    t->base = map_store_file(t->fd, size);
    t->size = t->base ? size : 0;
    ok = 0;
    if (t->base && size >= MAPPED_VALUE_TABLE_HEADER_BYTES) {
      uint64_t n = load_word(t->base, 0), rows = load_word(t->base, 8);
      uint64_t cells = (size - MAPPED_VALUE_TABLE_HEADER_BYTES) / 8;
      // Dividing avoids overflow in n * rows, and n > 0 is tested first: 280 bytes hold 33 cells,
      // so at most 11 rows of 3.
      ok = n > 0 && n <= ((uint64_t)1 << 32) && rows <= cells / n;
      if (ok) t->columns = n;
    }
  }
  if (!ok) {
    close_mapped_value_table(t);
    return -1;
  }
  return 0;
}

void close_mapped_value_table(mapped_value_table* t) {
  if (!t) return;
  close_store_file(t->fd, t->base, t->size);
  // The handle can now be opened again; columns keeps the last N, which a later empty file would
  // take.
  t->fd = -1;
  t->base = nullptr;
  t->size = 0;
}

void set_mapped_value_table(mapped_value_table* t, uint64_t row, uint64_t column, uint64_t value) {
  if (!t || !t->base || column >= t->columns) return;
  uint64_t at = row_at(t, row);
  // The base is read after row_at because growth may have moved it.
  if (at && column < t->columns) store_word(t->base, at + 8 * column, value);
}

uint64_t get_mapped_value_table(mapped_value_table* t, uint64_t row, uint64_t column) {
  if (!t || !t->base || column >= t->columns || row >= rows_of(t)) return 0;
  return load_word(t->base, MAPPED_VALUE_TABLE_HEADER_BYTES + 8 * (row * t->columns + column));
}

uint64_t* get_row_mapped_value_table(mapped_value_table* t, uint64_t row) {
  if (!t || !t->base) return nullptr;
  uint64_t at = row_at(t, row);
  return at ? (uint64_t*)(t->base + at) : nullptr;
}
