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

// Creates an empty field map (no fields); fields are added with
// add_source_xml_field_map and set_default_xml_field_map. The caller frees it
// with free_xml_field_map. Returns null when memory runs out.
xml_field_map* new_xml_field_map(void);
// Frees the field map m with its field names, source lists and defaults;
// null is accepted and does nothing.
void free_xml_field_map(xml_field_map* m);
// Makes the XML element or attribute named source feed the output field named field of map m:
// the field is created (with no sources) when m does not have it yet, and source is appended to
// its sources unless already there. Nothing happens when m, source or field is null or memory
// runs out for a new field. Returns nothing.
void add_source_xml_field_map(xml_field_map* m, const char* source, const char* field);
// Sets the default text of the output field named field (case-sensitive;
// the field is created, without sources, when new) to a copy of value; a field
// no source fills gets it when the map is applied. Nothing for a null map,
// field or value, or when memory runs out.
void set_default_xml_field_map(xml_field_map* m, const char* field, const char* value);
// Empties the tree out and fills it from the tree source: for each field in
// the order created and each of its sources in the order added, the texts of
// the source elements of that name (ignoring case) become one field element
// named after the field followed by its text item; a field no source fills
// gets one element with its default ("" when none). out gets no root and its
// loaded flag is set. b is scratch space holding the last text taken. None of
// the four arguments may be null; an element lost for lack of memory is left
// out.
void apply_xml_field_map(xml_field_map* m, xml_tree* source, xml_tree* out, xml_field_buffer* b);
// Creates the scratch buffer apply_xml_field_map needs (a 1024-byte string it
// grows as needed); reuse one for many applications. The caller frees it with
// free_xml_field_buffer. Returns null when memory runs out.
xml_field_buffer* new_xml_field_buffer(void);
// Frees the scratch buffer b of the field-map applications together with its text; texts read
// from it must not be used afterwards. Nothing for a null b. Returns nothing.
void free_xml_field_buffer(xml_field_buffer* b);

// Appends to t's element list an element named name whose only child is a new
// text item holding text, then that text item. Sets no root.
void add_field_xml_tree(xml_tree* t, const char* name, const char* text);
