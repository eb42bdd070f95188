// The tree-building bsearch parser: the language's lexer table and grammar,
// and the 21 actions that build bsearch_node trees from the caller's pool.
#include <stdint.h>

#include "search/query/languages/bsearch_query.h"
#include "search/query/languages/bsearch_tree.h"
#include "base/array/ptr_array.h"

// State 0 reads punctuation, operator words and numbers; 1 and 2 a term
// between carets, 3 and 4 one between double quotes, 5 a field name.
const char* const BSEARCH_LEXER_TABLE = R"LEX([0,"^","CARET",1]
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
[0,"MIN_","MIN",0]
[0,"MINOC_","MINOC",0]
[0,"DIST_","DIST",0]
[0,"NOTDIST_","NOTDIST",0]
[0,"ORD","ORD",0]
[0,"ORDDIST_","ORDDIST",0]
[0,"START_","START",0]
[0,"END_","END",0]
[0,"SENT","SENT",0]
[0,"NOTSENT","NOTSENT",0]
[0,"PAR","PAR",0]
[0,"NOTPAR","NOTPAR",0]
[0,"NOTIN","NOTIN",0]
[0,/[0-9]+/,"NUMBER",0]
[0,/[ \t\n\r]+/,"__ignore",0]
[1,/(?:[^\\\^]|(?:\\[\\\^"{}*]))+/,"TERM",2]
[2,"^","CARET",0]
[3,/(?:[^\\"]|(?:\\[\\\^"{}*]))+/,"TERM",4]
[4,"\"","QUOTE",0]
[5,/[^:= \t\n\r]+/,"FIELD",0]
[5,/[ \t\n\r]+/,"__ignore",5]
)LEX";

// Expressions nest to any depth. The lexer splits an operator from its number, so (DIST_5,^a^,^b^)
// arrives as LPAREN DIST NUMBER, a list and RPAREN; the list owns the comma before its first item.
// A colon after the field makes a term and an equals sign a boolean_term.
const char* const BSEARCH_GRAMMAR = R"GRAM(#ROOT ::= expr
expr ::= term
expr ::= boolean_term
expr ::= LPAREN AND expr_list RPAREN {set_unknown_to_and_expr_callback_bsearch_parser}
expr ::= LPAREN OR expr_list RPAREN {set_unknown_to_or_expr_callback_bsearch_parser}
expr ::= LPAREN NOT COMMA expr RPAREN {new_not_expr_callback_bsearch_parser}
expr ::= LPAREN MIN NUMBER expr_list RPAREN {set_unknown_to_min_expr_callback_bsearch_parser}
expr ::= LPAREN MINOC NUMBER expr_list RPAREN {set_unknown_to_minoc_expr_callback_bsearch_parser}
expr ::= LPAREN DIST NUMBER expr_list RPAREN {set_unknown_to_dist_expr_callback_bsearch_parser}
expr ::= LPAREN NOTDIST NUMBER expr_list RPAREN {set_unknown_to_notdist_expr_callback_bsearch_parser}
expr ::= LPAREN ORD expr_list RPAREN {set_unknown_to_ord_expr_callback_bsearch_parser}
expr ::= LPAREN ORDDIST NUMBER expr_list RPAREN {set_unknown_to_orddist_expr_callback_bsearch_parser}
expr ::= LPAREN START NUMBER expr_list RPAREN {set_unknown_to_start_expr_callback_bsearch_parser}
expr ::= LPAREN END NUMBER expr_list RPAREN {set_unknown_to_end_expr_callback_bsearch_parser}
expr ::= LPAREN SENT expr_list RPAREN {set_unknown_to_sent_expr_callback_bsearch_parser}
expr ::= LPAREN NOTSENT expr_list RPAREN {set_unknown_to_notsent_expr_callback_bsearch_parser}
expr ::= LPAREN PAR expr_list RPAREN {set_unknown_to_par_expr_callback_bsearch_parser}
expr ::= LPAREN NOTPAR expr_list RPAREN {set_unknown_to_notpar_expr_callback_bsearch_parser}
expr ::= LPAREN NOTIN COMMA expr COMMA expr RPAREN {new_notin_expr_callback_bsearch_parser}
expr_list ::= expr_list COMMA expr {add_child_callback_bsearch_parser}
expr_list ::= COMMA expr {new_unknown_callback_bsearch_parser}
term ::= CARET TERM CARET {new_unfielded_term_callback_bsearch_parser}
term ::= QUOTE TERM QUOTE {new_unfielded_term_callback_bsearch_parser}
term ::= UNDERSCORE FIELD COLON CARET TERM CARET {new_fielded_term_callback_bsearch_parser}
term ::= UNDERSCORE FIELD COLON QUOTE TERM QUOTE {new_fielded_term_callback_bsearch_parser}
boolean_term ::= UNDERSCORE FIELD EQUALS CARET TERM CARET {new_boolean_term_callback_bsearch_parser}
boolean_term ::= UNDERSCORE FIELD EQUALS QUOTE TERM QUOTE {new_boolean_term_callback_bsearch_parser}
)GRAM";

namespace {

tree_parse_record* record_of(void* user) { return (tree_parse_record*)user; }

// Gives release_bsearch_node the untyped node parameter that the record's release field expects.
void release_one(node_pool* pool, void* node) { release_bsearch_node(pool, (bsearch_node*)node); }

// Position i counts the rule's symbols from 0, punctuation included.
bsearch_node* value(ptr_array* values, uint32_t i) { return (bsearch_node*)get_ptr_array(values, i); }

// A node of kind taken for the running parse; null (the parse stopped) when
// no memory.
bsearch_node* take(void* user, int32_t kind) {
  tree_parse_record* r = record_of(user);
  // Set on each take, so the record has its release function before the first node is noted.
  r->release = release_one;
  bsearch_node* n = take_bsearch_node(r->pool);
  // A node the pool could not note is given back here, because the caller receives null and could
  // not release it.
  if (n && !note_taken_node_pool(r->pool, n)) {
    release_bsearch_node(r->pool, n);
    n = nullptr;
  }
  if (!n) {
    abort_parse_qy("no memory for a bsearch node");
    return nullptr;
  }
  n->kind = kind;
  return n;
}

// Appends c to n; false (the parse stopped) when either is missing or no memory.
bool adopt(bsearch_node* n, bsearch_node* c) {
  // The result of the append is read from the growth of child_count. A missing child leaves the
  // count as it was and so stops the parse as well.
  uint32_t before = n ? n->child_count : 0;
  if (n && c) add_child_bsearch_node(n, c);
  if (n && n->child_count > before) return true;
  abort_parse_qy("no memory for a bsearch node");
  return false;
}

// Decimal value of digits, saturating at 2147483647.
int32_t number_of(const char* digits) {
  // 64 bits hold the step before the check: the largest value carried over is 2147483647, and ten
  // times that plus 9 still fits. The text 2147483648 therefore gives 2147483647. Reading stops at
  // the first character that is not a digit, and no digits give 0.
  int64_t v = 0;
  for (const char* p = digits; *p >= '0' && *p <= '9'; p++) {
    v = v * 10 + (*p - '0');
    if (v > INT32_MAX) return INT32_MAX;
  }
  return (int32_t)v;
}

// The list is symbol 2, after the parenthesis and the operator word. It was built as BSEARCH_LIST
// and gets its real kind in place; a null list is passed on as null.
void* typed(ptr_array* values, int32_t kind) {
  bsearch_node* n = value(values, 2);
  if (n) n->kind = kind;
  return n;
}

// Here the number is symbol 2 and the list symbol 3. (MIN_2,^a^,^b^,^c^) turns its list into a MIN
// node with number 2 and three children.
void* numbered(ptr_array* values, int32_t kind) {
  bsearch_node* n = value(values, 3);
  if (!n) return nullptr;
  n->kind = kind;
  n->number = number_of(token_text_expr_parser(values, 2));
  return n;
}

// The parser hands an action nothing that names the operator, so one small function per operator
// supplies the kind.
void* and_list(void*, ptr_array* v) { return typed(v, BSEARCH_AND); }
void* or_list(void*, ptr_array* v) { return typed(v, BSEARCH_OR); }
void* ord_list(void*, ptr_array* v) { return typed(v, BSEARCH_ORD); }
void* sent_list(void*, ptr_array* v) { return typed(v, BSEARCH_SENT); }
void* notsent_list(void*, ptr_array* v) { return typed(v, BSEARCH_NOTSENT); }
void* par_list(void*, ptr_array* v) { return typed(v, BSEARCH_PAR); }
void* notpar_list(void*, ptr_array* v) { return typed(v, BSEARCH_NOTPAR); }
// The operators whose rule has a NUMBER must go through numbered(); typed() would take the number
// token for the list node.
void* min_list(void*, ptr_array* v) { return numbered(v, BSEARCH_MIN); }
void* minoc_list(void*, ptr_array* v) { return numbered(v, BSEARCH_MINOC); }
void* dist_list(void*, ptr_array* v) { return numbered(v, BSEARCH_DIST); }
void* notdist_list(void*, ptr_array* v) { return numbered(v, BSEARCH_NOTDIST); }
void* orddist_list(void*, ptr_array* v) { return numbered(v, BSEARCH_ORDDIST); }
void* start_list(void*, ptr_array* v) { return numbered(v, BSEARCH_START); }
void* end_list(void*, ptr_array* v) { return numbered(v, BSEARCH_END); }

// The operand is symbol 3, after the parenthesis, the word and the comma. When take() fails it has
// already stopped the parse, so adopt() is skipped.
void* not_expr(void* user, ptr_array* v) {
  bsearch_node* n = take(user, BSEARCH_NOT);
  return n && adopt(n, value(v, 3)) ? n : nullptr;
}

// The operands are symbols 3 and 5, with a comma between them. They are adopted in text order, so
// child 0 is the expression written first.
void* notin_expr(void* user, ptr_array* v) {
  bsearch_node* n = take(user, BSEARCH_NOTIN);
  return n && adopt(n, value(v, 3)) && adopt(n, value(v, 5)) ? n : nullptr;
}

// Returns the left list as the rule's value, ready for the next item. An inner expression is
// complete before it is appended: in (AND,^a^,(OR,^b^,^c^)) the OR node has its kind and both
// children when it becomes the second child of the AND.
void* add_child(void*, ptr_array* v) {
  bsearch_node* n = value(v, 0);
  return adopt(n, value(v, 2)) ? n : nullptr;
}

// Made when the first item is reduced, before the rule that knows the operator is. The comma is
// symbol 0 and the item symbol 1.
void* new_list(void* user, ptr_array* v) {
  bsearch_node* n = take(user, BSEARCH_LIST);
  return n && adopt(n, value(v, 1)) ? n : nullptr;
}

// Stores the token text as written, with its escapes still in it, and sets no field.
void* unfielded_term(void* user, ptr_array* v) {
  bsearch_node* n = take(user, BSEARCH_TERM);
  if (n) set_raw_text_bsearch_node(n, token_text_expr_parser(v, 1));
  return n;
}

// The caret and quote spellings have the field at 1 and the text at 4, so one function serves
// both.
void* fielded(void* user, ptr_array* v, int32_t kind) {
  bsearch_node* n = take(user, kind);
  if (!n) return nullptr;
  set_field_bsearch_node(n, token_text_expr_parser(v, 1));
  set_raw_text_bsearch_node(n, token_text_expr_parser(v, 4));
  return n;
}

// The node kind alone records whether a colon or an equals sign was written; the field and text
// are stored alike.
void* fielded_term(void* user, ptr_array* v) { return fielded(user, v, BSEARCH_TERM); }
void* boolean_term(void* user, ptr_array* v) { return fielded(user, v, BSEARCH_BOOLEAN_TERM); }

// The first string must equal the name in the braces of BSEARCH_GRAMMAR. A new rule with an action
// needs its function listed here.
const named_action_qy ACTIONS[] = {
    {"set_unknown_to_and_expr_callback_bsearch_parser", and_list},
    {"set_unknown_to_or_expr_callback_bsearch_parser", or_list},
    {"new_not_expr_callback_bsearch_parser", not_expr},
    {"set_unknown_to_min_expr_callback_bsearch_parser", min_list},
    {"set_unknown_to_minoc_expr_callback_bsearch_parser", minoc_list},
    {"set_unknown_to_dist_expr_callback_bsearch_parser", dist_list},
    {"set_unknown_to_notdist_expr_callback_bsearch_parser", notdist_list},
    {"set_unknown_to_ord_expr_callback_bsearch_parser", ord_list},
    {"set_unknown_to_orddist_expr_callback_bsearch_parser", orddist_list},
    {"set_unknown_to_start_expr_callback_bsearch_parser", start_list},
    {"set_unknown_to_end_expr_callback_bsearch_parser", end_list},
    {"set_unknown_to_sent_expr_callback_bsearch_parser", sent_list},
    {"set_unknown_to_notsent_expr_callback_bsearch_parser", notsent_list},
    {"set_unknown_to_par_expr_callback_bsearch_parser", par_list},
    {"set_unknown_to_notpar_expr_callback_bsearch_parser", notpar_list},
    {"new_notin_expr_callback_bsearch_parser", notin_expr},
    {"add_child_callback_bsearch_parser", add_child},
    {"new_unknown_callback_bsearch_parser", new_list},
    {"new_unfielded_term_callback_bsearch_parser", unfielded_term},
    {"new_fielded_term_callback_bsearch_parser", fielded_term},
    {"new_boolean_term_callback_bsearch_parser", boolean_term},
};

}  // namespace

// BSEARCH_LEXER_TABLE also serves new_bsearch_query_expr_parser, so a change to a token affects
// that parser as well.
expr_parser* new_bsearch_parser(void) {
  return build_expr_parser(BSEARCH_LEXER_TABLE, BSEARCH_GRAMMAR, ACTIONS, sizeof(ACTIONS) / sizeof(ACTIONS[0]),
                           accept_root_expr_parser);
}
