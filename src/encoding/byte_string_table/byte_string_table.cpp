/*
 * Keeps a list of 256 strings, one per byte value, and rewrites text by joining the entries its
 * bytes select. Making a table and loading one both start from 256 empty entries, which saving
 * then writes after a type and version header. The installed pointer is borrowed: installing
 * another table does not free the old one.
 */
#include "encoding/byte_string_table/byte_string_table.h"

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t ENTRIES = 256;

byte_string_table* installed = nullptr;

// Makes the list 256 empty entries; false when no memory.
bool empty_entries(d_strings* l) {
  clear_d_strings(l);
  // Setting index 255 of a cleared list stretches it to 256 entries.
  return set_d_strings(l, ENTRIES - 1, "") == 1;
}

}  // namespace

byte_string_table* new_byte_string_table(void) {
  byte_string_table* t = (byte_string_table*)alloc_mem(sizeof(byte_string_table));
  if (!t) return nullptr;
  t->strings = new_d_strings(ENTRIES);
  if (!t->strings || !empty_entries(t->strings)) {
    if (t->strings) free_d_strings(t->strings, 0);
    free_mem(t);
    return nullptr;
  }
  return t;
}

int32_t free_byte_string_table(byte_string_table* table) {
  if (!table) return -1;
  if (table->strings) free_d_strings(table->strings, 0);
  free_mem(table);
  return 0;
}

char* map_byte_string_table(byte_string_table* table, const char* text, d_string* out) {
  if (!table || !table->strings || !text || !out) return nullptr;
  // out is cleared before text is read, so text must not lie in out's buffer.
  clear_d_string(out);
  // Unsigned bytes make 0xC9 select entry 201 and not a negative index. The zero byte ends the
  // text, so entry 0 is not used.
  for (const unsigned char* p = (const unsigned char*)text; *p; p++)
    append_d_string(out, get_d_strings(nullptr, table->strings, *p));
  return out->buf;
}

int32_t save_byte_string_table(byte_string_table* table, const char* path) {
  if (!table || !table->strings || !path) return -1;
  FILE* f = open_stream(path, "wb");
  if (!f) return -1;
  write_header_stream(f, BYTE_STRING_TABLE_FILE_TYPE, BYTE_STRING_TABLE_VERSION);
  write_d_strings(f, table->strings);
  close_stream(f);
  return 0;
}

int32_t load_byte_string_table(byte_string_table* table, const char* path) {
  if (!table || !table->strings || !path) return -1;
  FILE* f = open_stream(path, "rb");
  if (!f) return -1;
  // Done once the file is open: a path that fails to open leaves the old entries, while a wrong
  // header leaves empty ones.
  empty_entries(table->strings);
  uint32_t type = 0;
  uint32_t version = read_header_stream(f, &type);
  int32_t result = -1;
  if (type == BYTE_STRING_TABLE_FILE_TYPE && version == BYTE_STRING_TABLE_VERSION) {
    if (read_into_d_strings(table->strings, f)) result = 0;
    // The refused list was cleared by the reader: its entries read empty again.
    else empty_entries(table->strings);
  }
  close_stream(f);
  return result;
}

int32_t set_byte_string_table(byte_string_table* table) {
  installed = table;
  return 0;
}

byte_string_table* get_byte_string_table(void) { return installed; }

void translate_bytes_in_place(char* text, const char* map) {
  if (!text || !map) return;
  // A 0 in map keeps the byte, so the text cannot be cut short.
  for (unsigned char* p = (unsigned char*)text; *p; p++)
    if (map[*p]) *p = (unsigned char)map[*p];
}
