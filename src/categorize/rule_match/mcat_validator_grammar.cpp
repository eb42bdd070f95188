// The validator's language: its lexer table, its grammar, the XML field-name
// pattern, the node pool and the grammar's 24 actions.
#include <string.h>

#include "containers/hash/hash_string.h"
#include "parsekit/lexer/qlex.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "categorize/rule_match/mcat_validator_internal.h"

// Operator words are upper case only; each numbered operator's word ends with
// "_" and its number follows as a token of its own. States 1 to 3 and 6 to 9
// read a field term: the field name (1), what follows it (2), a quoted text
// after "=" (3), the quoted texts (4, 5, 7, 8), a flag or text after ":" (6)
// and the number of a comparison (9).
const char* const MCAT_VALIDATOR_LEXER_TABLE = R"LEX([0,"(","LPAREN",0]
[0,")","RPAREN",0]
[0,",","COMMA",0]
[0,"AND","AND",0]
[0,"OR","OR",0]
[0,"NOT","NOT",0]
[0,"MIN_","MIN",0]
[0,"MINOC_","MINOC",0]
[0,"MAXOC_","MAXOC",0]
[0,"DIST_","DIST",0]
[0,"START_","START",0]
[0,"END_","END",0]
[0,"ORD","ORD",0]
[0,"SENT","SENT",0]
[0,"PAR","PAR",0]
[0,"ORDDIST_","ORDDIST",0]
[0,"MAXSENT_","MAXSENT",0]
[0,"MAXPAR_","MAXPAR",0]
[0,"PARPOS_","PARPOS",0]
[0,"NOTIN","NOTIN",0]
[0,"NOTINSENT","NOTINSENT",0]
[0,"NOTINPAR","NOTINPAR",0]
[0,"NOTINDIST_","NOTINDIST",0]
[0,/[0-9]+/,"INT_NUMBER",0]
[0,"_","UNDERSCORE",1]
[0,"\"","QUOTE",4]
[0,/[ \t\n\r]+/,"__ignore",0]
[1,/[^\\=:<> \t\n\/\r]+(?:\\[^=:<> \t\n\r]+(?:="[^"]+")?)?/,"FIELD",2]
[1,/\/[^\\: \t\n\r]+/,"FIELD",2]
[1,/[ \t\n\r]+/,"__ignore",1]
[2,"=","EQUALS",3]
[2,":","COLON",6]
[2,"<","LESS_THAN",9]
[2,">","GREATER_THAN",9]
[2,/[ \t\n\r]+/,"__ignore",2]
[3,"\"","QUOTE",4]
[3,/[ \t\n\r]+/,"__ignore",3]
[4,/[^"]+/,"TERM",5]
[5,"\"","QUOTE",0]
[6,"\"","QUOTE",7]
[6,/[01]/,"BOOL_NUMBER",0]
[6,/[ \t\n\r]+/,"__ignore",6]
[7,/[^"]+/,"TERM",8]
[8,"\"","QUOTE",0]
[9,/[\-+]?[0-9]+(?:\.[0-9]+)?/,"FLOAT_NUMBER",0]
[9,/[ \t\n\r]+/,"__ignore",9]
)LEX";

// Right-side positions count from 0 and include brackets and commas: in (MIN_3,"a") the
// parenthesis is 0, the word 1, the number 2 and the list 3. The actions read values by these
// positions, so a symbol added to a line shifts the indexes its action must use. A list starts
// with a comma, which is why (AND "a") does not parse. The empty (OR) can only be a whole
// expression, since expr_or_term does not lead to expr2.
const char* const MCAT_VALIDATOR_GRAMMAR = R"GRAM(#ROOT ::= expr
expr ::= expr1
expr ::= expr2
expr1 ::= LPAREN AND expr_list RPAREN {set_unknown_to_and_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN OR expr_list RPAREN {set_unknown_to_or_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN NOT COMMA expr_or_term RPAREN {new_not_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN MIN INT_NUMBER expr_list RPAREN {set_unknown_to_min_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN MINOC INT_NUMBER expr_list RPAREN {set_unknown_to_minoc_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN MAXOC INT_NUMBER expr_list RPAREN {set_unknown_to_maxoc_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN DIST INT_NUMBER expr_list RPAREN {set_unknown_to_dist_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN START INT_NUMBER expr_list RPAREN {set_unknown_to_start_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN END INT_NUMBER expr_list RPAREN {set_unknown_to_end_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN ORD expr_list RPAREN {set_unknown_to_ord_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN SENT expr_list RPAREN {set_unknown_to_sent_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN PAR expr_list RPAREN {set_unknown_to_par_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN ORDDIST INT_NUMBER expr_list RPAREN {set_unknown_to_orddist_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN MAXSENT INT_NUMBER expr_list RPAREN {set_unknown_to_maxsent_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN MAXPAR INT_NUMBER expr_list RPAREN {set_unknown_to_maxpar_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN PARPOS INT_NUMBER expr_list RPAREN {set_unknown_to_parpos_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN NOTIN COMMA expr_or_term COMMA expr_or_term RPAREN {new_notin_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN NOTINSENT COMMA expr_or_term COMMA expr_or_term RPAREN {new_notinsent_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN NOTINPAR COMMA expr_or_term COMMA expr_or_term RPAREN {new_notinpar_expr_callback_mcat_rule_validator}
expr1 ::= LPAREN NOTINDIST INT_NUMBER COMMA expr_or_term COMMA expr_or_term RPAREN {new_notindist_expr_callback_mcat_rule_validator}
expr_list ::= expr_list COMMA expr_or_term {add_child_callback_mcat_rule_validator}
expr_list ::= COMMA expr_or_term {new_unknown_callback_mcat_rule_validator}
expr_or_term ::= expr1
expr_or_term ::= term
expr2 ::= LPAREN OR RPAREN
term ::= QUOTE TERM QUOTE {new_unfielded_term_callback_mcat_rule_validator}
term ::= UNDERSCORE FIELD COLON QUOTE TERM QUOTE {new_fielded_term_callback_mcat_rule_validator}
term ::= UNDERSCORE FIELD EQUALS QUOTE TERM QUOTE {new_fielded_term_callback_mcat_rule_validator}
term ::= UNDERSCORE FIELD COLON BOOL_NUMBER {new_fielded_term_callback_mcat_rule_validator}
term ::= UNDERSCORE FIELD LESS_THAN FLOAT_NUMBER {new_fielded_term_callback_mcat_rule_validator}
term ::= UNDERSCORE FIELD GREATER_THAN FLOAT_NUMBER {new_fielded_term_callback_mcat_rule_validator}
)GRAM";

// A name needs at least two characters, because the first class takes one and the second takes one
// or more: ab matches, a does not. Digits, - and . are barred only from the first place, so a1
// matches and 1ab as a whole does not. An optional part after a backslash may follow, as in
// para\lang="en".
const char* const MCAT_VALIDATOR_XML_NAME_PATTERN =
    R"PAT([^\\=<> \t\n\/\r\[\]!"#$%&'()*+,/;?@^`{}|~\-.0-9][^\\=<> \t\n\/\r\[\]!"#$%&'()*+,/;?@^`{}|~]+(?:\\[^=:<> \t\n\r]+(?:="[^"]+")?)?)PAT";

namespace mcat_validator_detail {

namespace {

// Starting sizes, not limits: more operands or a longer name make the array or the string grow.
constexpr uint32_t NODE_OPERANDS = 8;
constexpr uint32_t NODE_NAME = 50;

typedef mcat_rule_validator_node node;

parse_record* record_of(void* user) { return (parse_record*)user; }

// The value of right-side symbol i.
void* value(ptr_array* values, uint32_t i) { return get_ptr_array(values, i); }

// The text of the token at right-side position i ("" when it has none).
const char* token_text(ptr_array* values, uint32_t i) {
  qlex_token* t = (qlex_token*)value(values, i);
  return t && t->text && t->text->buf ? t->text->buf : "";
}

// Stops the parse after an action ran out of memory.
void* out_of_memory(parse_record* r) {
  // The flag outlives this call, so node-building actions that still run take no more nodes. Nodes
  // already taken are not freed here: the used list holds them for recycle_nodes.
  r->failed = 1;
  abort_parse_qy("no memory for a rule node");
  return nullptr;
}

// Decimal value of digits, saturating at 2147483647.
int32_t saturated_number(const char* digits) {
  // Testing after each digit keeps v at or below 2147483647 before the next step, so v * 10 + 9
  // fits in 64 bits however many digits there are. For 99999999999 the first nine digits give
  // 999999999; the tenth passes the limit and 2147483647 is returned.
  int64_t v = 0;
  for (const char* p = digits; *p >= '0' && *p <= '9'; p++) {
    v = v * 10 + (*p - '0');
    if (v > INT32_MAX) return INT32_MAX;
  }
  return (int32_t)v;
}

// Appends operand to n (at index count) and makes n its parent.
bool add_operand(node* n, node* operand) {
  // The operand is stored before the count rises, so a failure leaves n as it was. Only cells
  // below count are valid: a reused node may still have pointers of an earlier validation above
  // it.
  if (!set_ptr_array(n->operands, n->count, operand)) return false;
  n->count++;
  operand->parent = n;
  return true;
}

// The id of a field name within this validation: the next free id when new.
// The key holds the name's NUL, so the empty name of unfielded terms is a key
// like any other.
bool field_id(mcat_rule_validator_context* c, const char* name, uint32_t* id) {
  uint32_t n = (uint32_t)strlen(name) + 1;
  // In (DIST_3,"a",_title:"b") the term a enters the empty name and title gets the next id, so the
  // two terms differ; two terms in title would share one id.
  uint32_t found = find_bytes_hash_string(name, n, c->fields);
  if (found != QB_ABSENT) {
    *id = found;
    return true;
  }
  uint32_t before = c->fields->count;
  // The name was just found to be absent, so a result equal to the old count means it was not
  // added. The counter moves only after a successful insertion.
  if (set_bytes_hash_string(c->fields, name, n, c->field_counter) == before) return false;
  *id = c->field_counter++;
  return true;
}

// A new node of type t with the operand at right-side position i.
void* node_with(void* user, ptr_array* values, uint32_t type, uint32_t i) {
  parse_record* r = record_of(user);
  node* operand = (node*)value(values, i);
  // These actions return null only through out_of_memory, so a null operand is the trace of an
  // earlier failure and is treated as one.
  if (r->failed || !operand) return out_of_memory(r);
  node* n = take_node(r->context);
  if (!n) return out_of_memory(r);
  n->type = type;
  if (!add_operand(n, operand)) return out_of_memory(r);
  return n;
}

// A new node of type t with the operands at right-side positions i and j.
void* node_with_two(void* user, ptr_array* values, uint32_t type, uint32_t i, uint32_t j) {
  parse_record* r = record_of(user);
  node* n = (node*)node_with(user, values, type, i);
  node* second = (node*)value(values, j);
  if (!n || !second || !add_operand(n, second)) return out_of_memory(r);
  return n;
}

// Types the operand list at right-side position i.
void* typed_list(void* user, ptr_array* values, uint32_t type, uint32_t i) {
  parse_record* r = record_of(user);
  node* n = (node*)value(values, i);
  if (r->failed || !n) return out_of_memory(r);
  // A list is reduced before the line that holds its operator, so its node stays
  // MCAT_VNODE_UNKNOWN until the closing parenthesis. Typing it in place takes no further node:
  // (AND,"a","b") needs three, for a, b and the list.
  n->type = type;
  return n;
}

// Types the operand list at position 3 and gives it the number at position 2.
void* numbered_list(void* user, ptr_array* values, uint32_t type) {
  node* n = (node*)typed_list(user, values, type, 3);
  if (n) n->number = saturated_number(token_text(values, 2));
  return n;
}

void* new_unknown(void* user, ptr_array* values) { return node_with(user, values, MCAT_VNODE_UNKNOWN, 1); }

// Position 0 is the list so far, position 2 the operand after the comma. Returning the same node
// keeps it the list's value, and the left recursion appends the operands in text order.
void* add_child(void* user, ptr_array* values) {
  parse_record* r = record_of(user);
  node* list = (node*)value(values, 0);
  node* operand = (node*)value(values, 2);
  if (r->failed || !list || !operand || !add_operand(list, operand)) return out_of_memory(r);
  return list;
}

// Without a number the list stands at position 2, right after the operator word.
void* to_and(void* u, ptr_array* v) { return typed_list(u, v, MCAT_VNODE_AND, 2); }
void* to_or(void* u, ptr_array* v) { return typed_list(u, v, MCAT_VNODE_OR, 2); }
void* to_ord(void* u, ptr_array* v) { return typed_list(u, v, MCAT_VNODE_ORD, 2); }
void* to_sent(void* u, ptr_array* v) { return typed_list(u, v, MCAT_VNODE_SENT, 2); }
void* to_par(void* u, ptr_array* v) { return typed_list(u, v, MCAT_VNODE_PAR, 2); }
void* to_min(void* u, ptr_array* v) { return numbered_list(u, v, MCAT_VNODE_MIN); }
void* to_minoc(void* u, ptr_array* v) { return numbered_list(u, v, MCAT_VNODE_MINOC); }
void* to_maxoc(void* u, ptr_array* v) { return numbered_list(u, v, MCAT_VNODE_MAXOC); }
void* to_dist(void* u, ptr_array* v) { return numbered_list(u, v, MCAT_VNODE_DIST); }
void* to_start(void* u, ptr_array* v) { return numbered_list(u, v, MCAT_VNODE_START); }
void* to_end(void* u, ptr_array* v) { return numbered_list(u, v, MCAT_VNODE_END); }
void* to_orddist(void* u, ptr_array* v) { return numbered_list(u, v, MCAT_VNODE_ORDDIST); }
void* to_maxsent(void* u, ptr_array* v) { return numbered_list(u, v, MCAT_VNODE_MAXSENT); }
void* to_maxpar(void* u, ptr_array* v) { return numbered_list(u, v, MCAT_VNODE_MAXPAR); }
void* to_parpos(void* u, ptr_array* v) { return numbered_list(u, v, MCAT_VNODE_PARPOS); }

// The grammar spells out the comma and the single operand of NOT, so the operand is at 3 and no
// list node is made.
void* new_not(void* u, ptr_array* v) { return node_with(u, v, MCAT_VNODE_NOT, 3); }
void* new_notin(void* u, ptr_array* v) { return node_with_two(u, v, MCAT_VNODE_NOTIN, 3, 5); }
void* new_notinsent(void* u, ptr_array* v) { return node_with_two(u, v, MCAT_VNODE_NOTINSENT, 3, 5); }
void* new_notinpar(void* u, ptr_array* v) { return node_with_two(u, v, MCAT_VNODE_NOTINPAR, 3, 5); }
void* new_notindist(void* u, ptr_array* v) {
  // The number at 2 pushes both operands one place on from where NOTIN has them: in
  // (NOTINDIST_3,"a","b") a is at 4 and b at 6.
  node* n = (node*)node_with_two(u, v, MCAT_VNODE_NOTINDIST, 4, 6);
  if (n) n->number = saturated_number(token_text(v, 2));
  return n;
}

// A term node in the field named name.
void* term(void* user, const char* name) {
  parse_record* r = record_of(user);
  if (r->failed) return out_of_memory(r);
  node* n = take_node(r->context);
  if (!n) return out_of_memory(r);
  // Only the field of a term is kept; its quoted text, flag or number is not stored in the node.
  n->type = MCAT_VNODE_TERM;
  if (!field_id(r->context, name, &n->field_id)) return out_of_memory(r);
  if (*name) {
    set_d_string(n->field_name, name);
    // Comparing the lengths is how a copy that ran out of memory is noticed.
    if (n->field_name->len != strlen(name)) return out_of_memory(r);
  }
  return n;
}

void* new_unfielded_term(void* u, ptr_array* v) { return term(u, ""); }
// All five field forms have the name at position 1, after the underscore token, so one action
// serves them: _title:"b" gives the name title.
void* new_fielded_term(void* u, ptr_array* v) { return term(u, token_text(v, 1)); }

}  // namespace

// Ties the names in the grammar's braces to functions, so a new or renamed action must be spelled
// the same in both places. The null pair stands in for a length, which the extern declaration does
// not give.
const named_action ACTIONS[] = {
    {"set_unknown_to_and_expr_callback_mcat_rule_validator", to_and},
    {"set_unknown_to_or_expr_callback_mcat_rule_validator", to_or},
    {"new_not_expr_callback_mcat_rule_validator", new_not},
    {"set_unknown_to_min_expr_callback_mcat_rule_validator", to_min},
    {"set_unknown_to_minoc_expr_callback_mcat_rule_validator", to_minoc},
    {"set_unknown_to_maxoc_expr_callback_mcat_rule_validator", to_maxoc},
    {"set_unknown_to_dist_expr_callback_mcat_rule_validator", to_dist},
    {"set_unknown_to_start_expr_callback_mcat_rule_validator", to_start},
    {"set_unknown_to_end_expr_callback_mcat_rule_validator", to_end},
    {"set_unknown_to_ord_expr_callback_mcat_rule_validator", to_ord},
    {"set_unknown_to_sent_expr_callback_mcat_rule_validator", to_sent},
    {"set_unknown_to_par_expr_callback_mcat_rule_validator", to_par},
    {"set_unknown_to_orddist_expr_callback_mcat_rule_validator", to_orddist},
    {"set_unknown_to_maxsent_expr_callback_mcat_rule_validator", to_maxsent},
    {"set_unknown_to_maxpar_expr_callback_mcat_rule_validator", to_maxpar},
    {"set_unknown_to_parpos_expr_callback_mcat_rule_validator", to_parpos},
    {"new_notin_expr_callback_mcat_rule_validator", new_notin},
    {"new_notinsent_expr_callback_mcat_rule_validator", new_notinsent},
    {"new_notinpar_expr_callback_mcat_rule_validator", new_notinpar},
    {"new_notindist_expr_callback_mcat_rule_validator", new_notindist},
    {"add_child_callback_mcat_rule_validator", add_child},
    {"new_unknown_callback_mcat_rule_validator", new_unknown},
    {"new_unfielded_term_callback_mcat_rule_validator", new_unfielded_term},
    {"new_fielded_term_callback_mcat_rule_validator", new_fielded_term},
    {nullptr, nullptr},
};

// Position 0 is the expr of the #ROOT line. The tree leaves the parse through the record, not
// through the return value, and its nodes stay in the pool: the root is usable only until
// recycle_nodes runs.
void* accept_root(void* user, ptr_array* values) {
  record_of(user)->root = value(values, 0);
  return nullptr;
}

// ---- the node pool

mcat_rule_validator_node* take_node(mcat_rule_validator_context* c) {
  node* n = nullptr;
  bool reused = c->free_count != 0;
  if (reused) {
    n = (node*)get_ptr_array(c->free_list, --c->free_count);
    n->type = MCAT_VNODE_UNKNOWN;
    n->parent = nullptr;
    // A count of 0 is enough to empty the operands; the array itself is kept, which saves
    // allocating it again.
    n->count = 0;
    // The absence of a number needs a value of its own, because 0 is a number a rule can give, as
    // in MIN_0.
    n->number = (int32_t)QB_ABSENT;
    n->field_id = 0;
    reset_d_string(n->field_name);
  } else {
    // Zeroed memory already gives type MCAT_VNODE_UNKNOWN, a null parent, no operands and field id
    // 0, so only the other members are set below.
    n = (node*)alloc_zeroed_mem(sizeof(node));
    if (!n) return nullptr;
    n->operands = new_ptr_array(NODE_OPERANDS);
    n->field_name = new_d_string(NODE_NAME);
    n->number = (int32_t)QB_ABSENT;
    if (!n->operands || !n->field_name) {
      free_node(n);
      return nullptr;
    }
  }
  // A node is handed out only once the used list holds it. That lets the actions drop a half-built
  // node on failure without losing its memory.
  if (!set_ptr_array(c->used_list, c->used_count, n)) {
    // The free list still has the cell the node came from.
    if (reused) c->free_count++;
    else free_node(n);
    return nullptr;
  }
  c->used_count++;
  return n;
}

// Goes by the flat used list and not by the tree, so nodes that a failed parse did not join to a
// root come back too. Pointers into the tree are stale afterwards, as the next take_node may reset
// any of these nodes.
void recycle_nodes(mcat_rule_validator_context* c) {
  while (c->used_count) {
    node* n = (node*)get_ptr_array(c->used_list, --c->used_count);
    if (!n) continue;
    // A node that the free list cannot take is freed, so the pool shrinks instead of leaking.
    if (set_ptr_array(c->free_list, c->free_count, n)) c->free_count++;
    else free_node(n);
  }
}

void free_node(mcat_rule_validator_node* n) {
  if (!n) return;
  // Only the array goes here. The operand nodes are on the pool's lists and are freed from there,
  // so freeing them here as well would free them twice.
  free_array(n->operands);
  free_d_string(n->field_name);
  free_mem(n);
}

}  // namespace mcat_validator_detail
