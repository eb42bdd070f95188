// Path queries: the path lexer, the query grammar whose actions select, the
// syntax checker's grammar, and the process-wide cache.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "containers/attr_tree/attr_tree.h"
#include "containers/pool/scratch_pool.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/xml/nxml_internal.h"
#include "parsekit/xml/nxml_xpath.h"
#include "parsekit/repository/qlex_text.h"
#include "parsekit/repository/qy_text.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/shared/shared_bodies.h"

using namespace nxml_detail;

namespace {

// Turns a path expression into a list of matching XML nodes, and checks expressions with a second
// grammar over the same tokens. The table rows (state, pattern, token, next state) cut the text
// into tokens; as the parser reduces each rule, its action reads the query's current selection and
// replaces it with a new one. The answer is therefore left in the query, not in the parser's
// return value. The lexer and query grammar are shared through the process-wide cache between init
// and release; without a cache, a parse builds a grammar for that one call. Attach a document
// before parsing, and read the results before the next parse or clear.
const char* const LEXER_TABLE = R"TABLE([0,"/","ONESLASH",1]
[0,"//","TWOSLASH",1]
[0,"[","OPENB",3]
[1,/[a-zA-Z0-9\-_]+(?:\:[a-zA-Z0-9.\-_]+)?/,"QNAME",2]
[1,"*","STAR",1]
[2,"/","ONESLASH",1]
[2,"[","OPENB",3]
[3,/[a-zA-Z0-9\-_]+(?:\:[a-zA-Z0-9.\-_:]+)?/,"QNAME",5]
[3,"@","AT",4]
[4,"*","STAR",8]
[4,/[a-zA-Z0-9\-_]+(?:\:[a-zA-Z0-9.\-_:]+)?/,"QNAME",8]
[8,"]","CLOSEB",0]
[8,"=","EQUAL",9]
[9,"'","__ignore",10]
[9,"\"","__ignore",12]
[10,/[a-zA-Z0-9.\-_:]+(?:\:[a-zA-Z0-9.\-_:]+)?/,"ATTRVAL",11]
[11,"'","__ignore",7]
[12,/[a-zA-Z0-9.\-_:]+(?:\:[a-zA-Z0-9.\-_:]+)?/,"ATTRVAL",13]
[13,"\"","__ignore",7]
[5,"()","PAREN",5]
[5,"]","CLOSEB",0]
[5,/(?:>|<|<=|>=|=)/,"COMPOP",6]
[5,/(?:\+|\-)/,"PLUSORMINUS",6]
[6, /(?:\+|\-)?(?:[0-9]+|\.[0-9]+(?:[eE]?[+-]?[0-9]+)|[0-9]+\.[0-9]+(?:[eE]?[+-]?[0-9]+)?)/,"NUMERICLITERAL",7]
[7,"]","CLOSEB",0]
)TABLE";

// The rules of the query grammar; the syntax grammar leaves out the signed
// comparison rule and names each action with "_syntax_xpqy".
struct query_rule {
  const char* text;
  const char* action;  // without its "_xpqy" ending; null: none
};
// The recursion is on the left, so a step is reduced before the predicate behind it and the
// actions run in reading order. A position has no token of its own: "/a[2]" arrives as ONESLASH
// QNAME OPENB QNAME CLOSEB, the lexer going through states 0, 1, 2, 3, 5 and back to 0, and the
// index action turns the second QNAME into a number.
const query_rule QUERY_RULES[] = {
    {"xpath_expr ::= elem_seq", "xpath_expr_rule"},
    {"elem_seq ::= elem_seq elem", nullptr},
    {"elem_seq ::= elem", nullptr},
    {"elem ::= elem OPENB QNAME CLOSEB", "combine_elem_and_index"},
    {"elem ::= elem OPENB QNAME PAREN CLOSEB", "combine_elem_and_paren"},
    {"elem ::= elem OPENB QNAME PAREN COMPOP NUMERICLITERAL CLOSEB", "combine_elem_paren_cmpop"},
    {"elem ::= elem OPENB QNAME PAREN PLUSORMINUS NUMERICLITERAL CLOSEB", "combine_elem_paren_plusorminus"},
    {"elem ::= elem OPENB AT QNAME CLOSEB", "combine_simple_elem_and_at_op"},
    {"elem ::= elem OPENB AT QNAME EQUAL ATTRVAL CLOSEB", "combine_simple_elem_at_op_and_attrval"},
    {"elem ::= elem OPENB AT STAR CLOSEB", "combine_elem_at_star"},
    {"elem ::= elem OPENB QNAME COMPOP NUMERICLITERAL CLOSEB", "combine_simple_elem_and_cmp_op"},
    {"elem ::= elem OPENB QNAME COMPOP PLUSORMINUS NUMERICLITERAL CLOSEB", "combine_simple_elem_cmp_plusminus_op"},
    {"elem ::= simple_elem", nullptr},
    {"elem ::= ONESLASH STAR", "add_star_elem"},
    {"elem ::= TWOSLASH STAR", "add_star_elem"},
    {"simple_elem ::= ONESLASH QNAME", "add_simple_elem"},
    {"simple_elem ::= TWOSLASH QNAME", "add_all_elem"},
};
// Counted from 0, so adding or removing a rule above that one must change this number too;
// otherwise the checker would drop a different rule.
constexpr uint32_t SIGNED_COMPARISON_RULE = 11;  // index in QUERY_RULES

// The grammar text: every rule, or without the signed comparison for the
// checker, each action named with ending.
d_string* grammar_text(bool checker) {
  d_string* s = new_d_string(2048);
  if (!s) return nullptr;
  append_d_string(s, "#ROOT ::= xpath_expr\n");
  for (uint32_t i = 0; i < sizeof QUERY_RULES / sizeof QUERY_RULES[0]; i++) {
    // SYNTAX_ACTIONS has no function under this rule's action name, so the rule must not appear in
    // the checker's text.
    if (checker && i == SIGNED_COMPARISON_RULE) continue;
    append_d_string(s, QUERY_RULES[i].text);
    if (QUERY_RULES[i].action)
      append_printf_d_string(s, " {%s%s}", QUERY_RULES[i].action, checker ? "_syntax_xpqy" : "_xpqy");
    append_d_string(s, "\n");
  }
  return s;
}

uint32_t start_count = 0;
// Null outside init and release, and also when its allocation failed; the code below then works
// with parsers of its own.
nxml_xpath_parsers* cache = nullptr;

inline qlex_token* token_at(ptr_array* v, uint32_t i) { return (qlex_token*)get_ptr_array(v, i); }
// Text of the token at position i of the reduced rule, counted from 0, or "" when there is none,
// so callers can compare it without a null test. Use it only for positions that hold a token: the
// leading elem of a predicate rule is not one.
inline const char* text_at(ptr_array* v, uint32_t i) {
  qlex_token* t = token_at(v, i);
  return t ? t->text->buf : "";
}

// A decimal integer as the predicates read it (0 when nothing is read);
// digits_read tells whether any digit was.
int64_t read_integer(const char* text, bool* digits_read) {
  char* end = nullptr;
  errno = 0;
  long long v = strtoll(text, &end, 10);
  if (digits_read) *digits_read = end != text;
  // Out-of-range text becomes a 32-bit limit instead of the 64-bit one strtoll returns, which
  // leaves room for the additions and subtractions the predicates make with it.
  if (errno == ERANGE) v = v < 0 ? INT32_MIN : INT32_MAX;
  return v;
}

// ---- selections

nxml_selection* new_selection(nxml_xpath* q) {
  // Zeroed memory gives a count of 0 and an empty reference count. The query's list array owns the
  // record from the moment it is stored there; until then a failure has to free it here.
  nxml_selection* s = (nxml_selection*)alloc_zeroed_mem(sizeof(nxml_selection));
  if (!s) return nullptr;
  s->nodes = new_ptr_array(10);
  if (!s->nodes || !set_ptr_array(q->lists, q->list_count, s)) {
    free_array(s->nodes);
    free_mem(s);
    return nullptr;
  }
  q->list_count++;
  return s;
}

void free_selection(nxml_selection* s) {
  if (!s) return;
  free_array(s->nodes);
  free_mem(s);
}

// The count moves only when the entry was stored, so it never covers a slot that failed to be
// written. A null n is stored as an entry of its own, which the "*" step relies on.
inline void add(nxml_selection* s, attr_node* n) {
  if (s && put_entry(s->nodes, s->count, n)) s->count++;
}

inline attr_node* entry(const nxml_selection* s, uint32_t i) { return (attr_node*)get_ptr_array(s->nodes, i); }

// Makes a new selection current; the action fills it.
nxml_selection* next_selection(nxml_xpath* q, nxml_selection** before) {
  *before = q->current;
  // The earlier selection stays in q->lists until forget_selections, so the pointer handed back in
  // before remains valid while the action reads from it. A failed allocation leaves the current
  // selection null.
  nxml_selection* s = new_selection(q);
  q->current = s;
  return s;
}

// With a null value the presence of the attribute is enough; otherwise its text must match
// exactly, including case. The scratch string has to go back to the pool on both outcomes, which
// is why the result is kept in found first.
bool has_attribute(nxml_xpath* q, attr_node* n, const char* name, const char* value) {
  if (!n) return false;
  d_string* v = get_tmp_d_string(q->scratch);
  if (!v) return false;
  bool found = get_attribute_attr_tree(v, name, n) && (!value || strcmp(v->buf, value) == 0);
  release_tmp_d_string(q->scratch, v);
  return found;
}

// Keeps the entries of before for which keep holds.
template <class F>
void filter(nxml_xpath* q, F&& keep) {
  nxml_selection* before;
  // This replaces q->current, so whatever a predicate needs from the old selection, such as its
  // count, must be read before filter is called. The predicate gets the index in the old
  // selection, not in the one being built.
  nxml_selection* s = next_selection(q, &before);
  if (!before) return;
  for (uint32_t i = 0; i < before->count; i++)
    if (keep(entry(before, i), i)) add(s, entry(before, i));
}

// Keeps the entry at index i alone, when it exists.
void keep_index(nxml_xpath* q, int64_t i) {
  // The comparison is made in 64 bits so that a negative index matches no entry instead of
  // wrapping to a large unsigned one. An index of -1 or one past the end thus gives an empty
  // selection, and callers use -1 to mean "nothing".
  filter(q, [&](attr_node*, uint32_t at) { return (int64_t)at == i; });
}

bool compare(double a, const char* op, double b) {
  if (strcmp(op, ">") == 0) return a > b;
  if (strcmp(op, ">=") == 0) return a >= b;
  if (strcmp(op, "<") == 0) return a < b;
  if (strcmp(op, "<=") == 0) return a <= b;
  if (strcmp(op, "==") == 0 || strcmp(op, "=") == 0) return a == b;
  return false;
}

// The value comparison of a child's text: the last child of e named name
// whose first child (document order) is text.
void compare_children(nxml_xpath* q, const char* name, const char* op, double number) {
  // An element without such a child text is dropped whatever the operator is. For "[price>10]", an
  // element whose price text is 12 stays and one with 10 goes.
  filter(q, [&](attr_node* e, uint32_t) {
    attr_node* k = find_child_nxml_doc(q->doc, e, name);
    attr_node* first = child_in_order(k, 0);
    if (!first || !is_text(first)) return false;
    return compare(parse_c_double(text_of(first), nullptr), op, number);
  });
}

// ---- the query grammar's actions (user context: the query)

#define Q ((nxml_xpath*)user)

// Nothing is left to do for the whole expression: the last step or predicate has already made its
// selection current.
void* xpath_expr_rule_xpqy(void*, ptr_array*) { return nullptr; }

void* add_simple_elem_xpqy(void* user, ptr_array* v) {
  nxml_xpath* q = Q;
  const char* name = text_at(v, 1);
  nxml_selection* before;
  nxml_selection* s = next_selection(q, &before);
  // No selection yet means this is the first step, which can match only the top element. A
  // selection that is merely empty is not null, so after a failed match later steps loop over
  // nothing: "/x/b" stays empty when the top element is a.
  if (!before) {
    attr_node* top = get_top_element_nxml_doc(q->doc);
    if (top && strcmp(top->name->buf, name) == 0) add(s, top);
    return s;
  }
  for (uint32_t i = 0; i < before->count; i++) {
    attr_node* e = entry(before, i);
    for (uint32_t c = 0; e && c < e->child_count; c++) {
      attr_node* child = child_in_order(e, c);
      if (child && !is_text(child) && strcmp(child->name->buf, name) == 0) add(s, child);
    }
  }
  return s;
}

// "//name": every element named name below the top element, or below each
// selected element (itself included), depth first in document order.
void* add_all_elem_xpath_qy(void* user, ptr_array* v) {
  nxml_xpath* q = Q;
  const char* name = text_at(v, 1);
  nxml_selection* before;
  nxml_selection* s = next_selection(q, &before);
  // The collector below receives the address of the count, so a missing selection must be caught
  // here; the other steps can leave that test to add.
  if (!s) return nullptr;
  if (!before) {
    collect_elements_nxml_doc(s->nodes, &s->count, name, q->doc, get_top_element_nxml_doc(q->doc));
    return s;
  }
  // The walks append to one list, one after another, and no test is made here for an element that
  // an earlier walk already put in it.
  for (uint32_t i = 0; i < before->count; i++)
    collect_elements_nxml_doc(s->nodes, &s->count, name, q->doc, entry(before, i));
  return s;
}

void* add_star_elem_xpqy(void* user, ptr_array*) {
  nxml_xpath* q = Q;
  nxml_selection* before;
  nxml_selection* s = next_selection(q, &before);
  if (!s) return nullptr;
  if (!before) {
    attr_node* top = get_top_element_nxml_doc(q->doc);
    if (!top) return s;
    add(s, top);
    collect_all_elements_nxml_doc(s->nodes, &s->count, top, q->doc);
    return s;
  }
  for (uint32_t i = 0; i < before->count; i++) {
    attr_node* e = entry(before, i);
    for (uint32_t c = 0; e && c < e->child_count; c++) {
      attr_node* child = child_in_order(e, c);
      // A text child still takes a slot, as a null entry, so a caller of get_result_nxml_xpath can
      // receive null for an index below the count.
      add(s, child && !is_text(child) ? child : nullptr);
    }
  }
  return s;
}

void* combine_elem_and_index_xpqy(void* user, ptr_array* v) {
  // Written positions start at 1 and indexes at 0: "[2]" keeps index 1. "[0]", or a name without
  // leading digits, which reads as 0, gives -1 and so an empty selection.
  keep_index(Q, read_integer(text_at(v, 2), nullptr) - 1);
  return Q->current;
}

void* combine_elem_and_paren_xpqy(void* user, ptr_array* v) {
  const char* name = text_at(v, 2);
  nxml_xpath* q = Q;
  // Taken before keep_index makes a new, empty selection current. With five entries last() gives
  // index 4; with none it gives -1, which selects nothing, as does a name other than first or
  // last.
  uint32_t count = q->current ? q->current->count : 0;
  int64_t i = strcmp(name, "first") == 0 ? 0 : strcmp(name, "last") == 0 ? (int64_t)count - 1 : -1;
  keep_index(q, i);
  return q->current;
}

void* combine_elem_paren_cmpop_xpqy(void* user, ptr_array* v) {
  const char* name = text_at(v, 2);
  const char* op = text_at(v, 4);
  int64_t n = read_integer(text_at(v, 5), nullptr);
  bool position = strcmp(name, "position") == 0;
  // Positions are i + 1, so "[position()<3]" keeps indexes 0 and 1. The number was read as an
  // integer, so a fraction does not count. With a name other than position every entry is kept;
  // the syntax checker is what rejects such a name.
  filter(Q, [&](attr_node*, uint32_t i) { return !position || compare((double)(i + 1), op, (double)n); });
  return Q->current;
}

void* combine_elem_paren_plusorminus_xpqy(void* user, ptr_array* v) {
  nxml_xpath* q = Q;
  const char* name = text_at(v, 2);
  bool plus = strcmp(text_at(v, 4), "+") == 0;
  int64_t n = read_integer(text_at(v, 5), nullptr);
  int64_t count = q->current ? q->current->count : 0;
  // Steps off either end continue from the other end. With five entries, first()+1 gives index 1,
  // first()-1 gives 4, last()-1 gives 3 and last()+1 gives 0. There is only one such turn: an
  // offset that still lands outside the list, such as first()+5 or last()-5, selects nothing.
  int64_t i = 0;
  if (strcmp(name, "first") == 0) {
    i = plus ? n : count - n;
  } else if (strcmp(name, "last") == 0) {
    if (plus) i = n == 0 ? 0 : n - 1;
    else i = n > count - 1 ? -1 : count - 1 - n;
  }
  keep_index(q, i);
  return q->current;
}

void* combine_simple_elem_and_at_op_xpqy(void* user, ptr_array* v) {
  const char* name = text_at(v, 3);
  filter(Q, [&](attr_node* e, uint32_t) { return has_attribute(Q, e, name, nullptr); });
  return Q->current;
}

void* combine_simple_elem_at_op_and_attrval_xpqy(void* user, ptr_array* v) {
  const char* name = text_at(v, 3);
  // Position 5 is the bare value: the lexer gives the quotes around it the name __ignore and the
  // rule has no symbol for them.
  const char* value = text_at(v, 5);
  filter(Q, [&](attr_node* e, uint32_t) { return has_attribute(Q, e, name, value); });
  return Q->current;
}

void* combine_elem_at_star_xpqy(void* user, ptr_array*) {
  filter(Q, [&](attr_node* e, uint32_t) { return e && get_nb_attributes_node_attr_tree(e) > 0; });
  return Q->current;
}

void* combine_simple_elem_and_cmp_op_xpqy(void* user, ptr_array* v) {
  // The lexer takes a sign into the number token, so "[price>-5]" arrives here with "-5" as one
  // text at position 4.
  compare_children(Q, text_at(v, 2), text_at(v, 3), parse_c_double(text_at(v, 4), nullptr));
  return Q->current;
}

void* combine_simple_elem_cmp_plusminus_op_xpqy(void* user, ptr_array* v) {
  double number = parse_c_double(text_at(v, 5), nullptr);
  if (strcmp(text_at(v, 4), "-") == 0) number = -number;
  compare_children(Q, text_at(v, 2), text_at(v, 3), number);
  return Q->current;
}

#undef Q

// Binds action names in the grammar text to functions. The string is what must match a name in
// QUERY_RULES plus "_xpqy"; the function's own name may differ, as it does for add_all_elem_xpqy.
// The null pair ends the table and must stay last.
const named_action QUERY_ACTIONS[] = {
    {"xpath_expr_rule_xpqy", xpath_expr_rule_xpqy},
    {"combine_elem_and_index_xpqy", combine_elem_and_index_xpqy},
    {"combine_elem_and_paren_xpqy", combine_elem_and_paren_xpqy},
    {"combine_elem_paren_cmpop_xpqy", combine_elem_paren_cmpop_xpqy},
    {"combine_elem_paren_plusorminus_xpqy", combine_elem_paren_plusorminus_xpqy},
    {"combine_simple_elem_and_at_op_xpqy", combine_simple_elem_and_at_op_xpqy},
    {"combine_simple_elem_at_op_and_attrval_xpqy", combine_simple_elem_at_op_and_attrval_xpqy},
    {"combine_elem_at_star_xpqy", combine_elem_at_star_xpqy},
    {"combine_simple_elem_and_cmp_op_xpqy", combine_simple_elem_and_cmp_op_xpqy},
    {"combine_simple_elem_cmp_plusminus_op_xpqy", combine_simple_elem_cmp_plusminus_op_xpqy},
    {"add_star_elem_xpqy", add_star_elem_xpqy},
    {"add_simple_elem_xpqy", add_simple_elem_xpqy},
    {"add_all_elem_xpqy", add_all_elem_xpath_qy},
    {nullptr, nullptr},
};

// ---- the syntax checker's actions (user context: the checker)

#define C ((xpath_syntax*)user)

// Records a message and lets the parse go on, so one expression can collect several. They are
// joined without a separator, each one being the message followed by the offending text.
void fail(xpath_syntax* c, const char* message, const char* text) {
  append_d_string(c->errors, message);
  append_d_string(c->errors, text);
  c->error_count++;
}

void check_positive_integer(xpath_syntax* c, const char* text, const char* message) {
  // Reads the text just as the query's own predicates do, so both see the same number. Zero, a
  // negative number and text without digits are all reported.
  bool digits = false;
  if (read_integer(text, &digits) < 1 || !digits) fail(c, message, text);
}

void check_first_or_last(xpath_syntax* c, const char* name) {
  if (strcmp(name, "first") != 0 && strcmp(name, "last") != 0) fail(c, "invalid  relative position name : ", name);
}

// "=" is equality beside "==", as in the value comparison.
void check_operator(xpath_syntax* c, const char* op) {
  static const char* const ops[] = {">", ">=", "<", "<=", "==", "="};
  for (const char* o : ops)
    if (strcmp(op, o) == 0) return;
  fail(c, "invalid comparison operator : ", op);
}

void check_number(xpath_syntax* c, const char* number) {
  char* end = nullptr;
  // errno must be cleared first, since a value left by an earlier call would be taken for a
  // failure of this conversion. An unmoved end pointer means that no number was read.
  errno = 0;
  double v = parse_c_double(number, &end);
  if (errno == ERANGE || (errno && v == 0) || end == number) fail(c, "invalid numeric value : ", number);
}

// Serves the rules whose tokens need no check beyond the grammar itself. Like the other checker
// actions it returns the checker, as there is no selection to pass on.
void* nothing_syntax_xpqy(void* user, ptr_array*) { return user; }

void* combine_elem_and_index_syntax_xpqy(void* user, ptr_array* v) {
  check_positive_integer(C, text_at(v, 2), "invalid interger: ");
  return user;
}

void* add_simple_elem_syntax_xpqy(void* user, ptr_array* v) {
  if (text_at(v, 0)[0] != '/') fail(C, "invalid  token: ", text_at(v, 0));
  return user;
}

void* add_all_elem_syntax_xpqy(void* user, ptr_array* v) {
  if (strcmp(text_at(v, 0), "//") != 0) fail(C, "invalid  relative element token: ", text_at(v, 0));
  return user;
}

void* add_star_elem_syntax_xpqy(void* user, ptr_array* v) {
  if (strcmp(text_at(v, 1), "*") != 0) fail(C, "invalid  wild card char: ", text_at(v, 1));
  return user;
}

void* combine_elem_and_paren_syntax_xpqy(void* user, ptr_array* v) {
  check_first_or_last(C, text_at(v, 2));
  return user;
}

void* combine_elem_paren_cmpop_syntax_xpqy(void* user, ptr_array* v) {
  // Stricter than the query, which ignores the comparison for any other name. All three checks run
  // even after one fails, so each bad part gets its own message.
  if (strcmp(text_at(v, 2), "position") != 0) fail(C, "invalid relative position name : ", text_at(v, 2));
  check_operator(C, text_at(v, 4));
  check_number(C, text_at(v, 5));
  return user;
}

void* combine_elem_paren_plusorminus_syntax_xpqy(void* user, ptr_array* v) {
  check_first_or_last(C, text_at(v, 2));
  // Requires an offset of at least 1, so "[last()-0]" is reported here although the query would
  // accept it as last().
  check_positive_integer(C, text_at(v, 5), "invalid integer : ");
  return user;
}

void* combine_simple_elem_and_cmp_op_syntax_xpqy(void* user, ptr_array* v) {
  check_operator(C, text_at(v, 3));
  check_number(C, text_at(v, 4));
  return user;
}

#undef C

// The names are those of QUERY_RULES plus "_syntax_xpqy", and the null pair ends the table. An
// action added to QUERY_RULES needs an entry here as well, unless grammar_text leaves its rule out
// for the checker.
const named_action SYNTAX_ACTIONS[] = {
    {"xpath_expr_rule_syntax_xpqy", nothing_syntax_xpqy},
    {"combine_simple_elem_and_at_op_syntax_xpqy", nothing_syntax_xpqy},
    {"combine_simple_elem_at_op_and_attrval_syntax_xpqy", nothing_syntax_xpqy},
    {"combine_elem_at_star_syntax_xpqy", nothing_syntax_xpqy},
    {"combine_elem_and_index_syntax_xpqy", combine_elem_and_index_syntax_xpqy},
    {"add_simple_elem_syntax_xpqy", add_simple_elem_syntax_xpqy},
    {"add_all_elem_syntax_xpqy", add_all_elem_syntax_xpqy},
    {"add_star_elem_syntax_xpqy", add_star_elem_syntax_xpqy},
    {"combine_elem_and_paren_syntax_xpqy", combine_elem_and_paren_syntax_xpqy},
    {"combine_elem_paren_cmpop_syntax_xpqy", combine_elem_paren_cmpop_syntax_xpqy},
    {"combine_elem_paren_plusorminus_syntax_xpqy", combine_elem_paren_plusorminus_syntax_xpqy},
    {"combine_simple_elem_and_cmp_op_syntax_xpqy", combine_simple_elem_and_cmp_op_syntax_xpqy},
    {nullptr, nullptr},
};

// The path lexer of a build: the cache's, or a new one (kept by the cache
// when there is one).
qlex* path_lexer(qy_context* ctx) { return lexer_for_build(cache ? &cache->lexer : nullptr, build_lexer_nxml_xpath, ctx); }

// The query grammar, or the checker's, over lexer.
qy* build_grammar(qy_context* ctx, qlex* lexer, bool checker) {
  d_string* text = grammar_text(checker);
  qy* g = build_bound_grammar(lexer, text ? text->buf : nullptr, checker ? SYNTAX_ACTIONS : QUERY_ACTIONS, ctx);
  free_d_string(text);
  return g;
}

void release_parsers(nxml_xpath_parsers* p) {
  if (!p) return;
  // Records start zeroed, so a count of 0 or 1 both mean the last holder; only a higher count is
  // merely lowered. The query, context and checker records below follow the same convention.
  if (p->refcount > 1) {
    p->refcount--;
    return;
  }
  free_qy(p->query, 0);
  free_qlex(p->lexer, 0);
  free_mem(p);
}

// Frees the lists but not the nodes in them, which belong to the document. The slots are emptied
// so that the array can be filled again from index 0, and current is reset because it points at
// one of the freed lists.
void forget_selections(nxml_xpath* q) {
  for (uint32_t i = 0; i < q->list_count; i++) {
    free_selection((nxml_selection*)get_ptr_array(q->lists, i));
    set_ptr_array(q->lists, i, nullptr);
  }
  q->list_count = 0;
  q->current = nullptr;
}

}  // namespace

// ---- the layer

qlex* build_lexer_nxml_xpath(qy_context* ctx) { return build_from_str_qlex(LEXER_TABLE, ctx); }

qy* build_query_parser_nxml_xpath(qy_context* ctx) {
  qy* g = build_grammar(ctx, path_lexer(ctx), false);
  // A failed build leaves the cached grammar in place. On success the cache takes a reference and
  // the caller only borrows the result; without a cache the count stays 0 and the caller has to
  // free the grammar.
  if (g && cache) {
    if (cache->query) free_qy(cache->query, 0);
    cache->query = g;
    g->refcount++;
  }
  return g;
}

uint32_t init_nxml_xpath(void) {
  if (start_count == 0 && !cache) {
    qy_context* ctx = new_qy_context();
    cache = (nxml_xpath_parsers*)alloc_zeroed_mem(sizeof(nxml_xpath_parsers));
    // A failed build does not fail the start: the count still goes up and 1 is returned, and the
    // next parse tries the build again because the cached query is null.
    if (cache && ctx) build_query_parser_nxml_xpath(ctx);
    free_qy_context(ctx, 0);
  }
  start_count++;
  return 1;
}

uint32_t release_nxml_xpath(void) {
  if (start_count == 0) return 0;
  // Only the release matching the first init drops the parsers. Later parses still work, each
  // building a grammar and freeing it afterwards.
  if (--start_count == 0) {
    release_parsers(cache);
    cache = nullptr;
  }
  return 1;
}

nxml_xpath_parsers* get_nxml_xpath_parsers(void) { return cache; }

// ---- queries

nxml_xpath* new_nxml_xpath(void) {
  nxml_xpath* q = (nxml_xpath*)alloc_zeroed_mem(sizeof(nxml_xpath));
  if (!q) return nullptr;
  q->scratch = new_scratch_pool();
  q->lists = new_ptr_array(100);
  if (!q->scratch || !q->lists) {
    release_scratch_pool(q->scratch, 0);
    free_array(q->lists);
    free_mem(q);
    return nullptr;
  }
  return q;
}

void free_nxml_xpath(nxml_xpath* q, int32_t owner) {
  if (!q || q->owner != owner) return;
  if (q->refcount > 1) {
    q->refcount--;
    return;
  }
  // The document is released with the query's owner key, as set_nxml_doc_nxml_xpath does when it
  // replaces one. The selections hold plain node pointers, and freeing them does not look at the
  // nodes.
  free_nxml_doc(q->doc, owner);
  forget_selections(q);
  free_array(q->lists);
  release_scratch_pool(q->scratch, 0);
  free_mem(q);
}

void set_nxml_doc_nxml_xpath(nxml_xpath* q, nxml_doc* doc) {
  if (!doc) {
    REPORT_ERROR(ERR_ERROR, "NXML_DOC is invalid");
    return;
  }
  if (!q) return;
  // The new reference is taken before the old one is given back, so attaching the same document
  // again cannot free it in between. The current selection is left alone and still points into the
  // previous document, so parse again before reading results.
  doc->refcount++;
  // A document attached before gives its reference back.
  if (q->doc) free_nxml_doc(q->doc, q->owner);
  q->doc = doc;
}

nxml_xpath_context* new_context_nxml_xpath(void) {
  nxml_xpath_context* c = (nxml_xpath_context*)alloc_zeroed_mem(sizeof(nxml_xpath_context));
  if (!c) return nullptr;
  c->context = new_qy_context();
  if (!c->context) {
    free_mem(c);
    return nullptr;
  }
  return c;
}

void free_context_nxml_xpath(nxml_xpath_context* c, int32_t owner) {
  if (!c || c->owner != owner) return;
  if (c->refcount > 1) {
    c->refcount--;
    return;
  }
  free_qy_context(c->context, 0);
  free_mem(c);
}

uint32_t parse_str_nxml_xpath(nxml_xpath* q, const char* expression, nxml_xpath_context* ctx) {
  if (!q || !ctx || !q->doc) return 0;
  qy* grammar = nullptr;
  bool temporary = false;
  if (cache && cache->query) {
    grammar = cache->query;
  } else {
    // Only without any cache does the grammar belong to this call. When a cache exists but lacks a
    // query grammar, the build stores its result there, and freeing it below would take it from
    // later parses.
    temporary = cache == nullptr;
    grammar = build_query_parser_nxml_xpath(ctx->context);
  }
  // Done before the grammar is tested, so a failed build leaves no results of an earlier
  // expression. It also makes current null, which is how the first step knows that it is the
  // first. The early return above, by contrast, leaves the old selection untouched.
  forget_selections(q);
  q->context = ctx;
  if (!grammar) return 0;
  // The query is passed as the user pointer that the actions cast back, so it must be an
  // nxml_xpath when this grammar is used.
  uint32_t ok = parse_str_qy(q, expression ? expression : "", grammar, run_context_of(ctx->context));
  if (temporary) free_qy(grammar, 0);
  return ok;
}

void clear_nxml_xpath(nxml_xpath* q) {
  if (q) forget_selections(q);
}

uint32_t get_count_nxml_xpath(nxml_xpath* q) {
  if (!q || !q->current || q->current->count == 0) return 0;
  attr_node* first = entry(q->current, 0);
  if (first && first == get_top_element_nxml_doc(q->doc)) return 1;
  return q->current->count;
}

attr_node* get_result_nxml_xpath(nxml_xpath* q, uint32_t i) {
  if (!q || !q->current || i >= q->current->count) return nullptr;
  return entry(q->current, i);
}

// ---- the syntax checker

xpath_syntax* new_xpath_syntax(void) {
  xpath_syntax* c = (xpath_syntax*)alloc_zeroed_mem(sizeof(xpath_syntax));
  if (!c) return nullptr;
  qy_context* ctx = new_qy_context();
  c->lexer = ctx ? path_lexer(ctx) : nullptr;
  // The lexer may be the cached one or one made just now. Taking a reference in either case lets
  // free_xpath_syntax give it back the same way, and keeps a cached lexer usable by this checker
  // after the cache is released.
  if (c->lexer) c->lexer->refcount++;
  c->grammar = c->lexer ? build_grammar(ctx, c->lexer, true) : nullptr;
  if (c->grammar) c->grammar->refcount++;
  free_qy_context(ctx, 0);
  c->run_context = new_qlex_run_context();
  c->errors = new_d_string(100);
  if (!c->grammar || !c->run_context || !c->errors) {
    // Also cleans up a half-built checker: the record was zeroed, so parts not yet made are null,
    // and its owner is 0, which matches the key given here.
    free_xpath_syntax(c, 0);
    return nullptr;
  }
  return c;
}

void free_xpath_syntax(xpath_syntax* c, int32_t owner) {
  if (!c || c->owner != owner) return;
  if (c->refcount > 1) {
    c->refcount--;
    return;
  }
  free_d_string(c->errors);
  free_qlex_run_context(c->run_context, 0);
  free_qy(c->grammar, 0);
  free_qlex(c->lexer, 0);
  free_mem(c);
}

uint32_t check_syntax_xpath(const char* expression, xpath_syntax* c) {
  if (!c) return 0;
  // An accepted parse can still fail the check, because the actions record bad values without
  // stopping it. The count and messages carry over from earlier calls, so clear them first when
  // each expression needs its own verdict.
  if (parse_str_qy(c, expression ? expression : "", c->grammar, c->run_context)) return c->error_count == 0;
  d_string* why = c->run_context->error_text;
  // A rejected parse counts as an error even when the parser left no text; get_errors_xpath_syntax
  // then returns whatever was collected so far, possibly an empty string, and not null.
  if (why->len) {
    append_d_string(c->errors, "invalid expression: ");
    append_n_d_string(c->errors, why->buf, why->len);
  }
  c->error_count++;
  return 0;
}

void clear_errors_xpath_syntax(xpath_syntax* c) {
  if (!c) return;
  clear_d_string(c->errors);
  c->error_count = 0;
}

const char* get_errors_xpath_syntax(xpath_syntax* c) {
  if (!c || c->error_count == 0) return nullptr;
  // Points into the checker's own buffer, so copy the text if it must outlast the next check, a
  // clear or the checker itself.
  return c->errors->buf;
}
