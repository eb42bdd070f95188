// Parsers from grammar text: the grammar language (its lexer from its table,
// its parser by code) and the actions that fill a qy builder.
#include "parsekit/repository/qy_text.h"

#include "parsekit/repository/coded_parser.h"
#include "parsekit/repository/parse_repository.h"
#include "parsekit/repository/qlex_text.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "parsekit/lr_parser/qy_builder.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

const char* const GRAMMAR_LEXER_TABLE_QY =
    "[0,\"#ROOT\",\"ROOT\",2]\n"
    "[0,/\\W+/,\"__ignore\",0]\n"
    "[1,/\\w+/,\"HEAD\",2]\n"
    "[1,/\\W+/,\"__ignore\",1]\n"
    "[2,/[ \\t]+/,\"__ignore\",3]\n"
    "[3,\"::=\",\"__ignore\",4]\n"
    "[4,/[ \\t]+/,\"__ignore\",5]\n"
    "[5,\"{\",\"__ignore\",7]\n"
    "[5,/\\w+/,\"TERM\",6]\n"
    "[6,/[ \\t]+/,\"__ignore\",5]\n"
    "[6,/[\\n\\r]+/,\"__ignore\",1]\n"
    "[7,/\\w+/,\"CALLBACK\",8]\n"
    "[7,/\\s+/,\"__ignore\",7]\n"
    "[8,\"}\",\"__ignore\",1]\n"
    "[8,/\\s+/,\"__ignore\",8]\n";

namespace {

// The user context of the grammar actions: the builder and the term lists
// made so far (freed after the parse, whatever its outcome).
struct grammar_holder {
  qy_builder* builder;
  ptr_array* lists;
  uint32_t list_count;
};

// True when v is one of the term lists made so far (the latest first): tables
// read from a stream may put a list where a token belongs, or the reverse.
bool is_list(const grammar_holder* h, const void* v) {
  for (uint32_t i = h->list_count; i-- > 0;)
    if (get_ptr_array(h->lists, i) == v) return true;
  return false;
}

const char* token_text(const grammar_holder* h, ptr_array* values, uint32_t i) {
  const qlex_token* t = (const qlex_token*)get_ptr_array(values, i);
  return h && t && !is_list(h, t) ? t->text->buf : nullptr;
}

d_strings* list_at(const grammar_holder* h, ptr_array* values, uint32_t i) {
  void* v = get_ptr_array(values, i);
  return h && is_list(h, v) ? (d_strings*)v : nullptr;
}

d_strings* new_list(grammar_holder* h) {
  d_strings* l = new_d_strings(8);
  if (l && !set_ptr_array(h->lists, h->list_count, l)) {
    free_d_strings(l, 0);
    return nullptr;
  }
  if (l) h->list_count++;
  return l;
}

void* add_root(void* user, ptr_array* values) {
  grammar_holder* h = (grammar_holder*)user;
  const char* root = token_text(h, values, 1);
  if (h && root && h->builder->rule_count == 0) add_root_qy_builder(h->builder, root);
  return nullptr;
}

void* add_rule(grammar_holder* h, ptr_array* values, const char* action) {
  const char* head = token_text(h, values, 0);
  d_strings* terms = list_at(h, values, 1);
  if (h && head && terms) add_rule_qy_builder(h->builder, head, terms, action);
  return nullptr;
}
void* add_plain_rule(void* user, ptr_array* values) { return add_rule((grammar_holder*)user, values, nullptr); }
void* add_rule_with_callback(void* user, ptr_array* values) {
  const char* action = token_text((grammar_holder*)user, values, 2);
  return action ? add_rule((grammar_holder*)user, values, action) : nullptr;
}

void* single_term_list(void* user, ptr_array* values) {
  grammar_holder* h = (grammar_holder*)user;
  const char* term = token_text(h, values, 0);
  if (!term) return nullptr;
  d_strings* l = new_list(h);
  if (l) append_d_strings(l, term);
  return l;
}

// The right recursion delivers the later terms first: the term goes before them.
void* prepend_term(void* user, ptr_array* values) {
  grammar_holder* h = (grammar_holder*)user;
  const char* term = token_text(h, values, 0);
  d_strings* rest = list_at(h, values, 1);
  if (!term || !rest) return nullptr;
  d_strings* l = new_list(h);
  if (!l) return nullptr;
  append_d_strings(l, term);
  concat_d_strings(l, rest);
  return l;
}

constexpr named_action GRAMMAR_ACTIONS[] = {
    {"add_root_to_qy_builder_o", add_root},
    {"add_rule_to_qy_builder_o", add_plain_rule},
    {"add_rule_with_callback_to_qy_builder_o", add_rule_with_callback},
    {"make_single_term_list_qy_builder_o", single_term_list},
    {"prepend_to_term_list_qy_builder_o", prepend_term},
};

// Rule 0 is "__ROOT ::= grammar".
constexpr coded_rule GRAMMAR_RULES[] = {
    {"grammar", "root rule_list", nullptr},
    {"root", "ROOT TERM", "add_root_to_qy_builder_o"},
    {"rule_list", "rule", nullptr},
    {"rule_list", "rule rule_list", nullptr},
    {"rule", "HEAD term_list", "add_rule_to_qy_builder_o"},
    {"rule", "HEAD term_list CALLBACK", "add_rule_with_callback_to_qy_builder_o"},
    {"term_list", "TERM", "make_single_term_list_qy_builder_o"},
    {"term_list", "TERM term_list", "prepend_to_term_list_qy_builder_o"},
};

constexpr coded_language GRAMMAR = {"grammar",
                                    GRAMMAR_RULES,
                                    sizeof GRAMMAR_RULES / sizeof GRAMMAR_RULES[0],
                                    GRAMMAR_ACTIONS,
                                    sizeof GRAMMAR_ACTIONS / sizeof GRAMMAR_ACTIONS[0],
                                    nullptr};

}  // namespace

qy* build_from_str_qy(const char* grammar, qlex* lexer, qy_context* context) {
  if (!grammar || !lexer) return nullptr;
  qy_context* own = context ? nullptr : new_qy_context();
  qy_context* c = context ? context : own;
  if (!c) return nullptr;
  // Hold the lexer for the call: the builder takes and drops its own
  // reference, and dropping it must not free a lexer the caller still owns
  // when no parser results.
  lexer->refcount++;
  parse_repository* r = get_parse_repository();
  qy* parser = r && r->grammar_parser ? r->grammar_parser : build_grammar_parser_qy(c);
  if (parser) parser->refcount++;
  grammar_holder h{new_qy_builder(), new_ptr_array(16), 0};
  qy* out = nullptr;
  if (parser && h.builder && h.lists && set_lexer_qy_builder(h.builder, lexer) &&
      parse_str_qy(&h, grammar, parser, c->run)) {
    qy_lri* tables = build_qy_lri(h.builder);
    h.builder = nullptr;
    out = tables ? new_qy(tables) : nullptr;
    if (tables && !out) free_qy_lri(tables, 0);
  }
  if (h.builder) free_qy_builder(h.builder, 0);
  for (uint32_t i = 0; i < h.list_count; i++) free_d_strings((d_strings*)get_ptr_array(h.lists, i), 0);
  free_array(h.lists);
  if (parser) free_qy(parser, 0);
  free_qy_context(own, 0);
  lexer->refcount--;
  return out;
}

qlex* build_grammar_lexer_qy(qy_context* context) { return build_from_str_qlex(GRAMMAR_LEXER_TABLE_QY, context); }

qy* build_grammar_parser_qy(qy_context* context) {
  parse_repository* r = get_parse_repository();
  return build_language_parser_qy(&GRAMMAR, r ? &r->grammar_lexer : nullptr, build_grammar_lexer_qy, context);
}

uint32_t bind_grammar_parser_qy(qy* parser) { return bind_coded_parser_qy(parser, &GRAMMAR); }
