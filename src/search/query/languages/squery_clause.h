// SQUERY clauses: the simple query (words and double-quoted phrases, each
// plain, "+" required or "-" excluded) extended by embedded bsearch queries
// between the two-byte delimiters \( and \), turned into one OR tree of the
// request's vterms and registered in the search query as a weighted OR.
//
// Before parsing, the text is re-spaced through the index's tokenizer: two
// adjacent CJK tokens get a blank between them, so a query written without
// spaces still gives one item per word.
//
// A text that does not parse, or an embedded query that does not parse as
// bsearch, makes the clause fail; nothing is registered then (the nodes made
// stay in the term set, which owns them). Nothing is reported.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct bsearch_query_context;
struct expr_parser;
struct object_pool;
struct qix;
struct qix_query_context;
struct qix_search_query;
struct qix_vocabulary;
struct qlex_run_context;
struct vterm;

struct embedded_bsearch_squery_context {
  qlex_run_context* run;
  object_pool* strings;   // scratch d_strings
  object_pool* lists;     // item lists (d_strings)
};
static_assert(sizeof(embedded_bsearch_squery_context) == 24);

// The parser; null when it cannot be built. Released with free_expr_parser.
expr_parser* new_embedded_bsearch_squery_parser(void);
// A new parse context; null when no memory.
embedded_bsearch_squery_context* new_embedded_bsearch_squery_context(void);
// Frees both pools, the run context and the context. Nothing for null.
void free_embedded_bsearch_squery_context(embedded_bsearch_squery_context* c);

// Parses text into a tree of query's vterms and adds it as an OR of weight
// (under TYPE_QUERY_LOGIC AND: as a child of the AND that the first OR
// holds). bsearch and bsearch_context parse the embedded queries. Sets the
// query's squery-variant switch when the text has an embedded query or an
// existing OR holds a positional operator. 1, or 0 when the text or one of
// its embedded queries does not parse, or no memory.
uint32_t add_squery_clause_qix(expr_parser* parser, embedded_bsearch_squery_context* c, const char* text,
                               qix_search_query* query, qix_vocabulary* lookup, float weight, qix* index,
                               expr_parser* bsearch, bsearch_query_context* bsearch_context,
                               qix_query_context* context);

// 1 when v is an operator other than OR, AND and NOT, or an OR, AND or NOT
// with such an operator beneath it through OR, AND and NOT nodes; else 0.
uint32_t has_positional_operator_vterm(vterm* v);
