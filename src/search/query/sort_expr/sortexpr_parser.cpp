// The sort-expression parser, its 24 actions and the parse context.
#include "search/query/sort_expr/sortexpr.h"

#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/runtime/wrappers.h"

// No row skips white space: an expression is written without blanks.
const char* const SORTEXPR_LEXER_TABLE = R"LEX([0,"(","LPAREN",0]
[0,")","RPAREN",0]
[0,/[<\[]/,"LRANGEPAREN",0]
[0,/[>\]]/,"RRANGEPAREN",0]
[0,",","COMMA",0]
[0,/[0-9.]+/,"NUMBER",0]
[0,"\"","DQUOTE",1]
[1,/[^"]+/,"STRING",2]
[2,"\"","DQUOTE",0]
[0,"cosine","COSINE",0]
[0,"date","DATE",0]
[0,"nfield","NFIELD",0]
[0,"dist","DIST",0]
[0,"geodist","GEODIST",0]
[0,"+","PLUS",0]
[0,"-","MINUS",0]
[0,"*","TIMES",0]
[0,"/","DIVIDE",0]
[0,"info","INFO",0]
[0,"tiebreaker","TIEBREAKER",0]
[0,"reverse","REVERSE",0]
[0,"range","RANGE",0]
[0,"nterm","NTERM",0]
[0,"nbfield","NBFIELD",0]
[0,"proximity","PROXIMITY",0]
[0,"position","POSITION",0]
[0,"density","DENSITY",0]
[0,"freshness","FRESHNESS",0]
)LEX";

// The name in braces after a rule is the action run for it, looked up in ACTIONS. The actions pick
// symbols by their position in the rule, counted from 0, so adding or removing a token in a rule
// means changing the positions its action reads. Arithmetic and ranges accept only numeric
// expressions, while tiebreaker and reverse accept any. A complete text is
// (tiebreaker,(cosine),(reverse,(date))).
const char* const SORTEXPR_GRAMMAR = R"GRAM(#ROOT ::= expression
expression ::= numeric_expression {default_sortexpr_parser}
expression ::= non_numeric_expression {default_sortexpr_parser}
numeric_expression ::= cosine_expression {default_sortexpr_parser}
numeric_expression ::= date_expression {default_sortexpr_parser}
numeric_expression ::= nfield_expression {default_sortexpr_parser}
numeric_expression ::= cartesian_distance_expression {default_sortexpr_parser}
numeric_expression ::= geographic_distance_expression {default_sortexpr_parser}
numeric_expression ::= plus_expression {default_sortexpr_parser}
numeric_expression ::= minus_expression {default_sortexpr_parser}
numeric_expression ::= times_expression {default_sortexpr_parser}
numeric_expression ::= divide_expression {default_sortexpr_parser}
numeric_expression ::= constant_value_expression {default_sortexpr_parser}
numeric_expression ::= nterm_expression {default_sortexpr_parser}
numeric_expression ::= nbfield_expression {default_sortexpr_parser}
numeric_expression ::= proximity_expression {default_sortexpr_parser}
numeric_expression ::= position_expression {default_sortexpr_parser}
numeric_expression ::= density_expression {default_sortexpr_parser}
numeric_expression ::= freshness_expression {default_sortexpr_parser}
non_numeric_expression ::= info_field_expression {default_sortexpr_parser}
non_numeric_expression ::= tiebreaker_expression {default_sortexpr_parser}
non_numeric_expression ::= reverse_expression {default_sortexpr_parser}
non_numeric_expression ::= range_expression {default_sortexpr_parser}
cosine_expression ::= LPAREN COSINE RPAREN {cosine_expression_sortexpr_parser}
date_expression ::= LPAREN DATE RPAREN {date_expression_sortexpr_parser}
cartesian_distance_expression ::= LPAREN DIST RPAREN {cartesian_distance_expression_sortexpr_parser}
geographic_distance_expression ::= LPAREN GEODIST RPAREN {geographic_distance_expression_sortexpr_parser}
nterm_expression ::= LPAREN NTERM RPAREN {nterm_expression_sortexpr_parser}
nbfield_expression ::= LPAREN NBFIELD RPAREN {nbfield_expression_sortexpr_parser}
proximity_expression ::= LPAREN PROXIMITY RPAREN {proximity_expression_sortexpr_parser}
position_expression ::= LPAREN POSITION RPAREN {position_expression_sortexpr_parser}
density_expression ::= LPAREN DENSITY RPAREN {density_expression_sortexpr_parser}
freshness_expression ::= LPAREN FRESHNESS RPAREN {freshness_expression_sortexpr_parser}
nfield_expression ::= LPAREN NFIELD COMMA DQUOTE STRING DQUOTE RPAREN {nfield_expression_sortexpr_parser}
info_field_expression ::= LPAREN INFO COMMA DQUOTE STRING DQUOTE RPAREN {info_field_expression_sortexpr_parser}
plus_expression ::= LPAREN PLUS COMMA numeric_expression COMMA numeric_expression RPAREN {plus_expression_sortexpr_parser}
minus_expression ::= LPAREN MINUS COMMA numeric_expression COMMA numeric_expression RPAREN {minus_expression_sortexpr_parser}
times_expression ::= LPAREN TIMES COMMA numeric_expression COMMA numeric_expression RPAREN {times_expression_sortexpr_parser}
divide_expression ::= LPAREN DIVIDE COMMA numeric_expression COMMA numeric_expression RPAREN {divide_expression_sortexpr_parser}
constant_value_expression ::= NUMBER {constant_value_expression_sortexpr_parser}
tiebreaker_expression ::= LPAREN TIEBREAKER COMMA expression COMMA expression RPAREN {tiebreaker_expression_sortexpr_parser}
reverse_expression ::= LPAREN REVERSE COMMA expression RPAREN {reverse_expression_sortexpr_parser}
range_expression ::= LPAREN RANGE COMMA numeric_expression COMMA LRANGEPAREN numeric_expression COMMA numeric_expression RRANGEPAREN COMMA numeric_expression RPAREN {range_full_expression_sortexpr_parser}
range_expression ::= LPAREN RANGE COMMA numeric_expression COMMA LRANGEPAREN COMMA numeric_expression RRANGEPAREN COMMA numeric_expression RPAREN {range_left_missing_expression_sortexpr_parser}
range_expression ::= LPAREN RANGE COMMA numeric_expression COMMA LRANGEPAREN numeric_expression COMMA RRANGEPAREN COMMA numeric_expression RPAREN {range_right_missing_expression_sortexpr_parser}
range_expression ::= LPAREN RANGE COMMA numeric_expression COMMA LRANGEPAREN COMMA RRANGEPAREN COMMA numeric_expression RPAREN {range_missing_expression_sortexpr_parser}
)GRAM";

namespace {

// Enough for the arithmetic nodes; a range stores six arguments, so its list goes past this first
// room.
constexpr uint32_t ARGUMENT_ROOM = 3;
constexpr uint32_t LIST_ROOM = 16;
// Evaluation and comparison walk the tree recursively: a deeper tree is
// refused as if it did not parse, so that no text can exhaust the stack.
constexpr uint32_t MAX_DEPTH = 200;

// Frees the node with its argument records, but neither the child nodes nor the texts they point
// to: those are listed in the context and freed from there. A node whose argument list could not
// be made is accepted.
void free_node(sortexpr_node* n) {
  if (!n) return;
  if (n->arguments) {
    for (uint32_t i = 0; i < n->arguments->size; i++) free_mem(n->arguments->items[i]);
    free_array(n->arguments);
  }
  free_mem(n);
}

// Frees the current parse's nodes and texts; the lists stay for the next one.
void empty_context(sortexpr_context* c) {
  // The nodes are freed from the flat list and not by walking the tree, which also reaches nodes
  // that a failed parse never attached to a root.
  for (uint32_t i = 0; i < c->node_count; i++) {
    free_node((sortexpr_node*)c->nodes->items[i]);
    c->nodes->items[i] = nullptr;
  }
  for (uint32_t i = 0; i < c->name_count; i++) {
    free_mem(c->names->items[i]);
    c->names->items[i] = nullptr;
  }
  // With the counts back at 0 the next parse fills the lists from their start. The root pointed to
  // one of the nodes just freed, so it is cleared too.
  c->node_count = c->name_count = 0;
  c->root = nullptr;
}

sortexpr_context* context_of(void* user) { return (sortexpr_context*)user; }

// The common end of each action that runs out of memory. The actions still return null after it,
// and what they had already listed in the context is freed by empty_context.
void fail(void) { abort_parse_qy("no memory for a sort expression"); }

// A new node of op listed in the context (so that a failed parse frees it).
sortexpr_node* take(void* user, uint32_t op) {
  sortexpr_context* c = context_of(user);
  sortexpr_node* n = (sortexpr_node*)alloc_zeroed_mem(sizeof(sortexpr_node));
  if (n) n->arguments = new_ptr_array(ARGUMENT_ROOM);
  // The node belongs to the context once it is in the list. Until then nothing else would free it,
  // so a failure frees it here; the count goes up only after the store, so it never covers an
  // empty slot.
  if (!n || !n->arguments || !set_ptr_array(c->nodes, c->node_count, n)) {
    free_node(n);
    fail();
    return nullptr;
  }
  c->node_count++;
  n->op = op;
  return n;
}

sortexpr_argument* add_argument(sortexpr_node* n, uint32_t kind) {
  // A null node is passed through as a null argument, which lets constant use the result of take
  // without a test of its own.
  if (!n) return nullptr;
  sortexpr_argument* a = (sortexpr_argument*)alloc_zeroed_mem(sizeof(sortexpr_argument));
  if (!a || !set_ptr_array(n->arguments, n->argument_count, a)) {
    free_mem(a);
    fail();
    return nullptr;
  }
  // Counted only once it is stored, so that argument_count covers just the slots that hold an
  // argument.
  n->argument_count++;
  a->kind = kind;
  return a;
}

// Appends a link to a node that the context already owns. A null child is stored as well: a
// missing range bound keeps its place, so the bounds stay at arguments 2 and 3 and the score at 5.
bool add_node(sortexpr_node* n, void* child) {
  sortexpr_argument* a = add_argument(n, SORTEXPR_ARG_NODE);
  if (a) a->node = (sortexpr_node*)child;
  return a != nullptr;
}

bool add_text(void* user, sortexpr_node* n, const char* text) {
  sortexpr_context* c = context_of(user);
  sortexpr_argument* a = add_argument(n, SORTEXPR_ARG_TEXT);
  if (!a) return false;
  // The node gets its own copy of the token's text, listed in the context's names. It lives until
  // the next parse with this context or until the context is freed, and the argument only points
  // to it.
  char* copy = strdup_mem(text);
  if (!copy || !set_ptr_array(c->names, c->name_count, copy)) {
    free_mem(copy);
    fail();
    return false;
  }
  c->name_count++;
  a->text = copy;
  return true;
}

// The value of the symbol at position i of the rule being reduced. For an expression this is the
// node its own action returned; the text of a token is read through token_text_expr_parser.
void* value(ptr_array* v, uint32_t i) { return get_ptr_array(v, i); }

// Given to the parser apart from the named actions. The tree reaches the caller through the
// context, so the return value carries nothing.
void* accept_root(void* user, ptr_array* v) {
  context_of(user)->root = (sortexpr_node*)value(v, 0);
  return nullptr;
}

// Rules with a single symbol hand its node up unchanged, so the chain from cosine_expression
// through numeric_expression to expression leaves one node in the tree.
void* pass_first(void*, ptr_array* v) { return value(v, 0); }

// These expressions have no arguments: the operator code alone says which value of the hit is
// meant.
void* leaf(void* user, uint32_t op) { return take(user, op); }
void* cosine(void* u, ptr_array*) { return leaf(u, SORTEXPR_COSINE); }
void* date(void* u, ptr_array*) { return leaf(u, SORTEXPR_DATE); }
void* dist(void* u, ptr_array*) { return leaf(u, SORTEXPR_DIST); }
void* geodist(void* u, ptr_array*) { return leaf(u, SORTEXPR_GEODIST); }
void* nterm(void* u, ptr_array*) { return leaf(u, SORTEXPR_NTERM); }
void* nbfield(void* u, ptr_array*) { return leaf(u, SORTEXPR_NBFIELD); }
void* proximity(void* u, ptr_array*) { return leaf(u, SORTEXPR_PROXIMITY); }
void* position(void* u, ptr_array*) { return leaf(u, SORTEXPR_POSITION); }
void* density(void* u, ptr_array*) { return leaf(u, SORTEXPR_DENSITY); }
void* freshness(void* u, ptr_array*) { return leaf(u, SORTEXPR_FRESHNESS); }

// ( op , " name " ): the name is token 4.
void* named(void* user, ptr_array* v, uint32_t op) {
  // In (nfield,"price") the symbols are the parenthesis 0, nfield 1, comma 2, quote 3, price 4,
  // quote 5 and the closing parenthesis 6. The quotes are tokens of their own, so the text has
  // none.
  sortexpr_node* n = take(user, op);
  return n && add_text(user, n, token_text_expr_parser(v, 4)) ? n : nullptr;
}
void* nfield(void* u, ptr_array* v) { return named(u, v, SORTEXPR_NFIELD); }
void* info(void* u, ptr_array* v) { return named(u, v, SORTEXPR_INFO); }

// ( op , x , y ): children at 3 and 5.
void* binary(void* user, ptr_array* v, uint32_t op) {
  // The chain of && adds the left operand first, which makes it argument 0. Minus, divide and
  // tiebreaker depend on that order: (-,(date),10) must read as the date less 10.
  sortexpr_node* n = take(user, op);
  return n && add_node(n, value(v, 3)) && add_node(n, value(v, 5)) ? n : nullptr;
}
void* plus(void* u, ptr_array* v) { return binary(u, v, SORTEXPR_PLUS); }
void* minus(void* u, ptr_array* v) { return binary(u, v, SORTEXPR_MINUS); }
void* times(void* u, ptr_array* v) { return binary(u, v, SORTEXPR_TIMES); }
void* divide(void* u, ptr_array* v) { return binary(u, v, SORTEXPR_DIVIDE); }
void* tiebreaker(void* u, ptr_array* v) { return binary(u, v, SORTEXPR_TIEBREAKER); }

void* reverse(void* user, ptr_array* v) {
  // The operand of ( reverse , x ) is symbol 3, after the parenthesis, the operator and the comma.
  sortexpr_node* n = take(user, SORTEXPR_REVERSE);
  return n && add_node(n, value(v, 3)) ? n : nullptr;
}

void* constant(void* user, ptr_array* v) {
  sortexpr_node* n = take(user, SORTEXPR_CONSTANT);
  sortexpr_argument* a = add_argument(n, SORTEXPR_ARG_NUMBER);
  if (!a) return nullptr;
  // The number is the only symbol of its rule, hence position 0. A NUMBER token has no sign, so a
  // negative constant is written as a difference: (-,0,5) for -5.
  a->number = parse_double_c_string(token_text_expr_parser(v, 0), nullptr);
  return n;
}

// ( range , x , L lower , upper R , score ): lower and upper are the token
// positions of the bounds, 0 for a missing one; the rest follows them.
void* range(void* user, ptr_array* v, uint32_t lower, uint32_t upper) {
  uint32_t left = 5;
  // The right bracket follows the upper bound directly; without one it follows the comma, two
  // places after the lower bound or after the left bracket. The full form has bounds at 6 and 8
  // and the bracket at 9, a missing lower bound puts it at 8, a missing upper bound at 8, and both
  // missing at 7. The score is two places further, after a comma.
  uint32_t right = upper ? upper + 1 : (lower ? lower + 2 : left + 2);
  sortexpr_node* n = take(user, SORTEXPR_RANGE);
  // The arguments are added in the order range_value reads them: value, left bracket, lower,
  // upper, right bracket, score. The chain stops at the first failure, and the unfinished node
  // stays listed in the context to be freed.
  bool ok = n && add_node(n, value(v, 3)) && add_text(user, n, token_text_expr_parser(v, left)) &&
            add_node(n, lower ? value(v, lower) : nullptr) && add_node(n, upper ? value(v, upper) : nullptr) &&
            add_text(user, n, token_text_expr_parser(v, right)) && add_node(n, value(v, right + 2));
  return ok ? n : nullptr;
}
void* range_full(void* u, ptr_array* v) { return range(u, v, 6, 8); }
void* range_left_missing(void* u, ptr_array* v) { return range(u, v, 0, 7); }
void* range_right_missing(void* u, ptr_array* v) { return range(u, v, 6, 0); }
void* range_missing(void* u, ptr_array* v) { return range(u, v, 0, 0); }

// Binds the names used in the grammar's braces to functions. A name must be spelled the same in
// both places, and a new action needs a row here and a new count in the assertion below.
const named_action_qy ACTIONS[] = {
    {"default_sortexpr_parser", pass_first},
    {"cosine_expression_sortexpr_parser", cosine},
    {"date_expression_sortexpr_parser", date},
    {"cartesian_distance_expression_sortexpr_parser", dist},
    {"geographic_distance_expression_sortexpr_parser", geodist},
    {"nterm_expression_sortexpr_parser", nterm},
    {"nbfield_expression_sortexpr_parser", nbfield},
    {"proximity_expression_sortexpr_parser", proximity},
    {"position_expression_sortexpr_parser", position},
    {"density_expression_sortexpr_parser", density},
    {"freshness_expression_sortexpr_parser", freshness},
    {"nfield_expression_sortexpr_parser", nfield},
    {"info_field_expression_sortexpr_parser", info},
    {"plus_expression_sortexpr_parser", plus},
    {"minus_expression_sortexpr_parser", minus},
    {"times_expression_sortexpr_parser", times},
    {"divide_expression_sortexpr_parser", divide},
    {"constant_value_expression_sortexpr_parser", constant},
    {"tiebreaker_expression_sortexpr_parser", tiebreaker},
    {"reverse_expression_sortexpr_parser", reverse},
    {"range_full_expression_sortexpr_parser", range_full},
    {"range_left_missing_expression_sortexpr_parser", range_left_missing},
    {"range_right_missing_expression_sortexpr_parser", range_right_missing},
    {"range_missing_expression_sortexpr_parser", range_missing},
};
static_assert(sizeof ACTIONS / sizeof ACTIONS[0] == 24);

// The depth of the tree under root (root alone is 1), walked with an explicit
// stack of (node, depth) pairs; MAX_DEPTH + 1 once it goes beyond, or when the
// stack cannot grow.
uint32_t depth_of(sortexpr_node* root) {
  ptr_array* stack = new_ptr_array(LIST_ROOM);
  if (!stack) return MAX_DEPTH + 1;
  uint32_t top = 0, deepest = 0;
  // Each entry takes two slots, the node below and its depth above, so the loop pops the depth
  // first. The depth is a small number carried in a pointer slot and is never followed.
  bool ok = set_ptr_array(stack, top++, root) && set_ptr_array(stack, top++, (void*)(uintptr_t)1);
  while (ok && top) {
    uint32_t d = (uint32_t)(uintptr_t)stack->items[--top];
    sortexpr_node* n = (sortexpr_node*)stack->items[--top];
    if (d > deepest) deepest = d;
    // Stops at the first node beyond the limit: deepest is then 201, which the caller refuses, and
    // the rest of the tree need not be walked.
    if (deepest > MAX_DEPTH) break;
    for (uint32_t i = 0; ok && i < n->argument_count; i++) {
      sortexpr_argument* a = get_sortexpr_argument_qix(n, i);
      // Texts, numbers and the null nodes of missing range bounds add no depth.
      if (a && a->kind == SORTEXPR_ARG_NODE && a->node)
        ok = set_ptr_array(stack, top++, a->node) && set_ptr_array(stack, top++, (void*)(uintptr_t)(d + 1));
    }
  }
  free_array(stack);
  // When the stack could not grow the depth is unknown, and the tree is reported as too deep so
  // that it is refused.
  return ok ? deepest : MAX_DEPTH + 1;
}

}  // namespace

expr_parser* new_sortexpr_parser(void) {
  return build_expr_parser(SORTEXPR_LEXER_TABLE, SORTEXPR_GRAMMAR, ACTIONS, sizeof ACTIONS / sizeof ACTIONS[0],
                           accept_root);
}

void free_sortexpr_parser_qix(expr_parser* parser) { free_expr_parser(parser); }

sortexpr_context* new_sortexpr_context_qix(void) {
  sortexpr_context* c = (sortexpr_context*)alloc_zeroed_mem(sizeof(sortexpr_context));
  if (!c) return nullptr;
  c->run = new_qlex_run_context();
  c->nodes = new_ptr_array(LIST_ROOM);
  c->names = new_ptr_array(LIST_ROOM);
  // The record starts zeroed, so the release function can tell which of the three parts were made
  // and can be given a half-built context.
  if (!c->run || !c->nodes || !c->names) {
    free_sortexpr_context_qix(c);
    return nullptr;
  }
  return c;
}

void free_sortexpr_context_qix(sortexpr_context* c) {
  if (!c) return;
  // empty_context reads both lists. If either is missing the context never left its creation, so
  // there are no nodes or texts to free.
  if (c->nodes && c->names) empty_context(c);
  free_array(c->nodes);
  free_array(c->names);
  if (c->run) free_qlex_run_context(c->run, 0);
  free_mem(c);
}

sortexpr_node* parse_sortexpr_qix(expr_parser* parser, sortexpr_context* c, const char* text, void*) {
  if (!parser || !c) return nullptr;
  // Done before the text is looked at, so even a call with a null text ends the life of the
  // previous tree. A caller must not keep a root or a field name across two parses with the same
  // context.
  empty_context(c);
  if (!text) return nullptr;
  uint32_t ok = parse_str_qy(c, text, parser->parser, c->run);
  // The root is tested before depth_of, which follows it. A tree of depth 200 is accepted, one of
  // 201 is refused, and whatever the parse had built is then freed.
  if (!ok || !c->root || depth_of(c->root) > MAX_DEPTH) {
    empty_context(c);
    return nullptr;
  }
  // The root remains the context's: the caller only reads it and does not free it.
  return c->root;
}

sortexpr_argument* get_sortexpr_argument_qix(const sortexpr_node* n, uint32_t i) {
  // The limit is the number of arguments added, not the room in the list, which is made larger
  // than most nodes need.
  if (!n || i >= n->argument_count) return nullptr;
  return (sortexpr_argument*)get_ptr_array(n->arguments, i);
}

uint32_t uses_cartesian_distance_qix(const sortexpr_node* n) {
  if (!n) return 0;
  // Only the cartesian distance counts; a geographic one does not. For
  // (tiebreaker,(cosine),(dist)) the second argument makes the result 1. The recursion is bounded
  // for parsed trees by MAX_DEPTH.
  if (n->op == SORTEXPR_DIST) return 1;
  for (uint32_t i = 0; i < n->argument_count; i++) {
    sortexpr_argument* a = get_sortexpr_argument_qix(n, i);
    if (a && a->kind == SORTEXPR_ARG_NODE && uses_cartesian_distance_qix(a->node)) return 1;
  }
  return 0;
}
