// The BLNCONSTR language: grammar, node recycling and the accept step that
// turns the tree into boolean terms, AND groups and excluded terms.
#include "search/query/languages/boolean_constraints.h"

#include "search/postings/filter/qix_term_filter.h"
#include "search/index/core/field_terms.h"
#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "search/query/languages/bsearch_query.h"
#include "search/query/languages/expr_parser.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

// Starting id of a node, kept by a term that cannot be looked up, so a constraint on an unknown
// value still takes its place in its group instead of vanishing.
constexpr int32_t NONE = 100000000;

// A row is state, pattern, token and next state. For _color:^red^ the underscore leads to state 5,
// which reads color as FIELD and returns to 0; the caret opens state 1, red is the TERM, and state
// 2 accepts nothing but the closing caret. A brace inside a term must be escaped, and an empty
// term has no token.
const char* const LEXER_TABLE = R"LEX([0,"^","CARET",1]
[0,"\"","QUOTE",3]
[0,"_","UNDERSCORE",5]
[0,"(","LPAREN",0]
[0,")","RPAREN",0]
[0,",","COMMA",0]
[0,":","COLON",0]
[0,"=","EQUALS",0]
[0,"AND","AND",0]
[0,"OR","OR",0]
[0,"NOT","NOT",0]
[0,/[ \t\n\r]+/,"__ignore",0]
[1,/(?:[^\\\^{}]|(?:\\[\\\^"{}*]))+/,"TERM",2]
[2,"^","CARET",0]
[3,/(?:[^\\"{}]|(?:\\[\\\^"{}*]))+/,"TERM",4]
[4,"\"","QUOTE",0]
[5,/[^:= \t\n\r]+/,"FIELD",0]
[5,/[ \t\n\r]+/,"__ignore",5]
)LEX";

// NOT takes one term and an AND cannot hold another AND, so fill() can walk the tree without
// recursion. Lists are left-recursive: the first item makes the list node and later ones are
// appended to it. The names in braces must match entries of ACTIONS.
const char* const GRAMMAR = R"GRAM(#ROOT ::= expr
expr ::= term
expr ::= not_expr
expr ::= or_expr
expr ::= and_expr
term ::= UNDERSCORE FIELD colon_or_equals CARET TERM CARET {new_term_callback_boolean_constraints_expr_parser}
term ::= UNDERSCORE FIELD colon_or_equals QUOTE TERM QUOTE {new_term_callback_boolean_constraints_expr_parser}
not_expr ::= LPAREN NOT COMMA term RPAREN {new_not_expr_callback_boolean_constraints_expr_parser}
or_expr ::= LPAREN OR term_list RPAREN {set_unknown_to_or_expr_callback_boolean_constraints_expr_parser}
term_list ::= COMMA term {new_unknown_callback_boolean_constraints_expr_parser}
term_list ::= term_list COMMA term {add_child_callback_boolean_constraints_expr_parser}
and_expr ::= LPAREN AND and_expr_child_list RPAREN {set_unknown_to_and_expr_callback_boolean_constraints_expr_parser}
and_expr_child_list ::= COMMA and_expr_child {new_unknown_callback_boolean_constraints_expr_parser}
and_expr_child_list ::= and_expr_child_list COMMA and_expr_child {add_child_callback_boolean_constraints_expr_parser}
and_expr_child ::= term
and_expr_child ::= not_expr
and_expr_child ::= or_expr
colon_or_equals ::= COLON
colon_or_equals ::= EQUALS
)GRAM";

// Lives on the stack of parse_boolean_constraints for one parse. lookup and context may be null;
// filter has been checked.
struct action_record {
  boolean_constraints_context* parse;
  qix_term_filter* filter;
  qix_vocabulary* lookup;
  qix_query_context* context;
};

action_record* record_of(void* user) { return (action_record*)user; }

// Position i counts the symbols of the rule from 0, punctuation included: in LPAREN NOT COMMA term
// RPAREN the term is 3.
boolean_constraint_node* value(ptr_array* values, uint32_t i) {
  return (boolean_constraint_node*)get_ptr_array(values, i);
}

// Leaves the children alone, because the context lists them as nodes of their own and freeing them
// here would free them twice.
void free_node(boolean_constraint_node* n) {
  if (!n) return;
  free_array(n->children);
  free_mem(n);
}

void* no_memory(void) {
  abort_parse_qy("no memory for a boolean constraint");
  return nullptr;
}

// The last free node or a new one, reset to kind, and listed as in use; null
// (the parse stopped) when no memory.
boolean_constraint_node* take(action_record* r, int32_t kind) {
  boolean_constraints_context* c = r->parse;
  boolean_constraint_node* n = nullptr;
  if (c->free_count) {
    c->free_count--;
    n = (boolean_constraint_node*)get_ptr_array(c->spare, c->free_count);
    // The slot is cleared as the node leaves, so a node is on one of the two lists at a time.
    c->spare->items[c->free_count] = nullptr;
  } else {
    n = (boolean_constraint_node*)alloc_zeroed_mem(sizeof(boolean_constraint_node));
    // A node without its child array is not handed out, which lets the other functions use
    // children unchecked.
    if (n && !(n->children = new_ptr_array(8))) {
      free_mem(n);
      n = nullptr;
    }
  }
  // The used list is how recycle() finds the node again, so one that cannot be listed is freed at
  // once.
  if (n && !set_ptr_array(c->used, c->used_count, n)) {
    free_node(n);
    n = nullptr;
  }
  if (!n) return (boolean_constraint_node*)no_memory();
  c->used_count++;
  n->kind = kind;
  n->term_id = NONE;
  // A recycled node still holds the child pointers of an earlier parse. They are cleared while
  // child_count has its old value, since that bounds the loop.
  for (int32_t i = 0; i < n->child_count; i++) n->children->items[i] = nullptr;
  n->child_count = 0;
  return n;
}

// Returns false for a missing node or child too, so the actions pass the results of take() and
// value() straight in. The count rises after the store has succeeded.
bool adopt(boolean_constraint_node* n, boolean_constraint_node* child) {
  if (!n || !child || !set_ptr_array(n->children, (uint32_t)n->child_count, child)) return false;
  n->child_count++;
  return true;
}

boolean_constraint_node* child_of(boolean_constraint_node* n, int32_t i) {
  return (boolean_constraint_node*)get_ptr_array(n->children, (uint32_t)i);
}

// Builds the index's form of the term in two shared buffers, value unescaped first and then
// encoded with the field name. The next term overwrites both, so the node keeps the id and no
// text.
void* new_term(void* user, ptr_array* v) {
  action_record* r = record_of(user);
  boolean_constraints_context* c = r->parse;
  boolean_constraint_node* n = take(r, BOOLEAN_CONSTRAINT_TERM);
  if (!n) return nullptr;
  if (!unescape_term_bsearch_query(c->unescaped, token_text_expr_parser(v, 4))) return no_memory();
  qix_alph* alph = r->lookup ? r->lookup->alph : nullptr;
  // A value that does not encode, or a missing alphabet, is no error: the node keeps NONE and the
  // parse goes on.
  if (encode_bool_field_term(c->encoded, token_text_expr_parser(v, 1), c->unescaped->buf, (uint32_t)c->unescaped->len) &&
      alph)
    n->term_id = (int32_t)lookup_term_qix_alph(alph, c->encoded->buf, 0, 0, 0, r->context ? r->context->scratch : nullptr);
  return n;
}

void* not_expr(void* user, ptr_array* v) {
  boolean_constraint_node* n = take(record_of(user), BOOLEAN_CONSTRAINT_NOT);
  return adopt(n, value(v, 3)) ? n : no_memory();
}

// Serves the lists of both OR and AND. The kind stays LIST until the closing parenthesis is
// reduced and typed() sets the real one.
void* new_list(void* user, ptr_array* v) {
  boolean_constraint_node* n = take(record_of(user), BOOLEAN_CONSTRAINT_LIST);
  return adopt(n, value(v, 1)) ? n : no_memory();
}

// Hands back the same list as the rule's value, so (OR,a,b,c) ends as one node with three children
// in text order.
void* add_child(void*, ptr_array* v) {
  boolean_constraint_node* n = value(v, 0);
  return adopt(n, value(v, 2)) ? n : no_memory();
}

// The list is symbol 2, after the parenthesis and the operator word; it is relabelled in place.
void* typed(ptr_array* v, int32_t kind) {
  boolean_constraint_node* n = value(v, 2);
  if (n) n->kind = kind;
  return n;
}

void* or_list(void*, ptr_array* v) { return typed(v, BOOLEAN_CONSTRAINT_OR); }
void* and_list(void*, ptr_array* v) { return typed(v, BOOLEAN_CONSTRAINT_AND); }

// constraint_ids and groups are parallel arrays. The count moves after both writes, so an entry
// half written by a failure stays outside it.
bool add_term(qix_term_filter* f, int32_t id, uint32_t group) {
  if (!set_int_array(f->constraint_ids, f->constraint_count, id) || !set_int_array(f->groups, f->constraint_count, (int32_t)group))
    return false;
  f->constraint_count++;
  return true;
}

// An excluded term has no group number. One absent from the index is still added, with the id
// NONE.
bool add_excluded(qix_term_filter* f, boolean_constraint_node* n) {
  boolean_constraint_node* t = child_of(n, 0);
  if (!t || !set_int_array(f->excluded, f->excluded_count, t->term_id)) return false;
  f->excluded_count++;
  return true;
}

// Every term of an OR in the next group.
bool add_group(qix_term_filter* f, boolean_constraint_node* n) {
  // The terms share the current group number, which moves on once after the last: three terms
  // added at group_count 2 get group 2, and the count becomes 3.
  for (int32_t i = 0; i < n->child_count; i++)
    if (!add_term(f, child_of(n, i)->term_id, f->group_count)) return false;
  f->group_count++;
  return true;
}

// Flattens the tree into the filter. For (AND,a,(OR,b,c),(NOT,d)) the ids a, b, c get groups 0, 1,
// 1, group_count ends at 2 and d is excluded. A NOT on its own leaves group_count at 0.
bool fill(qix_term_filter* f, boolean_constraint_node* root) {
  switch (root->kind) {
    case BOOLEAN_CONSTRAINT_TERM:
      if (!add_term(f, root->term_id, 0)) return false;
      f->group_count = 1;
      return true;
    case BOOLEAN_CONSTRAINT_NOT:
      return add_excluded(f, root);
    case BOOLEAN_CONSTRAINT_OR:
      return add_group(f, root);
    case BOOLEAN_CONSTRAINT_AND:
      for (int32_t i = 0; i < root->child_count; i++) {
        boolean_constraint_node* n = child_of(root, i);
        bool ok = true;
        if (n->kind == BOOLEAN_CONSTRAINT_TERM) {
          ok = add_term(f, n->term_id, f->group_count);
          // ok counts as 1 or 0, so the group number advances when the term went in.
          f->group_count += ok;
        } else if (n->kind == BOOLEAN_CONSTRAINT_NOT) {
          ok = add_excluded(f, n);
        } else {
          ok = add_group(f, n);
        }
        if (!ok) return false;
      }
      return true;
  }
  return true;
}

// Copies the tree into the filter while the nodes are still in use, then sorts, since fill()
// appends in text order. Null is returned on success as well; a failure is told by the abort in
// no_memory().
void* accept_boolean_constraints(void* user, ptr_array* values) {
  qix_term_filter* f = record_of(user)->filter;
  boolean_constraint_node* root = value(values, 0);
  if (!root || !fill(f, root)) return no_memory();
  sort_bool_terms_qix_term_filter(f);
  sort_excluded_terms_qix_term_filter(f);
  return nullptr;
}

// The first string must equal the name in the grammar's braces. new_list and add_child are named
// by the rules of both list kinds.
const named_action_qy ACTIONS[] = {
    {"new_term_callback_boolean_constraints_expr_parser", new_term},
    {"new_not_expr_callback_boolean_constraints_expr_parser", not_expr},
    {"new_unknown_callback_boolean_constraints_expr_parser", new_list},
    {"add_child_callback_boolean_constraints_expr_parser", add_child},
    {"set_unknown_to_or_expr_callback_boolean_constraints_expr_parser", or_list},
    {"set_unknown_to_and_expr_callback_boolean_constraints_expr_parser", and_list},
};

// Every node in use back on the free list, the last first (freed when the
// list cannot grow).
void recycle(boolean_constraints_context* c) {
  // Going backwards puts the first node of this parse at the end of the spare list, where take()
  // looks first. The same text parsed again gets its nodes in the same roles, with child arrays
  // already grown.
  while (c->used_count) {
    c->used_count--;
    boolean_constraint_node* n = (boolean_constraint_node*)get_ptr_array(c->used, c->used_count);
    c->used->items[c->used_count] = nullptr;
    if (set_ptr_array(c->spare, c->free_count, n)) c->free_count++;
    else free_node(n);
  }
}

}  // namespace

expr_parser* new_boolean_constraints_expr_parser(void) {
  return build_expr_parser(LEXER_TABLE, GRAMMAR, ACTIONS, sizeof(ACTIONS) / sizeof(ACTIONS[0]),
                           accept_boolean_constraints);
}

boolean_constraints_context* new_boolean_constraints_context(void) {
  boolean_constraints_context* c = (boolean_constraints_context*)alloc_zeroed_mem(sizeof(boolean_constraints_context));
  if (!c) return nullptr;
  c->run = new_qlex_run_context();
  c->used = new_ptr_array(64);
  c->spare = new_ptr_array(64);
  c->unescaped = new_d_string(128);
  c->encoded = new_d_string(128);
  // The context was zeroed, so the free function can tell which of the parts were made.
  if (!c->run || !c->used || !c->spare || !c->unescaped || !c->encoded) {
    free_boolean_constraints_context(c);
    return nullptr;
  }
  return c;
}

void free_boolean_constraints_context(boolean_constraints_context* c) {
  if (!c) return;
  // Moves the nodes in use to the spare list, so the loop below meets them too. If either list is
  // missing, no node was ever taken.
  if (c->used && c->spare) recycle(c);
  for (uint32_t i = 0; c->spare && i < c->free_count; i++) free_node((boolean_constraint_node*)get_ptr_array(c->spare, i));
  if (c->run) free_qlex_run_context(c->run, 0);
  free_array(c->used);
  free_array(c->spare);
  free_d_string(c->unescaped);
  free_d_string(c->encoded);
  free_mem(c);
}

uint32_t parse_boolean_constraints(expr_parser* parser, boolean_constraints_context* c, const char* text,
                                   qix_search_query* query, qix_vocabulary* lookup, qix_query_context* context) {
  qix_term_filter* filter = query ? query->filter : nullptr;
  if (!parser || !c || !text || !filter) return 0;
  // fill() appends at these counts and takes group_count as its next group number, so they must be
  // 0 before the parse starts.
  filter->constraint_count = 0;
  filter->group_count = 0;
  filter->excluded_count = 0;
  action_record r = {c, filter, lookup, context};
  uint32_t ok = parse_str_qy(&r, text, parser->parser, c->run);
  // Needed after a failed parse too, since its nodes are reachable through the used list alone.
  recycle(c);
  // The accept step may have failed with part of the tree already copied, so the counts are
  // emptied again.
  if (!ok) filter->constraint_count = filter->group_count = filter->excluded_count = 0;
  return ok;
}
