// The bsearch query language over an index: the same texts the host's tree
// parser reads, parsed straight into a request's query terms (vterms). Every
// node comes from the request's vterm set, so the set lists them in creation
// order; a term's text is resolved against the index (escapes, wildcards,
// regular expressions) by the query-term layer, and a boolean term
// (_field=^value^) becomes the exact-value field term of a text field.
//
// A text that does not parse gives no root; the nodes made before the failing
// token stay in the set, which owns them. Nothing is reported: the failure is
// in the parse context's run context.
//
// Also here: the syntax-check parser the host uses, which builds nothing and
// refuses boolean terms and unescaped braces.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct expr_parser;
struct expr_parse_context;
struct qix;
struct qix_query_context;
struct qix_search_query;
struct qix_term_filter;
struct qix_vocabulary;
struct qlex_run_context;
struct vterm;
struct vterm_set;

// The lexer table both bsearch parsers over the index and for the host share.
extern const char* const BSEARCH_LEXER_TABLE;

// out = raw with every backslash dropped and the byte after it taken
// literally (a final backslash dropped); false when out cannot grow.
bool unescape_term_bsearch_query(d_string* out, const char* raw);

// A caller's reusable parse state: the run context and two scratch strings
// (the unescaped value and the encoded field term of a boolean term).
struct bsearch_query_context {
  qlex_run_context* run;
  d_string* unescaped;  // capacity 128
  d_string* encoded;    // capacity 128
};
static_assert(sizeof(bsearch_query_context) == 24);

// The parser over the index; null when it cannot be built.
expr_parser* new_bsearch_query_expr_parser(void);
// A new parse context; null when no memory.
bsearch_query_context* new_bsearch_query_expr_context(void);
// Frees the context. Nothing for null.
void free_bsearch_query_expr_context(bsearch_query_context* c);

// The root vterm of text, every node taken from set and given a copy of
// filter; lookup's alphabet and field names resolve terms and fields. Null
// when the text does not parse or a node cannot be had.
vterm* parse_vterm_with_pool_bsearch_query_expr(expr_parser* parser, bsearch_query_context* c, const char* text,
                                                vterm_set* set, const qix_term_filter* filter,
                                                qix_vocabulary* lookup, qix* index, qix_query_context* context);

// The same over query's term set and term filter.
vterm* parse_vterm_bsearch_query_expr(expr_parser* parser, bsearch_query_context* c, const char* text,
                                      qix_search_query* query, qix_vocabulary* lookup, qix* index,
                                      qix_query_context* context);
// The same, the root's number in the term set stored as query's root term; 1,
// or 0 when no root was made.
uint32_t parse_query_bsearch_query_expr(expr_parser* parser, bsearch_query_context* c, const char* text,
                                        qix_search_query* query, qix_vocabulary* lookup, qix* index,
                                        qix_query_context* context);

// The syntax-check parser: no boolean term, no unescaped brace, no node
// built; null when it cannot be built. Released with free_expr_parser.
expr_parser* new_bsearch_syntax_parser(void);
// 1 when text is a valid query for the syntax-check parser, else 0 (also for
// a missing argument).
uint32_t check_syntax_bsearch_query(expr_parser* parser, expr_parse_context* handle, const char* text);
