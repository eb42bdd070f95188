// Parsers from grammar text, and the grammar language itself.
//
// A grammar text starts with "#ROOT ::= X" at its first byte; then one rule a
// line: "head ::= symbols", blanks or tabs between the words, and optionally
// an action name in braces after the last symbol. A symbol is a nonterminal
// when it heads a rule; the others are the lexer's token types. The action
// names stay unbound until the owner binds them (map_callback_to_name_qy_lri,
// bind_callbacks_qy).
#pragma once
#include <stdint.h>

struct qlex;
struct qy;
struct qy_context;

// The grammar-language lexer table, one row a line.
extern const char* const GRAMMAR_LEXER_TABLE_QY;

// The parser of the grammar text over lexer (whose alphabet gains the
// grammar's symbols); count 0. Null when the text is not a grammar (the
// reason in the context's run context) or its tables cannot be built. The
// grammar language's parser is the repository's, or one built for the call; a
// null context stands for a temporary one. The lexer's count is what it was
// unless the parser holds it: a caller whose build failed still owns it.
qy* build_from_str_qy(const char* grammar, qlex* lexer, qy_context* context);

// ---- the grammar language

// Its lexer, from its lexer table (count 0).
qlex* build_grammar_lexer_qy(qy_context* context);
// Its parser, built by code over the repository's lexer (one built with
// context when there is none); count 0.
qy* build_grammar_parser_qy(qy_context* context);
// Binds the five actions of a parser of the language read from a stream: 1,
// or 0 (nothing bound) when its rules are not the language's.
uint32_t bind_grammar_parser_qy(qy* parser);
