// The XML writer and the escaping of the five XML-significant characters.
//
// The writer prints a tree or an element as indented XML, two blanks per
// level, one item per line; it escapes nothing (names, values and texts go
// out byte for byte). It works without recursion, so any depth prints.
//
// Escaping replaces & < > " ' by &amp; &lt; &gt; &quot; &apos;; every other
// byte, UTF-8 included, is copied. Decoding reverses the first four in one
// pass and leaves "&apos;" and every other reference alone.
#pragma once
#include <stdint.h>

#include "unicode/xml/xml_tree.h"

struct d_string;

// Appends the text form of e at depth to out.
void format_xml_element(xml_element* e, uint32_t depth, d_string* out);
// Prints the XML tree t to standard output and flushes it: the declaration line "<?xml" with
// the tree's declaration attributes and " ?>", then the root element with everything under it
// as indented text (only the declaration line for a tree with no root). Nothing is printed when
// no memory; write errors are not reported. t must not be null. Returns nothing.
void print_xml_tree(xml_tree* t);
// Prints the element e and its whole subtree to standard output as XML, one
// tag or text item per line, indented two blanks per level starting at depth;
// names, attribute values and texts are printed unescaped. A null e, or no
// memory for the output buffer, prints nothing (no report).
void print_xml_element(xml_element* e, uint32_t depth);

// out := text with all five replacements; returns out's buffer.
const char* escape_xml_d_string(const char* text, d_string* out);
// Empties out and stores in it the NUL-terminated text with & < > " replaced
// by &amp; &lt; &gt; &quot;; the apostrophe and every other byte are copied.
// Returns out's buffer (owned by out). Neither text nor out may be null.
const char* escape_xml_no_apos_d_string(const char* text, d_string* out);
// Appends the escaped first length bytes of text (-1: up to its NUL; 0 or another
// negative: nothing); the apostrophe is replaced only when apos is not 0.
void append_escaped_xml_d_string(const char* text, int32_t length, int32_t apos, d_string* out);
// Replaces the text of out with the NUL-ended text in which each "&amp;", "&lt;", "&gt;" and
// "&quot;" is decoded to "&", "<", ">" and '"'; every other byte, other references included, is
// copied as it is. Returns out's buffer, owned by out. text and out must not be null and must
// not overlap.
const char* unescape_xml_d_string(const char* text, d_string* out);
