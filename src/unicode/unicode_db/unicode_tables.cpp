#include "unicode/unicode_db/unicode_tables.h"

#include "base/array/int_array.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

int_array* read_unicode_table(FILE* stream, uint32_t max) {
  uint32_t count = read_uint32_stream(stream);
  if (count > max) return nullptr;
  int_array* table = new_int_array(count);
  if (!table) return nullptr;
  // An absent or empty table is written as count 0: it reads back empty, so
  // that it writes the same again.
  table->size = count;
  uint64_t got = read_uint32_block_stream(stream, (uint32_t*)table->items, count);
  // A partly read last entry is unspecified: every entry not fully read is 0.
  for (uint64_t i = got; i < count; i++) table->items[i] = 0;
  return table;
}

void write_unicode_table(FILE* stream, const int_array* table) {
  if (!table) {
    write_uint32_stream(stream, 0);
    return;
  }
  write_uint32_stream(stream, table->size);
  write_uint32_block_stream(stream, (const uint32_t*)table->items, table->size);
}

FILE* open_unicode_file(const char* path, uint32_t tag, const char* name) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    report_located_error(ERR_ERROR, __FILE__, __LINE__, name, new_printf_d_string("Unable to open %s.", path));
    return nullptr;
  }
  uint32_t first;
  if (read_header_stream(f, &first) != tag) {
    report_located_error(ERR_ERROR, __FILE__, __LINE__, name,
                         new_printf_d_string("Incorrect file type in %s.", path));
    close_file_cookies(f);
    return nullptr;
  }
  return f;
}
