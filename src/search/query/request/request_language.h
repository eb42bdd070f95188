// The index request language: one request a line, compiled at run time by
// the parser toolkit from a lexer table and a grammar.
//
// Requests: FSEARCH, BSEARCH and QASEARCH (clauses into the request tree),
// ISEARCH, CSEARCH, RELDOC, PING and GETDOC, each optionally after "MORE ";
// the forms "_FSEARCH", "_BSEARCH", "_QASEARCH", "_CSEARCH" and "_GETDOC"
// that servers send each other parse alike. Every request but GETDOC ends
// with "ENDRQ" and nothing after it; GETDOC takes the rest of the line as its
// URL. Values stay as written: quotes and braces around them are dropped, no
// escape is undone except a TERMS_TO_IGNORE value's backslash-quote.
//
// The lexer has one chain of states per request kind, entered from state 0 by
// the keyword: each clause is a fixed key, a value pattern and a fixed
// separator, so a key the request kind does not take (CLUSTERING_FIELD in a
// FSEARCH, CONCEPT_RETURN in a BSEARCH), a doubled space or a clause out of
// its place stops the scan. The NORMBOOL operators and the FSEARCH type
// clauses are ambiguous in the grammar; the driver's preference for the shift
// makes them associate to the right, which numbers the NORMBOOL groups.
//
// Parse a line with parse_str_qy(record, line, parser, run context), the
// record (a qix_protocol_parsed_obj, cleared first) as the actions' user
// object; 0 leaves the toolkit's error in the run context. The lexer and
// parser are read-only once built: any number of threads parse with them at
// once, each with its own run context and record.
#pragma once
#include <stdint.h>

struct qlex;
struct qy;
struct qy_context;

// The lexer table and the grammar, as compiled.
extern const char* const REQUEST_LEXER_TABLE_QIX;
extern const char* const REQUEST_GRAMMAR_QIX;

// The request lexer (count 0); null when the table does not build (the reason
// in the context's run context; a null context stands for a temporary one).
qlex* new_protocol_lexer_qix(qy_context* context);
// The request parser over lexer (count 0), every action of the grammar bound;
// null when the grammar does not build. The parser's tables take a reference
// on the lexer.
qy* new_request_parser_qix(qlex* lexer, qy_context* context);
