// byte_string_table: a replacement string for each of the 256 byte values, so
// that a text is rewritten byte by byte (a byte may become several bytes or
// vanish). The text index maps its terms through one process-wide table.
//
// File (little-endian u32): 226040706, version 1, then the list in its
// d_strings stream form (count, highest index, bytes used, count offsets, 0,
// the characters).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_strings;
struct d_string;

struct byte_string_table {
  d_strings* strings;  // entry b replaces byte b
};
static_assert(sizeof(byte_string_table) == 8);
static_assert(offsetof(byte_string_table, strings) == 0);

constexpr uint32_t BYTE_STRING_TABLE_FILE_TYPE = 226040706;
constexpr uint32_t BYTE_STRING_TABLE_VERSION = 1;

// A table whose 256 entries are empty; null when no memory.
byte_string_table* new_byte_string_table(void);
// Releases the list (owner 0) and the holder; 0, or -1 for null.
int32_t free_byte_string_table(byte_string_table* table);
// Empties out, appends entry b for each byte b of text; returns out's buffer,
// null when an argument is null.
char* map_byte_string_table(byte_string_table* table, const char* text, d_string* out);
// Writes the file to path ("wb"); 0, or -1 for a null argument or a path
// that cannot be opened.
int32_t save_byte_string_table(byte_string_table* table, const char* path);
// Empties all 256 entries, then reads the file at path ("rb") into them; 0, or
// -1 for a null argument, a path that cannot be opened, another type or
// version, or a list the reader refuses (reported "Incorrect file type"). On
// -1 every entry stays empty.
int32_t load_byte_string_table(byte_string_table* table, const char* path);
// Installs table as the process-wide one (null uninstalls it); returns 0. Not
// locked and not counted: install before lookups run, and keep the table
// alive while it is installed.
int32_t set_byte_string_table(byte_string_table* table);
// The installed table, or null.
byte_string_table* get_byte_string_table(void);
// Replaces each byte b of text by map[b] where map[b] is not 0.
void translate_bytes_in_place(char* text, const char* map);
