// Parsers the toolkit builds by code: a grammar given as a table of rules and
// a table of named actions. The names stay in the tables, so a parser saved
// and read back is bound again by name.
#pragma once
#include <stdint.h>

#include "parsekit/lr_parser/qy.h"

struct qlex;

// One rule: head ::= right (symbols separated by one blank), with its action
// name, or null for a pass-through rule.
struct coded_rule {
  const char* head;
  const char* right;
  const char* action;
};

struct named_action {
  const char* name;
  qy_action_fn fn;
};

// A language built by code: rule 0 "__ROOT ::= root", then the rules.
struct coded_language {
  const char* root;
  const coded_rule* rules;
  uint32_t rule_count;
  const named_action* actions;
  uint32_t action_count;
  qy_action_fn accept;  // null: none
};

struct qy_context;

// The language's parser over lexer (whose alphabet gains the grammar's
// symbols), each action bound to its function; count 0. Null when no memory.
qy* build_coded_parser_qy(qlex* lexer, const coded_language* language);
// The same over the lexer at *held when there is one; else over the one
// build makes (with context), stored at *held (a reference) when held is not
// null. Null when no memory.
qy* build_language_parser_qy(const coded_language* language, qlex** held, qlex* (*build)(qy_context*),
                             qy_context* context);
// When the parser's rules have the lengths and action names of the language's
// (a parser read from a stream may hold anything), binds the actions by name
// (bind_callbacks_qy) and the acceptance callback, and returns 1; else binds
// nothing and returns 0.
uint32_t bind_coded_parser_qy(qy* parser, const coded_language* language);
