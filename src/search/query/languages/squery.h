// The simple query: a flat list of words and double-quoted phrases, each
// plain, required ("+") or excluded ("-"), parsed into a term list that the
// host reads, edits, writes back, or turns into a bsearch tree.
//
// Each term keeps its text twice. Adding by text derives the escaped text by
// a backslash before every double quote, "+", "-", "{", "}", "*" and "^" (a
// backslash itself is kept as it is); adding or setting by escaped text
// derives the text by dropping every backslash and keeping the byte after it
// (a final backslash is dropped). The parser adds the words as written, escape
// pairs included, as texts.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "search/query/languages/bsearch_tree.h"
#include "search/query/languages/expr_parser.h"
#include "search/query/languages/picoquery.h"

struct d_string;
struct d_strings;
struct int_array;

enum : int32_t { SQUERY_PLAIN = 1, SQUERY_REQUIRED = 2, SQUERY_EXCLUDED = 3 };

struct squery_terms {
  uint32_t count;
  int_array* kinds;        // 16 at creation
  d_strings* texts;        // 16 offsets, 256 bytes at creation
  d_strings* escaped_texts;
  d_string* scratch;       // capacity 64
};
static_assert(sizeof(squery_terms) == 40);
static_assert(offsetof(squery_terms, kinds) == 8);
static_assert(offsetof(squery_terms, texts) == 16);
static_assert(offsetof(squery_terms, escaped_texts) == 24);
static_assert(offsetof(squery_terms, scratch) == 32);

// Builds the parser of the simple query form (words and "quoted phrases", each plain,
// +required or -excluded), used with parse_squery; build it once and share it, and free
// it with free_expr_parser. Null when it cannot be built (no memory).
expr_parser* new_squery_parser(void);
// Appends the terms of text to list (which is not emptied first); nonzero
// when the whole text parses, else 0 with the terms read before the failing
// token kept.
uint32_t parse_squery(const char* text, squery_terms* list, expr_parser* parser, expr_parse_context* handle);

// A new empty list of simple-query terms, freed with free_squery_terms; null
// when no memory.
squery_terms* new_squery_terms(void);
// Empties the simple-query term list for reuse: count 0, every kind and text removed, the
// memory kept (a list that grew past 1,000,000 bytes shrinks). Texts read from it before
// become invalid. list must not be null.
void clear_squery_terms(squery_terms* list);
// Frees the simple-query term list with its texts and kinds; texts read from it become
// invalid. Nothing for null.
void free_squery_terms(squery_terms* list);
// The number of terms the simple-query term list holds. list must not be null.
uint32_t get_count_squery_terms(squery_terms* list);
// The kind of term index (from 0) of the simple-query term list: 1 plain, 2 required
// ("+"), 3 excluded ("-"); 0 beyond the kinds stored. list must not be null.
int32_t get_kind_squery_terms(squery_terms* list, uint32_t index);
// Sets the kind of simple-query term index (1 plain, 2 required "+",
// 3 excluded "-"; unchecked). The term count stays: an index past it stores a
// kind no term has yet. Nothing is stored when memory runs out.
void set_kind_squery_terms(squery_terms* list, uint32_t index, int32_t kind);
// The text of simple-query term index, its escapes removed; "" past the stored
// terms. The list owns the text; it stays valid until the list changes.
const char* get_text_squery_terms(squery_terms* list, uint32_t index);
// The escaped text of simple-query term index, with a backslash before every
// double quote, "+", "-", "{", "}", "*" and "^" of its text; "" past the stored
// terms. The list owns the text; it stays valid until the list changes.
const char* get_escaped_text_squery_terms(squery_terms* list, uint32_t index);
// Sets the escaped text of term index (from 0) of the simple-query term list to a copy of
// escaped, and its text to escaped with every backslash dropped (the byte after it kept).
// An index at or past the count stores the texts without adding a term. Unchanged when
// no memory. list and escaped must not be null.
void set_escaped_text_squery_terms(squery_terms* list, uint32_t index, const char* escaped);
// Appends a term by escaped text (the text derived) or by text (the escaped
// text derived).
void add_escaped_squery_terms(squery_terms* list, int32_t kind, const char* escaped);
void add_text_squery_terms(squery_terms* list, int32_t kind, const char* text);

// Empties out and writes the list, each text in double quotes after its
// "+" or "-", one blank between terms; returns out's text.
const char* write_squery_terms(squery_terms* list, d_string* out);
// Builds a bsearch query tree from the simple-query terms of list, its nodes taken from
// pool: without "+" or "-" terms an OR of the terms (a single term alone); otherwise the
// required terms must all match, the excluded ones must not, and plain terms only rank.
// Give the tree back with release_bsearch_tree. Null when no memory (nothing kept); list
// and pool must not be null.
bsearch_node* squery_to_bsearch_tree(squery_terms* list, node_pool* pool);
// Fills the list (emptied first) from a picoquery tree of the flat form: a
// term, a required or excluded term, or a list of those. 1 when converted;
// 0, the list empty, for any other shape.
int32_t picoquery_to_squery_terms(picoquery_node* root, squery_terms* list);
