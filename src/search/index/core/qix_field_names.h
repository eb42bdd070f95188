// qix_field_names: the field names of a local index (32 bytes; also a record
// of the mapped index image): text-field and integer-field names, each a
// generic string hash from name to field number.
//
// Stored form: u32 text-field count, the text-field hash, u32 integer-field
// count, the integer-field hash (each in the g_hash_string form; writing
// freezes a growable table first). Count rule: 0 means one holder.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct g_hash_string;

struct qix_field_names {
  uint32_t refcount;              // additional holders
  uint32_t text_count;            // text fields
  g_hash_string* text_fields;     // name -> field number
  uint32_t int_count;             // integer fields
  uint32_t pad;
  g_hash_string* int_fields;      // name -> field number
};
static_assert(sizeof(qix_field_names) == 32);
static_assert(offsetof(qix_field_names, text_count) == 4);
static_assert(offsetof(qix_field_names, text_fields) == 8);
static_assert(offsetof(qix_field_names, int_count) == 16);
static_assert(offsetof(qix_field_names, int_fields) == 24);

// Zero counts and two empty growable tables (size 100); null when no memory.
qix_field_names* new_field_names_qix(void);
// The stored form read; null when it is cut short or a table is refused.
qix_field_names* read_field_names_qix(FILE* stream);
// Writes the stored form.
void write_field_names_qix(FILE* stream, qix_field_names* names);
// At count 0 releases both tables with owner and frees the record; else
// lowers the count. Nothing for null.
void release_field_names_qix(qix_field_names* names, int32_t owner);
// The number of a text field or an integer field, or 100000000.
uint32_t find_text_field_qix(const char* name, qix_field_names* names);
uint32_t find_int_field_qix(const char* name, qix_field_names* names);
