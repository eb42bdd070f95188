// The INTCONSTR language: grammar, the nine actions over pooled filter nodes.
#include "search/query/languages/int_constraints.h"

#include "search/postings/filter/qix_term_filter.h"
#include "search/query/request/protocol_parsed.h"
#include "search/index/core/qix_field_names.h"
#include "search/query/languages/expr_parser.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"

namespace {

// Turns a constraint text such as (AND,_a:1,_b:[2:5]) into a tree of filter nodes. The lexer table
// and grammar drive a bottom-up parse, so the actions build terms first and then hang them under
// list and NOT nodes. The context is passed to the actions as their user pointer and carries the
// pool, the field names, the result and the list of nodes taken so far. That list lets a failed
// parse hand its nodes back, so an action has to get its nodes through take. One context serves
// one parse at a time.
const char* const LEXER_TABLE = R"LEX([0,"_","UNDERSCORE",1]
[0,"(","LPAREN",0]
[0,")","RPAREN",0]
[0,",","COMMA",0]
[0,":","COLON",0]
[0,"[","LSQUARE",0]
[0,"]","RSQUARE",0]
[0,"AND","AND",0]
[0,"OR","OR",0]
[0,"NOT","NOT",0]
[0,/[0-9]+/,"NUMBER",0]
[0,/[ \t\n\r]+/,"__ignore",0]
[1,/[^: \t\n\r]+/,"FIELD",0]
[1,/[ \t\n\r]+/,"__ignore",1]
)LEX";

// The list rule is left-recursive and is reduced before its closing parenthesis, so a list node
// exists before its AND or OR is applied. NOT accepts a single term, not a nested list. The
// actions read values by right-side position counted from 0, so changing a rule's symbols means
// changing the indexes in its action.
const char* const GRAMMAR = R"GRAM(#ROOT ::= expr
expr ::= term
expr ::= LPAREN AND expr_list RPAREN {set_unknown_to_and_expr_callback_int_constraints_expr_parser}
expr ::= LPAREN OR expr_list RPAREN {set_unknown_to_or_expr_callback_int_constraints_expr_parser}
expr ::= LPAREN NOT COMMA term RPAREN {new_not_expr_callback_int_constraints_expr_parser}
expr_list ::= COMMA expr {new_unknown_callback_int_constraints_expr_parser}
expr_list ::= expr_list COMMA expr {add_child_callback_int_constraints_expr_parser}
term ::= UNDERSCORE FIELD COLON NUMBER {new_equals_term_callback_int_constraints_expr_parser}
term ::= UNDERSCORE FIELD COLON LSQUARE NUMBER COLON RSQUARE {new_min_term_callback_int_constraints_expr_parser}
term ::= UNDERSCORE FIELD COLON LSQUARE COLON NUMBER RSQUARE {new_max_term_callback_int_constraints_expr_parser}
term ::= UNDERSCORE FIELD COLON LSQUARE NUMBER COLON NUMBER RSQUARE {new_range_term_callback_int_constraints_expr_parser}
)GRAM";

enum : uint32_t { KIND_TERM = 0, KIND_AND = 1, KIND_OR = 2, KIND_NOT = 3 };

int_constraints_context* context_of(void* user) { return (int_constraints_context*)user; }

qix_filter_node* value(ptr_array* values, uint32_t i) { return (qix_filter_node*)get_ptr_array(values, i); }

void* no_memory(void) {
  abort_parse_qy("no memory for an integer constraint");
  return nullptr;
}

// A node from the pool, listed as taken; null (the parse stopped) when no memory.
qix_filter_node* take(int_constraints_context* c, uint32_t kind) {
  qix_filter_node* n = take_qix_filter_node(c->pool);
  // The node is listed before an action can use it; one that cannot be listed goes straight back,
  // since the cleanup after a failed parse would not find it.
  if (n && !set_ptr_array(c->taken, c->taken_count, n)) {
    give_back_qix_filter_node(c->pool, n, 0);
    n = nullptr;
  }
  if (!n) return (qix_filter_node*)no_memory();
  c->taken_count++;
  n->kind = kind;
  return n;
}

uint32_t number(ptr_array* v, uint32_t i) { return (uint32_t)read_int_qix_protocol_parsed_obj(token_text_expr_parser(v, i)); }

qix_filter_node* field_term(void* user, ptr_array* v) {
  int_constraints_context* c = context_of(user);
  qix_filter_node* n = take(c, KIND_TERM);
  // Position 1 is FIELD. Without field names the term still parses, with the same number an
  // unknown field gets.
  if (n) n->field = c->fields ? find_int_field_qix(token_text_expr_parser(v, 1), c->fields) : 100000000;
  return n;
}

void* equals_term(void* user, ptr_array* v) {
  qix_filter_node* n = field_term(user, v);
  // The commas keep all the assignments under the if. _f:7 sets both bounds to 7.
  if (n) n->has_min = n->has_max = 1, n->min = n->max = number(v, 3);
  return n;
}

void* min_term(void* user, ptr_array* v) {
  qix_filter_node* n = field_term(user, v);
  // For _f:[5:] the number is at position 4, after the square bracket; has_max is left alone.
  if (n) n->has_min = 1, n->min = number(v, 4);
  return n;
}

void* max_term(void* user, ptr_array* v) {
  qix_filter_node* n = field_term(user, v);
  // In _f:[:5] the colon takes position 4, so the number is at 5.
  if (n) n->has_max = 1, n->max = number(v, 5);
  return n;
}

void* range_term(void* user, ptr_array* v) {
  qix_filter_node* n = field_term(user, v);
  if (n) n->has_min = n->has_max = 1, n->min = number(v, 4), n->max = number(v, 6);
  return n;
}

bool adopt(qix_filter_node* n, qix_filter_node* child) { return n && child && add_child_qix_filter_node(n, child); }

void* not_expr(void* user, ptr_array* v) {
  qix_filter_node* n = take(context_of(user), KIND_NOT);
  return adopt(n, value(v, 3)) ? n : no_memory();
}

void* new_list(void* user, ptr_array* v) {
  // KIND_TERM is only a placeholder here, until typed sets the list's real kind.
  qix_filter_node* n = take(context_of(user), KIND_TERM);
  return adopt(n, value(v, 1)) ? n : no_memory();
}

void* add_child(void*, ptr_array* v) {
  // Extends the list node already built, so (OR,_a:1,_b:2,_c:3) gives one OR node with three
  // children rather than a nested chain.
  qix_filter_node* n = value(v, 0);
  return adopt(n, value(v, 2)) ? n : no_memory();
}

void* typed(ptr_array* v, uint32_t kind) {
  qix_filter_node* n = value(v, 2);
  if (n) n->kind = kind;
  return n;
}

void* and_list(void*, ptr_array* v) { return typed(v, KIND_AND); }
void* or_list(void*, ptr_array* v) { return typed(v, KIND_OR); }

// Has its own accept action because user is an int_constraints_context here, not the
// tree_parse_record that accept_root_expr_parser expects.
void* accept_int_constraints(void* user, ptr_array* values) {
  context_of(user)->result = value(values, 0);
  return nullptr;
}

// Each name must match the one in braces in GRAMMAR.
const named_action_qy ACTIONS[] = {
    {"new_equals_term_callback_int_constraints_expr_parser", equals_term},
    {"new_min_term_callback_int_constraints_expr_parser", min_term},
    {"new_max_term_callback_int_constraints_expr_parser", max_term},
    {"new_range_term_callback_int_constraints_expr_parser", range_term},
    {"new_not_expr_callback_int_constraints_expr_parser", not_expr},
    {"new_unknown_callback_int_constraints_expr_parser", new_list},
    {"add_child_callback_int_constraints_expr_parser", add_child},
    {"set_unknown_to_and_expr_callback_int_constraints_expr_parser", and_list},
    {"set_unknown_to_or_expr_callback_int_constraints_expr_parser", or_list},
};

}  // namespace

expr_parser* new_int_constraints_expr_parser(void) {
  return build_expr_parser(LEXER_TABLE, GRAMMAR, ACTIONS, sizeof(ACTIONS) / sizeof(ACTIONS[0]), accept_int_constraints);
}

int_constraints_context* new_int_constraints_context(qix_filter_node_pool* pool) {
  int_constraints_context* c = (int_constraints_context*)alloc_zeroed_mem(sizeof(int_constraints_context));
  if (!c) return nullptr;
  c->pool = pool;
  c->run = new_qlex_run_context();
  c->taken = new_ptr_array(16);
  if (!c->run || !c->taken) {
    free_int_constraints_context(c);
    return nullptr;
  }
  return c;
}

void free_int_constraints_context(int_constraints_context* c) {
  if (!c) return;
  if (c->run) free_qlex_run_context(c->run, 0);
  free_array(c->taken);
  free_mem(c);
}

qix_filter_node* parse_int_constraints(expr_parser* parser, int_constraints_context* c, const char* text,
                                       qix_field_names* fields) {
  if (!parser || !c || !text || !c->pool) return nullptr;
  // Cleared first, so a failed parse cannot return the previous call's tree.
  c->result = nullptr;
  c->fields = fields;
  uint32_t ok = parse_str_qy(c, text, parser->parser, c->run);
  if (!ok || !c->result) {
    // Each node alone: its children are on the list too.
    while (c->taken_count) {
      c->taken_count--;
      qix_filter_node* n = (qix_filter_node*)get_ptr_array(c->taken, c->taken_count);
      c->taken->items[c->taken_count] = nullptr;
      give_back_qix_filter_node(c->pool, n, 0);
    }
    c->result = nullptr;
  }
  // After a success the nodes belong to the caller: the list forgets them without giving them
  // back. After a failure the count is already 0.
  for (uint32_t i = 0; i < c->taken_count; i++) c->taken->items[i] = nullptr;
  c->taken_count = 0;
  return c->result;
}
