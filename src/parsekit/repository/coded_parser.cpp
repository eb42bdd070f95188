// Building the toolkit's own parsers from rule tables.
#include "parsekit/repository/coded_parser.h"

#include <string.h>

#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy_builder.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"

namespace {

// Splits right at blanks into terms (emptied first).
void split_terms(d_strings* terms, const char* right) {
  // Clearing first lets one list serve rule after rule. "e PLUS e" is cut at lengths 1, 4 and 1
  // into three terms, and an empty right side leaves the list empty.
  clear_d_strings(terms);
  while (*right) {
    size_t n = strcspn(right, " ");
    append_n_d_strings(terms, right, (uint32_t)n);
    right += n;
    while (*right == ' ') right++;
  }
}

// An unknown name gives null, which the caller passes on as the rule's function.
qy_action_fn action_named(const named_action* actions, uint32_t n, const char* name) {
  for (uint32_t i = 0; i < n; i++)
    if (strcmp(actions[i].name, name) == 0) return actions[i].fn;
  return nullptr;
}

// True when the tables have rule 0 and then rules of the same lengths and
// action names.
bool same_rules(const qy_lri* t, const coded_rule* rules, uint32_t n) {
  // Rule 0 is the added root rule with one symbol on its right, so n table rules must show up as n
  // + 1 rules, and rule i of the table is rule i + 1 here.
  if (t->rule_count != n + 1 || t->rule_lengths[0] != 1) return false;
  for (uint32_t i = 0; i < n; i++) {
    // One more than the number of blanks: "e PLUS e" has two, so length 3. This relies on single
    // blanks between symbols.
    uint32_t length = 1;
    for (const char* p = rules[i].right; *p; p++) length += *p == ' ';
    const char* name = get_static_d_strings(i + 1, t->action_names);
    if (t->rule_lengths[i + 1] != length || !name || strcmp(name, rules[i].action ? rules[i].action : "") != 0)
      return false;
  }
  return true;
}

// The lexer at *held when there is one; else the one build makes (with
// context), stored at *held (a reference) when held is not null. The caller
// receives a reference of its own; null when no memory.
qlex* held_or_built_lexer(qlex** held, qlex* (*build)(qy_context*), qy_context* context) {
  qlex* lexer = held ? *held : nullptr;
  if (!lexer) {
    lexer = build(context);
    if (!lexer) return nullptr;
    if (held) {
      // A new lexer gets two holds when held is set, this one for *held and the one below for the
      // caller.
      lexer->refcount++;
      *held = lexer;
    }
  }
  lexer->refcount++;
  return lexer;
}

}  // namespace

qy* build_coded_parser_qy(qlex* lexer, const coded_language* language) {
  const coded_rule* rules = language->rules;
  uint32_t rule_count = language->rule_count;
  const named_action* actions = language->actions;
  uint32_t action_count = language->action_count;
  qy_action_fn accept = language->accept;
  const char* root = language->root;
  qy_builder* b = new_qy_builder();
  d_strings* terms = new_d_strings(8);
  qy_lri* tables = nullptr;
  if (b && terms && set_lexer_qy_builder(b, lexer)) {
    add_root_qy_builder(b, root);
    for (uint32_t i = 0; i < rule_count; i++) {
      const coded_rule& r = rules[i];
      split_terms(terms, r.right);
      uint32_t rule = add_rule_qy_builder(b, r.head, terms, r.action);
      if (r.action) set_rule_action_qy_builder(b, rule, action_named(actions, action_count, r.action), r.action);
    }
    if (accept) set_accept_callback_qy_builder(b, accept);
    // The builder is given up to this call, so b is cleared to keep the cleanup below from freeing
    // it again.
    tables = build_qy_lri(b);
    b = nullptr;
  }
  if (b) free_qy_builder(b, 0);
  if (terms) free_d_strings(terms, 0);
  qy* parser = tables ? new_qy(tables) : nullptr;
  // Without a parser to own them, the tables are still this function's to free.
  if (tables && !parser) free_qy_lri(tables, 0);
  return parser;
}

uint32_t bind_coded_parser_qy(qy* parser, const coded_language* language) {
  // The rules are compared before anything is bound, so a parser that does not match is left as it
  // was.
  if (!parser || !parser->tables || !same_rules(parser->tables, language->rules, language->rule_count)) return 0;
  const named_action* actions = language->actions;
  uint32_t action_count = language->action_count;
  qy_action_fn accept = language->accept;
  d_strings* names = new_d_strings(action_count);
  ptr_array* functions = new_ptr_array(action_count);
  if (names && functions) {
    for (uint32_t i = 0; i < action_count; i++) {
      append_d_strings(names, actions[i].name);
      // Entry i here belongs to name i, so both arrays must be filled in the same order.
      set_ptr_array(functions, i, (void*)actions[i].fn);
    }
    bind_callbacks_qy(parser, action_count, names, functions);
    if (accept) set_accept_callback_qy(parser, accept);
  }
  if (names) free_d_strings(names, 0);
  free_array(functions);
  return 1;
}

qy* build_language_parser_qy(const coded_language* language, qlex** held, qlex* (*build)(qy_context*),
                             qy_context* context) {
  qlex* lexer = held_or_built_lexer(held, build, context);
  if (!lexer) return nullptr;
  qy* parser = build_coded_parser_qy(lexer, language);
  // Gives back the caller's hold whether or not a parser was made; a reference stored at *held
  // stays.
  free_qlex(lexer, 0);
  return parser;
}
