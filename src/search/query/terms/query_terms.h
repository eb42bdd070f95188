// Query terms from query text: a bracketed query string cut into items, each
// item a word, a phrase or a boolean expression; a plain query word as a
// word, a phrase, or the OR of the terms its wildcard or regular expression
// expands to; a parsed query tree as words, phrases, alternatives, sequences
// and proximity groups. The vterms made belong to the given set (for query
// strings, the context's term pool); words the index lacks become kind-0
// vterms of term 100000000, which match nothing. Nothing is reported.
//
// A chunk record is a vterm's document filter state: each vterm made here
// receives a copy of the request's, and, when a chunk number other than
// 100000000 is given, that number as its only chunk (words and phrases).
#pragma once
#include <stdint.h>

struct d_string;
struct d_strings;
struct int_array;
struct qix;
struct qix_alph;
struct qix_query_context;
struct qix_term_filter;
struct query_tree;
struct scratch_pool;
struct vterm;
struct vterm_set;

// Item types of a query string.
enum : uint32_t { QUERY_ITEM_WORD = 0, QUERY_ITEM_PHRASE = 1, QUERY_ITEM_EXPRESSION = 2 };

// Appends the items of query and their types: a word; a phrase between two
// "^" (the "^" dropped); a group between two of the same "|", "&" or "!"
// (kept). Outside brackets, "-", digits and ASCII letters make words and
// anything else separates them. Returns the number of items, or 0 when a
// bracket is left open (the items found are appended all the same).
uint32_t split_query_items(d_strings* items, int_array* types, const char* query);

// One item of a query string: type 0 a word (kind 0), 1 a phrase (kind 1),
// 2 a boolean expression (kind 2: "|" OR, "&" AND, "!" NOT over its items,
// each added to the context's term pool). 1 on success; 0 for an unknown
// type, or an expression with no item or a failing one (its other items stay).
uint32_t init_text_vterm(vterm* v, const char* text, uint32_t type, const qix_term_filter* request_chunks,
                         qix_query_context* context, qix_alph* alph);

// One plain query word: "^..." a regular expression (one level of backslash
// escaping removed); a word with an unescaped "*" the anchored pattern of its
// lowered text, "*" as ".*" and every other pattern character escaped; else
// a phrase of the lowered text (a single word becomes kind 0). Patterns are
// expanded over the index's terms: none gives kind 0 of term 100000000, one
// kind 0, more an OR of kind-0 children. Returns 0.
uint32_t init_plain_vterm(vterm* v, const char* text, uint32_t chunk, vterm_set* set,
                          const qix_term_filter* request_chunks, qix* index, qix_query_context* context);

// A query text parsed into a tree and converted; 1 with the vterm unchanged
// when the text does not parse, else 0.
uint32_t init_query_vterm(vterm* v, const char* text, uint32_t chunk, vterm_set* set,
                          const qix_term_filter* request_chunks, qix* index, qix_query_context* context);

// Converts node into v (children added to the set): a word kind 0; a phrase
// kind 1; alternatives an OR (wildcards expanded; with one usable child the
// OR becomes that child, with none a word of term 100000000); a sequence an
// ORDDIST of parameter (words - 1); a proximity group an ORDDIST of the
// context's proximity window. Returns the node's word count (1 for all but
// phrases, which count their words), 0 for an unknown type (v unchanged).
uint32_t init_query_tree_vterm(vterm* v, const query_tree* node, uint32_t chunk, vterm_set* set,
                               const qix_term_filter* request_chunks, qix* index, qix_query_context* context);

// True when word holds a "*" that no backslash escapes.
bool has_unescaped_star_query_terms(const char* word);
// Appends to out the anchored pattern of a wildcard word: "^", the word
// lowered with each "*" as ".*" and every other pattern character escaped (an
// escaped character keeps its backslash), then "$".
void wildcard_pattern_query_terms(d_string* out, const char* word);

// The query tree of simple-query text: words and double-quoted phrases
// between blanks, "+" before one allowed, a backslash before any of
// -\"+{}* taking it literally. A word is a word node (lowered outside
// "{...}", the braces dropped), or alternatives over the anchored pattern of
// a word holding an unescaped "*"; a phrase is a phrase of its words (split
// at blanks), a sequence of them when one is a wildcard; several terms form a
// proximity group, one term is the tree. None, with a warning saying why, for
// text without a term, a phrase left open or empty, a backslash before
// another character, a lone "+" or "-", or an excluded ("-") term, which no
// node can hold. settings and pool are not used.
query_tree* parse_query_tree(const char* text, const void* settings, scratch_pool* pool);
