// qix_docs: what a loaded index knows per document and per field unit.
//
// A field unit is one field value of one document; units are numbered in
// input order and a document's units are consecutive. U units, D documents,
// B boolean term ids, F integer fields. The record is also laid out, byte for
// byte, inside the mapped index image, so every offset is fixed. Every "has_"
// word is 1 when the array after it exists.
//
// Stream form inside the index file (little-endian): U; D; unit documents and
// unit fields (U each); URL offsets (D); URL bytes and texts; info offsets
// (D x u64); info bytes (u64) and texts; first units (D); the ordered-units,
// earliest and latest words; dates (D); to-date flag [to-dates]; first boolean
// terms (D); B and the ids; the reserved word; sort flag [values]; x, y, z
// flags [values]; terms-of-document flag [values]; F [D x F values when F > 0];
// authorization flag [types (D), text offsets (D x u64), text bytes (u64),
// texts].
//
// A document's info text is its info lines ("name", optional "=" and value)
// followed by its field lines, each starting with ".".
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct int_array;

struct qix_docs {
  uint32_t unit_count;         // U
  uint32_t doc_count;          // D
  uint32_t reserved;           // stored and read back
  uint32_t ordered_units;      // units from the start whose documents' dates do not decrease
  uint32_t earliest_date;
  uint32_t latest_date;
  uint32_t* unit_doc;          // [U]
  uint32_t* unit_field;        // [U]
  uint32_t* doc_first_unit;    // [D]
  uint32_t* url_offsets;       // [D]
  char* url_text;              // NUL-ended texts
  uint32_t url_bytes;
  uint32_t pad68;
  uint64_t* info_offsets;      // [D]
  char* info_text;
  uint64_t info_bytes;
  uint32_t* dates;             // [D] YYYYMMDD
  uint32_t has_to_dates;
  uint32_t pad108;
  uint32_t* to_dates;          // [D]
  uint32_t* doc_first_bool;    // [D]
  uint32_t bool_count;         // B
  uint32_t pad132;
  uint32_t* bool_ids;          // [B]; a document's run ascends up to the next one's start
  uint32_t has_sort_values;
  uint32_t pad148;
  uint32_t* sort_values;       // [D]
  uint32_t has_doc_terms;
  uint32_t pad164;
  uint32_t* doc_terms;         // [D]
  uint32_t has_x;
  uint32_t pad180;
  float* x;                    // [D]
  uint32_t has_y;
  uint32_t pad196;
  float* y;
  uint32_t has_z;
  uint32_t pad212;
  float* z;
  uint32_t* int_values;        // [D x F], document-major
  uint32_t int_field_count;    // F
  uint32_t has_auth;           // when 1 the next four members exist
  uint32_t* auth_types;        // [D]; 0 = no restriction
  uint64_t* auth_offsets;      // [D]
  char* auth_text;
  uint64_t auth_bytes;
};
static_assert(sizeof(qix_docs) == 272);
static_assert(offsetof(qix_docs, doc_count) == 4);
static_assert(offsetof(qix_docs, reserved) == 8);
static_assert(offsetof(qix_docs, ordered_units) == 12);
static_assert(offsetof(qix_docs, earliest_date) == 16);
static_assert(offsetof(qix_docs, latest_date) == 20);
static_assert(offsetof(qix_docs, unit_doc) == 24);
static_assert(offsetof(qix_docs, unit_field) == 32);
static_assert(offsetof(qix_docs, doc_first_unit) == 40);
static_assert(offsetof(qix_docs, url_offsets) == 48);
static_assert(offsetof(qix_docs, url_text) == 56);
static_assert(offsetof(qix_docs, url_bytes) == 64);
static_assert(offsetof(qix_docs, info_offsets) == 72);
static_assert(offsetof(qix_docs, info_text) == 80);
static_assert(offsetof(qix_docs, info_bytes) == 88);
static_assert(offsetof(qix_docs, dates) == 96);
static_assert(offsetof(qix_docs, has_to_dates) == 104);
static_assert(offsetof(qix_docs, to_dates) == 112);
static_assert(offsetof(qix_docs, doc_first_bool) == 120);
static_assert(offsetof(qix_docs, bool_count) == 128);
static_assert(offsetof(qix_docs, bool_ids) == 136);
static_assert(offsetof(qix_docs, has_sort_values) == 144);
static_assert(offsetof(qix_docs, sort_values) == 152);
static_assert(offsetof(qix_docs, has_doc_terms) == 160);
static_assert(offsetof(qix_docs, doc_terms) == 168);
static_assert(offsetof(qix_docs, has_x) == 176);
static_assert(offsetof(qix_docs, x) == 184);
static_assert(offsetof(qix_docs, has_y) == 192);
static_assert(offsetof(qix_docs, y) == 200);
static_assert(offsetof(qix_docs, has_z) == 208);
static_assert(offsetof(qix_docs, z) == 216);
static_assert(offsetof(qix_docs, int_values) == 224);
static_assert(offsetof(qix_docs, int_field_count) == 232);
static_assert(offsetof(qix_docs, has_auth) == 236);
static_assert(offsetof(qix_docs, auth_types) == 240);
static_assert(offsetof(qix_docs, auth_offsets) == 248);
static_assert(offsetof(qix_docs, auth_text) == 256);
static_assert(offsetof(qix_docs, auth_bytes) == 264);

// New record, every member 0; null when no memory.
qix_docs* new_qix_docs(void);
// Frees every present array, then the record (the owner is not used). Nothing for null.
void free_qix_docs(qix_docs* docs, int32_t owner);
// Writes the stream form.
void write_qix_docs(const qix_docs* docs, FILE* stream);
// Reads the stream form; null after "Incorrect file type" (code 0) when a count
// exceeds what the stream holds, an offset or boolean run lies outside its
// array, or the stream ends early; null (nothing kept) when memory runs out.
qix_docs* read_qix_docs(FILE* stream);

// The URL of doc, or null for a document out of range.
const char* get_doc_url_qix_docs(const qix_docs* docs, uint32_t doc);
// The info text of doc ("" when the table has none), or null out of range.
const char* get_doc_info_text_qix_docs(const qix_docs* docs, uint32_t doc);
// out = the info lines of doc (up to the first line starting "."); returns out's text.
const char* get_doc_info_lines_qix_docs(d_string* out, const qix_docs* docs, uint32_t doc);
// The lines get_doc_info_lines_qix_docs copies, in place: the info text and,
// in *length, the bytes they take; null for a document out of range.
const char* find_doc_info_lines_qix_docs(const qix_docs* docs, uint32_t doc, uint64_t* length);
// The rest of the first info line that starts "name=", copied into out; null when none.
const char* find_doc_info_value_qix_docs(d_string* out, const qix_docs* docs, uint32_t doc, const char* name);
// out = the rest of the first line of the whole info text that starts with
// name, one "=" after the name skipped; out stays empty when no line does.
void get_doc_info_field_qix_docs(d_string* out, const qix_docs* docs, uint32_t doc, const char* name);
// The value get_doc_info_field_qix_docs copies, in place: its first byte and,
// in *length, its bytes up to the line end; null when no line starts with name.
const char* find_doc_info_field_qix_docs(const qix_docs* docs, uint32_t doc, const char* name, uint64_t* length);
// The count of doc's boolean term ids; *ids points at the first when it is not
// 0 (left unchanged otherwise).
uint32_t get_doc_bool_terms_qix_docs(const uint32_t** ids, const qix_docs* docs, uint32_t doc);

// The table of a's documents followed by b's; null when the tables differ in
// their to-date, sort-value, coordinate, terms-of-document or authorization
// arrays ("can't merge two indexes with different configurations\n") or memory
// runs out. Different integer field counts are reported ("int fields does not
// match\n") and b's rows are cut or zero-filled to a's width.
qix_docs* merge_qix_docs(const qix_docs* a, const qix_docs* b);
// The same, b's boolean ids mapped through term_map (b's id -> united id) and
// each of b's runs sorted; null when a run then holds an id twice or an id
// lies outside the map ("Boolean term corrupt\n").
qix_docs* merge_mapped_qix_docs(const qix_docs* a, const qix_docs* b, const int_array* term_map);
// Order of two u32 ids: -1 below, 1 above; equal ids report "Boolean term
// corrupt\n" (code 0) and give 1.
int32_t compare_qix_docs(const void* a, const void* b);
