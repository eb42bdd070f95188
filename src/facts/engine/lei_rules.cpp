// The GRAM rule language and its compiled table.
#include "facts/engine/lei_rules.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/repository/qlex_text.h"
#include "parsekit/repository/qy_text.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

// Stands for an empty text when interning, and for "no transition found" while compiling.
constexpr uint32_t ABSENT = 100000000;
// Differs from ABSENT, so an element without an input symbol is not taken for the end of its rule.
constexpr uint32_t END_OF_LIST = 100000001;
// A starting size for the arrays, not a limit: no rule or element index is checked against it
// here.
constexpr uint32_t ROWS = 10;

// Rows of the lexer table: start state, literal or /expression/, token, next.
const char* const GRAM_LEXER_TABLE =
    "[0,/[^\\/ ]+/,\"INPUT\",1]\n"
    "[0,/[ ]+/,\"__ignore\",0]\n"
    "[1,\"/\",\"__ignore\",2]\n"
    "[2,\"/\",\"__ignore\",4]\n"
    "[2,/[^\\/]+/,\"OUTPUT\",3]\n"
    "[3,\"/\",\"__ignore\",4]\n"
    "[4,/[^\\/]+/,\"OPERATOR\",5]\n"
    "[4,\"/\",\"__ignore\",6]\n"
    "[5,\"/\",\"__ignore\",6]\n"
    "[6,/[0-9]+/,\"WEIGHT\",0]\n"
    "[6,/[ ]+/,\"__ignore\",0]\n"
    "[6,\"/\",\"__ignore\",0]\n";

// Empty parts yield no token, so the token kinds select the action: "word//ADD/5" gives INPUT
// OPERATOR WEIGHT, and "word///5" gives INPUT WEIGHT. The recursion is on the right, so all
// elements are added left to right before the first close, and the close then runs once per
// element. For two elements the order is add, add, close, close.
const char* const GRAM_GRAMMAR =
    "#ROOT ::= lei_rule\n"
    "lei_rule ::= rule_elt lei_rule {close_lei_rule}\n"
    "lei_rule ::= rule_elt {close_lei_rule}\n"
    "rule_elt ::= INPUT OUTPUT OPERATOR WEIGHT {add_elt_4_lei_rule}\n"
    "rule_elt ::= INPUT OPERATOR WEIGHT {add_elt_3_lei_rule}\n"
    "rule_elt ::= INPUT OPERATOR {add_elt_2_a_lei_rule}\n"
    "rule_elt ::= INPUT {add_elt_1_lei_rule}\n"
    "rule_elt ::= INPUT WEIGHT {add_elt_2_b_lei_rule}\n";

struct named_action {
  const char* name;
  qy_action_fn fn;
};

// Binding is by text, so a name here must equal the one between braces in the grammar.
const named_action ACTIONS[] = {
    {"add_elt_4_lei_rule", add_elt_4_lei_rule},     {"add_elt_3_lei_rule", add_elt_3_lei_rule},
    {"add_elt_2_a_lei_rule", add_elt_2_a_lei_rule}, {"add_elt_2_b_lei_rule", add_elt_2_b_lei_rule},
    {"add_elt_1_lei_rule", add_elt_1_lei_rule},     {"close_lei_rule", close_lei_rule},
};

// A missing token or text becomes an empty string, never null. The pointer is into the token's own
// buffer and is valid only as long as that is.
const char* token_text(ptr_array* values, uint32_t i) {
  qlex_token* t = (qlex_token*)get_ptr_array(values, i);
  return t && t->text && t->text->buf ? t->text->buf : "";
}

// Decimal digits read as a number; saturates rather than wrapping.
uint32_t weight_of(const char* digits) {
  // The limit is the largest int32_t, the type in which weights are stored. As v never exceeds it
  // before the next multiplication, 64 bits cannot overflow. "2147483648" gives 2147483647, "5a"
  // gives 5 and an empty text 0.
  uint64_t v = 0;
  for (const char* p = digits; *p >= '0' && *p <= '9'; p++) {
    v = v * 10 + (uint64_t)(*p - '0');
    if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return (uint32_t)v;
}

// Stores one element at the next column of the last rule, opening a rule
// when none is open.
void add_element(lei_rule_table* t, const char* input, const char* output, const char* op, const char* weight) {
  if (!t) return;
  if (!t->open) {
    t->open = 1;
    t->rule_count++;
    set_int_array(t->counts, t->rule_count - 1, 0);
  }
  uint32_t rule = t->rule_count - 1;
  uint32_t column = (uint32_t)get_int_array(t->counts, rule);
  // The count moves only after all four cells are stored. If one store fails, the element stays
  // uncounted and the next one writes over the same column.
  bool ok = set_d_strings_2d(t->inputs, rule, column, input) != 0;
  // A missing output is stored as an empty string, which compiles to ABSENT. A missing operator or
  // weight is stored as 0.
  ok = ok && set_d_strings_2d(t->outputs, rule, column, output ? output : "") != 0;
  ok = ok && set_int_array_2d(t->operators, rule, column, (int32_t)(op ? get_operator_lei_rule(op) : 0));
  ok = ok && set_int_array_2d(t->weights, rule, column, (int32_t)(weight ? weight_of(weight) : 0));
  if (ok) set_int_array(t->counts, rule, (int32_t)(column + 1));
}

}  // namespace

// ---- rule table

lei_rule_table* new_lei_rule_table(void) {
  // Zeroed memory gives a table with count 0, owner 0, no rules and none open.
  lei_rule_table* t = (lei_rule_table*)alloc_zeroed_mem(sizeof(lei_rule_table));
  if (!t) return nullptr;
  t->counts = new_int_array(ROWS);
  t->inputs = new_array_2d(ROWS);
  t->outputs = new_array_2d(ROWS);
  t->operators = new_array_2d(ROWS);
  t->weights = new_array_2d(ROWS);
  if (!t->counts || !t->inputs || !t->outputs || !t->operators || !t->weights) {
    // Key 0 matches the zeroed owner and the count is 0, so this release really frees the partly
    // built table.
    free_lei_rule_table(t, 0);
    return nullptr;
  }
  return t;
}

void free_lei_rule_table(lei_rule_table* t, int32_t owner) {
  if (!t || owner != t->owner) return;
  // Counts 0 and 1 both mean the last holder, because a new table starts at 0 and not at 1.
  if (t->refcount >= 2) {
    t->refcount--;
    return;
  }
  free_array(t->counts);
  free_d_strings_2d(t->inputs);
  free_d_strings_2d(t->outputs);
  free_int_array_2d(t->operators);
  free_int_array_2d(t->weights);
  free_mem(t);
}

uint32_t get_operator_lei_rule(const char* text) {
  static const struct {
    const char* text;
    uint32_t code;
  } CODES[] = {{"ADD", 1},    {"[ADD", 2},  {"ADD]", 3},  {"ADDW", 4},
               {"[ADDW]", 4}, {"[ADDW", 5}, {"ADDW]", 6}, {"ADD_FACTI", 7}};
  if (!text) return 0;
  // The whole text must match, case included. ADDW and [ADDW] share code 4, so the code alone does
  // not tell them apart.
  for (const auto& c : CODES)
    if (strcmp(text, c.text) == 0) return c.code;
  return 0;
}

qy* new_parser_lei_rule(void) {
  qlex* lexer = build_from_str_qlex(GRAM_LEXER_TABLE, nullptr);
  if (!lexer) return nullptr;
  qy* parser = build_from_str_qy(GRAM_GRAMMAR, lexer, nullptr);
  // A parser without tables counts as a failure too, since the actions are bound to the tables.
  if (!parser || !parser->tables) {
    // Without a parser nobody took a reference on the lexer.
    if (parser) free_qy(parser, 0);
    else if (lexer->refcount == 0) free_qlex(lexer, 0);
    return nullptr;
  }
  for (const named_action& a : ACTIONS) map_callback_to_name_qy_lri(parser->tables, a.name, a.fn);
  return parser;
}

void* add_elt_4_lei_rule(void* user, ptr_array* values) {
  add_element((lei_rule_table*)user, token_text(values, 0), token_text(values, 1), token_text(values, 2),
              token_text(values, 3));
  return user;
}

// The output is empty and made no token, so the operator is value 1 here and not value 2.
void* add_elt_3_lei_rule(void* user, ptr_array* values) {
  add_element((lei_rule_table*)user, token_text(values, 0), nullptr, token_text(values, 1), token_text(values, 2));
  return user;
}

void* add_elt_2_a_lei_rule(void* user, ptr_array* values) {
  add_element((lei_rule_table*)user, token_text(values, 0), nullptr, token_text(values, 1), nullptr);
  return user;
}

// Value 1 is the weight here, whereas in the other two-token form it is the operator. For
// "word///5" this stores operator 0 and weight 5.
void* add_elt_2_b_lei_rule(void* user, ptr_array* values) {
  add_element((lei_rule_table*)user, token_text(values, 0), nullptr, nullptr, token_text(values, 1));
  return user;
}

void* add_elt_1_lei_rule(void* user, ptr_array* values) {
  add_element((lei_rule_table*)user, token_text(values, 0), nullptr, nullptr, nullptr);
  return user;
}

// Only the flag changes, so the repeated closes at the end of a line do no harm. The next element
// added starts a new rule.
void* close_lei_rule(void* user, ptr_array*) {
  if (user) ((lei_rule_table*)user)->open = 0;
  return user;
}

// ---- compiled table

namespace {

// An empty text never enters the alphabet, so elements without an output do not use up a symbol.
uint32_t intern(alph_o* a, const char* text) {
  if (!text || !*text || !a || !a->add) return ABSENT;
  return a->add(a, text);
}

}  // namespace

void free_lei_compiled_rules(lei_compiled_rules* c) {
  if (!c) return;
  free_array(c->starts);
  free_array(c->counts);
  free_array(c->inputs);
  free_array(c->outputs);
  free_array(c->operators);
  free_array(c->weights);
  if (c->automaton) release_or_destroy_fso(c->automaton);
  // The record belongs to the caller and is not freed; clearing it leaves no pointers to freed
  // members.
  memset(c, 0, sizeof(*c));
}

uint32_t compile_lei_rule_table(lei_compiled_rules* out, lei_rule_table* t, alph_o* alphabet) {
  // Cleared first so that a failure halfway can release exactly what was made. Anything out held
  // before is not freed, so it must come in empty.
  memset(out, 0, sizeof(*out));
  uint32_t n = t ? t->rule_count : 0;
  out->starts = new_int_array(n + 1);
  out->counts = new_int_array(n + 1);
  out->inputs = new_int_array(ROWS);
  out->outputs = new_int_array(ROWS);
  out->operators = new_int_array(ROWS);
  out->weights = new_int_array(ROWS);
  alph_o* band[1] = {alphabet};
  out->automaton = new_fso_from_alphs(1, band, 1);
  fsobject* a = out->automaton;
  // addState returns the number of states after adding, so 1 means that state 0, the initial one,
  // now exists.
  bool ok = out->starts && out->counts && out->inputs && out->outputs && out->operators && out->weights && a &&
            a->addState(a) == 1;
  uint32_t k = 0;
  // For rules "a b" and "a c" the inputs become a, b, end, a, c, end, with starts 0 and 3, counts
  // 2 and 2 and total 6. The automaton gets states 0 to 3: both rules share the step from 0 to 1
  // on a, b leads to 2 with final value 1, and c to 3 with final value 2.
  for (uint32_t r = 0; ok && r < n; r++) {
    uint32_t count = (uint32_t)get_int_array(t->counts, r);
    ok = set_int_array(out->starts, r, (int32_t)k) && set_int_array(out->counts, r, (int32_t)count);
    uint32_t state = 0;
    for (uint32_t e = 0; ok && e < count; e++, k++) {
      uint32_t in = intern(alphabet, get_d_strings_2d(t->inputs, r, e));
      ok = set_int_array(out->inputs, k, (int32_t)in) &&
           set_int_array(out->outputs, k, (int32_t)intern(alphabet, get_d_strings_2d(t->outputs, r, e))) &&
           set_int_array(out->operators, k, get_int_array_2d(t->operators, r, e)) &&
           set_int_array(out->weights, k, get_int_array_2d(t->weights, r, e));
      // The rule's input sequence as a path from the initial state, sharing
      // the prefixes earlier rules made.
      uint32_t next = ABSENT;
      fso_iter* it = a->getTransX(a);
      if (!it) {
        ok = false;
        break;
      }
      for (fso_iter* x = a->firstTransX(a, it, state); x; x = a->nextTransX(a, x))
        if (a->labelX(a, x, 0) == in) {
          next = a->arrStateX(a, x);
          break;
        }
      // The iterator is made anew for each element and released here whether or not a transition
      // was found.
      a->freeTransX(a, it);
      if (next == ABSENT) {
        next = a->addState(a) - 1;
        // Checks that the new state really is the last one. Had addState returned 0, next would
        // wrap, next + 1 would be 0, and the test would fail.
        ok = ok && next + 1 == a->nb_states && a->addTrans(a, state, &in, next);
      }
      state = next;
    }
    // A rule with no elements is left out, because state is still 0 and marking it would make the
    // initial state final.
    if (ok && count > 0) a->setStateType(a, state, r + 1);
    // Even an empty rule gets its terminator, so every rule takes at least one entry.
    ok = ok && set_int_array(out->inputs, k, (int32_t)END_OF_LIST) && set_int_array(out->outputs, k, 0) &&
         set_int_array(out->operators, k, 0) && set_int_array(out->weights, k, 0);
    k++;
  }
  out->total = k;
  if (!ok) {
    free_lei_compiled_rules(out);
    return 0;
  }
  return 1;
}
