// The built-in XML reader: lenient, single pass, made for document fields.
//
// The text is split into tag tokens and text tokens; the XML declaration is
// checked; elements, attributes and text items are built from the tokens. No
// entity reference is decoded, comments vanish, and a CDATA section arrives
// as one verbatim text item. Text runs lose their leading white space.
//
// A tag filter decides which tags stay raw text inside their parent (inline
// tags) and whether the declaration is required. In element-list mode (once an
// element name was added) every tag that is not an element name is inline;
// otherwise only the inline names are.
//
// Open elements live on an explicit stack, so nesting depth is bounded only by
// memory. A failed read leaves an empty tree (the declaration attributes read
// before a missing or faulty header excepted). Parse messages go to the debug
// stream (print_debug_line).
#pragma once
#include <stdint.h>

#include "unicode/xml/xml_tree.h"

// ---- tag filter

// New filter: header required, no names; null when no memory.
xml_tag_filter* new_xml_tag_filter(void);
// Back to the state of a new filter.
void clear_xml_tag_filter(xml_tag_filter* f);
// Frees both name sets and the record; nothing for null.
void free_xml_tag_filter(xml_tag_filter* f);
// The header-required flag, 0 for null.
uint32_t get_header_required_xml_tag_filter(xml_tag_filter* f);
// Stores the flag; nothing for null.
void set_header_required_xml_tag_filter(xml_tag_filter* f, uint32_t flag);
// Adds the lowercased name to the inline names; nothing for null.
void add_inline_xml_tag_filter(xml_tag_filter* f, const char* name);
// Adds the lowercased name to the element names and turns element-list mode on.
void add_element_xml_tag_filter(xml_tag_filter* f, const char* name);
// 1 when the tag name is inline under f, else 0 (0 for a null filter or name).
int32_t is_inline_xml_tag_filter(xml_tag_filter* f, const char* name);

// ---- reading

// Clears t, reads text without a filter; loaded := 1. 1 read, 0 failed (a read that
// lost an allocation fails with an empty tree).
int32_t parse_str_xml_tree(xml_tree* t, const char* text);
// The same under filter f (the caller's; t records it until the next read).
int32_t parse_str_filtered_xml_tree(xml_tree* t, const char* text, xml_tag_filter* f);

// ---- steps, exposed for tests

// Splits text into the list's tokens.
void tokenize_xml_token_list(xml_token_list* l, const char* text);
// Empties the list, keeping its records.
void reset_xml_token_list(xml_token_list* l);
// New empty list; null when no memory.
xml_token_list* new_xml_token_list(void);
// Frees records, buffer and list; nothing for null.
void free_xml_token_list(xml_token_list* l);
