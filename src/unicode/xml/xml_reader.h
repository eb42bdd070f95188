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

// Creates a tag filter for the built-in XML reader: the XML declaration is
// required, no tag is inline and no element names are listed (every tag
// becomes an element). The caller frees it with free_xml_tag_filter. Returns
// null when memory runs out.
xml_tag_filter* new_xml_tag_filter(void);
// Resets the filter f to the state of a new one: the declaration required,
// the inline and element names emptied, element-list mode off. Nothing for a
// null f.
void clear_xml_tag_filter(xml_tag_filter* f);
// Frees the filter f with its inline and element name sets. A tree read with
// it keeps a pointer to it until its next read, so free it after that read;
// null is accepted and does nothing.
void free_xml_tag_filter(xml_tag_filter* f);
// The header-required flag, 0 for null.
uint32_t get_header_required_xml_tag_filter(xml_tag_filter* f);
// Sets whether a document read with the filter f must begin with an XML
// declaration: flag non-zero requires it (a text without one fails to read),
// 0 reads it from its first tag. Nothing for a null f.
void set_header_required_xml_tag_filter(xml_tag_filter* f, uint32_t flag);
// Adds the tag name, lowercased, to the inline names of the filter f: such a
// tag (matched ignoring ASCII case) stays raw text inside its parent instead
// of becoming an element. Nothing for a null f or name.
void add_inline_xml_tag_filter(xml_tag_filter* f, const char* name);
// Adds name, lowercased, to the element names of the filter f and turns element-list mode on:
// from then on, documents read with f make elements only of the tags whose name (ignoring ASCII
// case) is in that list, every other tag staying raw text inside its parent. Nothing for a null
// f or name. Returns nothing.
void add_element_xml_tag_filter(xml_tag_filter* f, const char* name);
// 1 when the tag name is inline under f, else 0 (0 for a null filter or name).
int32_t is_inline_xml_tag_filter(xml_tag_filter* f, const char* name);

// ---- reading

// Clears t, reads text without a filter; loaded := 1. 1 read, 0 failed (a read that
// lost an allocation fails with an empty tree).
int32_t parse_str_xml_tree(xml_tree* t, const char* text);
// Empties the tree t and reads the NUL-terminated XML text (null reads as "")
// into it, with the tag filter f deciding which tags stay inline text and
// whether the declaration is required (a null f requires it and keeps every
// tag). f stays the caller's; t points at it until its next read. Sets t's
// loaded flag. Returns 1 when read, 0 when the text is empty, lacks a required
// declaration, is malformed or memory ran out (t is then empty, apart from the
// declaration attributes read before a faulty header); parse messages go to the
// debug stream. t must not be null.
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
