// Lexers from lexer-table text, and the lexer-table language itself.
//
// A table is a list of rows "[start,"literal","TYPE",next]" or
// "[start,/expression/,"TYPE",next]": a decimal start state, a comma with at
// most one blank on each side, a double-quoted literal (backslash-quote keeps
// a quote inside) or a slash-delimited regular expression (a backslash keeps
// any byte inside), the token type in double quotes, and the decimal next
// state. Anything outside rows is skipped, as long as it holds no "[". There
// must be at least one row. A literal is unescaped (\\ and \" give one byte,
// a backslash before another byte stays, a final one is dropped); an
// expression is compiled as written.
//
// A token type's class is the number of distinct types named before it in the
// table. Within one lexer state, when two rows accept the same text with
// different actions, the earlier row keeps it.
#pragma once
#include <stdint.h>

struct qlex;
struct qlex_builder;
struct qy;
struct qy_context;

// The lexer of the table text (count 0). Null when the text is not a table
// or a row's expression does not compile; the reason is then in the
// context's run context. The table's parser is the repository's, or one built
// for the call; a null context stands for a temporary one.
qlex* build_from_str_qlex(const char* text, qy_context* context);
// Adds the compiled expression to lexer state s, its accepting states ending
// on the rule's action: it replaces a state automaton that has only its start
// state, else joins it, the earlier rules keeping the texts both accept. 1, or
// 0 when s is not a state ("QLEX_BUILDER_STATE does not exist (id = %u)\n") or
// the expression does not compile (the reason in the context's run context).
uint32_t add_regex_rule_qlex_builder(qlex_builder* b, uint32_t s, const char* expression, uint32_t next,
                                     const char* token_type, const char* output, qy_context* context);

// ---- the lexer-table language

// Its lexer, built by code, the expression rows compiled with context (count 0).
qlex* build_lexfile_lexer_qlex(qy_context* context);
// Its parser, built by code over the repository's lexer (one built with
// context when there is none); count 0.
qy* build_lexfile_parser_qlex(qy_context* context);
// Binds the two row actions of a parser of the language read from a stream:
// 1, or 0 (nothing bound) when its rules are not the language's.
uint32_t bind_lexfile_parser_qlex(qy* parser);
