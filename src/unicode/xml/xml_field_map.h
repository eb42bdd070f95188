// xml_field_map: turns a document tree into a flat record of named fields.
//
// Each output field lists, in order, the element names of the source tree
// that may supply its text (compared ignoring case) and may carry a default.
// Applying the map fills an output tree, without root, with one field element
// per source that gave a text (or one holding the default), each followed in
// the element list by its text item. Field names are case-sensitive.
#pragma once
#include <stdint.h>

#include "unicode/xml/xml_tree.h"

struct d_string;
struct d_strings;
struct int_array;

struct xml_field_map {
  uint32_t field_count;
  d_strings* names;           // by field index
  hash_string* name_table;    // field name -> index
  int_array* source_counts;   // sources per field
  ptr_array* sources;         // per field: d_strings of source names in order
  ptr_array* source_tables;   // per field: hash_string source name -> position
  d_strings* defaults;        // per field; empty when unset
};

// Scratch text of apply_xml_field_map; holds the last text extracted.
struct xml_field_buffer {
  d_string* text;
};

// New empty map; null when no memory.
xml_field_map* new_xml_field_map(void);
// Frees the map and everything it holds; nothing for null.
void free_xml_field_map(xml_field_map* m);
// Adds source to field (created when new); a source already there is ignored.
void add_source_xml_field_map(xml_field_map* m, const char* source, const char* field);
// Sets field's default (field created when new).
void set_default_xml_field_map(xml_field_map* m, const char* field, const char* value);
// Clears out and fills it from source; out's loaded := 1.
void apply_xml_field_map(xml_field_map* m, xml_tree* source, xml_tree* out, xml_field_buffer* b);
// New buffer (a d_string of 1024); null when no memory.
xml_field_buffer* new_xml_field_buffer(void);
// Frees the string and the record; nothing for null.
void free_xml_field_buffer(xml_field_buffer* b);

// Appends to t's element list an element named name whose only child is a new
// text item holding text, then that text item. Sets no root.
void add_field_xml_tree(xml_tree* t, const char* name, const char* text);
