// Tagged documents: a flat record of named fields read from a text such as
// "<qa><question>...</question><answer>...</answer></qa>". Each tag opens a
// field named by the tag's text whose value runs to the next closing tag.
//
// Binary form (little-endian, no tag, no version): u32 field count; that many
// u32 name offsets; u32 names used; the names' bytes; field count u32 text
// offsets; u32 texts used; the texts' bytes. Names and texts each end in a NUL.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct int_array;
struct d_string;

struct tagged_document {
  uint32_t field_count;
  int_array* name_offsets;  // offset of each field's name in names
  uint32_t names_used;      // bytes of names in use
  d_string* names;          // field names, each ended by a NUL
  int_array* text_offsets;  // offset of each field's text in texts
  uint32_t texts_used;      // bytes of texts in use
  d_string* texts;          // field texts, each ended by a NUL
};
static_assert(sizeof(tagged_document) == 56);
static_assert(offsetof(tagged_document, name_offsets) == 8);
static_assert(offsetof(tagged_document, names_used) == 16);
static_assert(offsetof(tagged_document, names) == 24);
static_assert(offsetof(tagged_document, text_offsets) == 32);
static_assert(offsetof(tagged_document, texts_used) == 40);
static_assert(offsetof(tagged_document, texts) == 48);

// A new tagged document with no field, to be filled by parse_tagged_document,
// load_tagged_document or add_field_tagged_document and freed with free_tagged_document;
// null when no memory (reported by the memory layer).
tagged_document* new_tagged_document(void);
// Frees the tagged document d with every field name and text it holds; texts returned by
// its accessors become invalid. Nothing for null.
void free_tagged_document(tagged_document* d);
// Appends to the tagged document d a field named name with the text text, both copied
// (the caller keeps its strings); names need not be unique. Returns 1 when the field was
// added. Returns 0 with d unchanged when an argument is null (reported
// "add_field_tagged_document: no tagged document given.", "... no field name given." or
// "... no field text given.", code 0), when the names or texts would pass 2 GiB
// (reported "add_field_tagged_document: the field would take the document past 2 GiB.",
// code 0), or when no memory is left (reported by the memory layer, code 2).
uint32_t add_field_tagged_document(tagged_document* d, const char* name, const char* text);
// The text of field i (from 0) of the tagged document; null for a null
// document or when i is not less than the field count. The document owns the
// text; it stays valid until a field is added or the document is freed.
const char* get_text_tagged_document(tagged_document* d, uint32_t i);
// The index (from 0) of the first field of the tagged document d whose name is exactly
// name (bytes compared, case kept); 100000000 when no field has that name or d or name is
// null.
uint32_t find_field_tagged_document(tagged_document* d, const char* name);
// Reads the fields of text into d, replacing its earlier fields. text must begin with "<xml>",
// "<?xml", "<sgml>", "<document>" or "<qa>" (else false, and d then holds no field); then each
// opening tag starts a field named by the tag's text, whose value is the text up to the next
// closing tag. Returns true when a closing root tag ("</xml>", "</sgml>", "</document>" or
// "</qa>") was reached; false when the text ends first, a tag is not closed by ">" or memory
// runs out (d then holds the fields read so far). A null d or text gives false.
bool parse_tagged_document(tagged_document* d, const char* text);
// Reads the file at path (binary) into buffer (a temporary one when null) and
// parses it; false when it cannot be opened or read.
bool load_tagged_document(tagged_document* d, const char* path, d_string* buffer);
// Writes the binary form of the tagged document d to the open stream f (little-endian, no tag
// or version): u32 field count, that many u32 name offsets, u32 bytes of names and the names'
// bytes, that many u32 text offsets, u32 bytes of texts and the texts' bytes. Returns the item
// count of the last write, the number of text bytes written (d's texts-used count when it
// succeeded); 0 when f or d is null. Earlier write errors are not reported.
uint64_t write_tagged_document(FILE* f, tagged_document* d);
// A new document read from the binary form; null when the form is cut short,
// a count exceeds what the stream holds, an offset lies outside its bytes, the
// names or texts do not end in a NUL, or no memory.
tagged_document* read_tagged_document(FILE* f);
// Prints "QUESTION: %s\n", "ANSWER: %s\n", "TOPICS: %s\n" and "POPULARITY: %s\n"
// with the texts of the first fields so named ("" when there is none).
void print_qa_tagged_document(FILE* f, tagged_document* d);
