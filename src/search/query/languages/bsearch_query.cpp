// The bsearch language over an index: grammar and actions building vterms,
// and the syntax-check parser for the host.
#include "search/query/languages/bsearch_query.h"

#include <string.h>

#include "search/query/request/protocol_parsed.h"
#include "search/index/core/field_terms.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "search/query/languages/expr_parser.h"
#include "search/query/terms/query_terms.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_word.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

// Used in two ways: as a term id it means the index has no such term, as a field it means the term
// is not tied to a field.
constexpr uint32_t NONE = 100000000;

// The same rules as BSEARCH_GRAMMAR with other action names. Both are read with
// BSEARCH_LEXER_TABLE, so a rule changed in one must be changed in the other for the two parsers
// to keep accepting the same text.
const char* const GRAMMAR = R"GRAM(#ROOT ::= expr
expr ::= term
expr ::= boolean_term
expr ::= LPAREN AND expr_list RPAREN {set_unknown_to_and_expr_callback_bsearch_query_expr}
expr ::= LPAREN OR expr_list RPAREN {set_unknown_to_or_expr_callback_bsearch_query_expr}
expr ::= LPAREN NOT COMMA expr RPAREN {new_not_expr_callback_bsearch_query_expr}
expr ::= LPAREN MIN NUMBER expr_list RPAREN {set_unknown_to_min_expr_callback_bsearch_query_expr}
expr ::= LPAREN MINOC NUMBER expr_list RPAREN {set_unknown_to_minoc_expr_callback_bsearch_query_expr}
expr ::= LPAREN DIST NUMBER expr_list RPAREN {set_unknown_to_dist_expr_callback_bsearch_query_expr}
expr ::= LPAREN NOTDIST NUMBER expr_list RPAREN {set_unknown_to_notdist_expr_callback_bsearch_query_expr}
expr ::= LPAREN ORD expr_list RPAREN {set_unknown_to_ord_expr_callback_bsearch_query_expr}
expr ::= LPAREN ORDDIST NUMBER expr_list RPAREN {set_unknown_to_orddist_expr_callback_bsearch_query_expr}
expr ::= LPAREN START NUMBER expr_list RPAREN {set_unknown_to_start_expr_callback_bsearch_query_expr}
expr ::= LPAREN END NUMBER expr_list RPAREN {set_unknown_to_end_expr_callback_bsearch_query_expr}
expr ::= LPAREN SENT expr_list RPAREN {set_unknown_to_sent_expr_callback_bsearch_query_expr}
expr ::= LPAREN NOTSENT expr_list RPAREN {set_unknown_to_notsent_expr_callback_bsearch_query_expr}
expr ::= LPAREN PAR expr_list RPAREN {set_unknown_to_par_expr_callback_bsearch_query_expr}
expr ::= LPAREN NOTPAR expr_list RPAREN {set_unknown_to_notpar_expr_callback_bsearch_query_expr}
expr ::= LPAREN NOTIN COMMA expr COMMA expr RPAREN {new_notin_expr_callback_bsearch_query_expr}
expr_list ::= expr_list COMMA expr {add_child_callback_bsearch_query_expr}
expr_list ::= COMMA expr {new_unknown_callback_bsearch_query_expr}
term ::= CARET TERM CARET {new_unfielded_term_callback_bsearch_query_expr}
term ::= QUOTE TERM QUOTE {new_unfielded_term_callback_bsearch_query_expr}
term ::= UNDERSCORE FIELD COLON CARET TERM CARET {new_fielded_term_callback_bsearch_query_expr}
term ::= UNDERSCORE FIELD COLON QUOTE TERM QUOTE {new_fielded_term_callback_bsearch_query_expr}
boolean_term ::= UNDERSCORE FIELD EQUALS CARET TERM CARET {new_boolean_term_callback_bsearch_query_expr}
boolean_term ::= UNDERSCORE FIELD EQUALS QUOTE TERM QUOTE {new_boolean_term_callback_bsearch_query_expr}
)GRAM";

// The host's check refuses unescaped braces in terms, and reads "=" as part
// of a field name, so a boolean term can never be reached.
const char* const SYNTAX_LEXER_TABLE = R"LEX([0,"^","CARET",1]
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
[1,/(?:[^\\\^{}]|(?:\\[\\\^"{}*]))+/,"TERM",2]
[2,"^","CARET",0]
[3,/(?:[^\\"{}]|(?:\\[\\\^"{}*]))+/,"TERM",4]
[4,"\"","QUOTE",0]
[5,/[^: \t\n\r]+/,"FIELD",0]
[5,/[ \t\n\r]+/,"__ignore",5]
)LEX";

// Without action names a parse does nothing but accept or reject. In _f=^x^ the field pattern of
// state 5 swallows f=^x^ whole, no COLON follows, and the text is refused.
const char* const SYNTAX_GRAMMAR = R"GRAM(#ROOT ::= expr
expr ::= term
expr ::= LPAREN AND expr_list RPAREN
expr ::= LPAREN OR expr_list RPAREN
expr ::= LPAREN NOT COMMA expr RPAREN
expr ::= LPAREN MIN NUMBER expr_list RPAREN
expr ::= LPAREN MINOC NUMBER expr_list RPAREN
expr ::= LPAREN DIST NUMBER expr_list RPAREN
expr ::= LPAREN NOTDIST NUMBER expr_list RPAREN
expr ::= LPAREN ORD expr_list RPAREN
expr ::= LPAREN ORDDIST NUMBER expr_list RPAREN
expr ::= LPAREN START NUMBER expr_list RPAREN
expr ::= LPAREN END NUMBER expr_list RPAREN
expr ::= LPAREN SENT expr_list RPAREN
expr ::= LPAREN NOTSENT expr_list RPAREN
expr ::= LPAREN PAR expr_list RPAREN
expr ::= LPAREN NOTPAR expr_list RPAREN
expr ::= LPAREN NOTIN COMMA expr COMMA expr RPAREN
expr_list ::= expr_list COMMA expr
expr_list ::= COMMA expr
term ::= CARET TERM CARET
term ::= QUOTE TERM QUOTE
term ::= UNDERSCORE FIELD COLON CARET TERM CARET
term ::= UNDERSCORE FIELD COLON QUOTE TERM QUOTE
boolean_term ::= UNDERSCORE FIELD EQUALS CARET TERM CARET
boolean_term ::= UNDERSCORE FIELD EQUALS QUOTE TERM QUOTE
)GRAM";

// What the actions of one parse share, in the order the parse functions fill it.
struct action_record {
  // The nodes of the tree are added to this set. The actions free none of them when a parse fails,
  // so they stay with the set's owner.
  vterm_set* set;
  const qix_term_filter* filter;
  // May be null: fields then resolve to NONE, and boolean terms get no term id.
  qix_vocabulary* lookup;
  qix* index;
  bsearch_query_context* parse;
  // Null until accept_root stores the finished tree.
  vterm* root;
  // May be null; otherwise its scratch is lent to the alphabet lookup.
  qix_query_context* context;
};

action_record* record_of(void* user) { return (action_record*)user; }

// Position i counts the rule's symbols from 0, so punctuation and operator words take up numbers
// too.
vterm* value(ptr_array* values, uint32_t i) { return (vterm*)get_ptr_array(values, i); }

// Stops the parse and supplies the null that an action returns, so that both fit in one return
// statement.
void* no_memory(void) {
  abort_parse_qy("no memory for a query term");
  return nullptr;
}

// A new operator node with the request's filter; its code may change later.
vterm* new_operator(action_record* r, uint32_t op) {
  vterm* v = add_bool_vterm(r->set, op, 0, nullptr);
  if (v) copy_chunks_vterm(v, r->filter);
  return v;
}

// False for a null parent or child as well, so the actions need not test new_operator() or value()
// first.
bool adopt(vterm* parent, vterm* child) { return parent && child && add_child_vterm(parent, child); }

// Turns the list node into the wanted operator in place, keeping its children. bool_part is
// touched on boolean nodes alone; another kind is returned unchanged.
vterm* with_code(ptr_array* values, uint32_t at, uint32_t op) {
  vterm* v = value(values, at);
  if (v && v->kind == VTERM_BOOL) v->bool_part->op = op;
  return v;
}

// The number is symbol 2 and the list symbol 3, so (DIST_5,^a^,^b^) gives its list node the code
// VTERM_DIST and the param 5.
vterm* with_number(ptr_array* values, uint32_t op) {
  vterm* v = with_code(values, 3, op);
  if (v && v->kind == VTERM_BOOL)
    v->bool_part->param = (uint32_t)read_int_qix_protocol_parsed_obj(token_text_expr_parser(values, 2));
  return v;
}

// Lists start out as VTERM_OR, yet or_list writes the code as well, so its result does not depend
// on the provisional one.
void* and_list(void*, ptr_array* v) { return with_code(v, 2, VTERM_AND); }
void* or_list(void*, ptr_array* v) { return with_code(v, 2, VTERM_OR); }
void* ord_list(void*, ptr_array* v) { return with_code(v, 2, VTERM_ORD); }
// True when x, or a local member of it, keeps no sentence or paragraph
// positions (built at context level 0).
bool lacks_sentences(const qix* x) {
  // With no index there is nothing to check against, and the operators are let through.
  if (!x) return false;
  if (x->kind == QIX_SET) {
    // One member without positions is enough to refuse the whole set, at whatever depth sets are
    // nested. An empty set refuses nothing.
    for (uint32_t i = 0; x->members && i < x->member_count; i++)
      if (lacks_sentences(x->members[i])) return true;
    return false;
  }
  // Indexes that are neither a set nor local are not judged here and count as having the
  // positions.
  if (x->kind != QIX_LOCAL) return false;
  // While an index has a builder, the builder's level decides and the index's own field is not
  // read.
  return (x->builder ? x->builder->context_level : x->context_level) == 0;
}

// The sentence and paragraph operators on an index without their positions
// are refused: evaluated there they would act as AND.
void* with_sentences(void* user, ptr_array* v, uint32_t op) {
  // Runs when the closing parenthesis is reduced, so the operands are already built by then. The
  // reason is reported before the parse is stopped, and the list node keeps its provisional code.
  action_record* r = record_of(user);
  if (lacks_sentences(r->index)) {
    report_error_text(ERR_WARNING,
                      "SENT, NOTSENT, PAR and NOTPAR need an index built with sentence contexts (-ctx 1 or more)\n");
    abort_parse_qy("no sentence contexts");
    return nullptr;
  }
  return with_code(v, 2, op);
}

// These four take the user record, unlike the other list actions, because the check needs the
// index from it.
void* sent_list(void* user, ptr_array* v) { return with_sentences(user, v, VTERM_SENT); }
void* notsent_list(void* user, ptr_array* v) { return with_sentences(user, v, VTERM_NOTSENT); }
void* par_list(void* user, ptr_array* v) { return with_sentences(user, v, VTERM_PAR); }
void* notpar_list(void* user, ptr_array* v) { return with_sentences(user, v, VTERM_NOTPAR); }
// From here on the rules carry a NUMBER, which moves the list from symbol 2 to 3, hence
// with_number().
void* min_list(void*, ptr_array* v) { return with_number(v, VTERM_MIN); }
void* minoc_list(void*, ptr_array* v) { return with_number(v, VTERM_MINOC); }
void* dist_list(void*, ptr_array* v) { return with_number(v, VTERM_DIST); }
void* notdist_list(void*, ptr_array* v) { return with_number(v, VTERM_NOTDIST); }
void* orddist_list(void*, ptr_array* v) { return with_number(v, VTERM_ORDDIST); }
void* start_list(void*, ptr_array* v) { return with_number(v, VTERM_START); }
void* end_list(void*, ptr_array* v) { return with_number(v, VTERM_END); }

// A missing operand and a node that could not be made both end in no_memory(), through adopt().
void* not_expr(void* user, ptr_array* v) {
  vterm* n = new_operator(record_of(user), VTERM_NOT);
  return adopt(n, value(v, 3)) ? n : no_memory();
}

// The operands are symbols 3 and 5 and are added in text order, which keeps the first expression
// as the first child.
void* notin_expr(void* user, ptr_array* v) {
  vterm* n = new_operator(record_of(user), VTERM_NOTIN);
  return adopt(n, value(v, 3)) && adopt(n, value(v, 5)) ? n : no_memory();
}

// Made at the first item, before the rule naming the operator is reduced. VTERM_OR is a
// placeholder that with_code() overwrites.
void* new_list(void* user, ptr_array* v) {
  vterm* n = new_operator(record_of(user), VTERM_OR);
  return adopt(n, value(v, 1)) ? n : no_memory();
}

// Returns the left list so that the next comma and item extend the same node.
void* add_child(void*, ptr_array* v) {
  vterm* n = value(v, 0);
  return adopt(n, value(v, 2)) ? n : no_memory();
}

// NONE has two sources, a missing lookup and a name that is not found. fielded_term tells them
// apart by testing the lookup itself.
uint32_t field_of(action_record* r, const char* name) {
  return r->lookup ? find_text_field_qix(name, r->lookup->field_names) : NONE;
}

// A term node resolved from its raw text (escapes still in it) against the index.
void* resolved_term(action_record* r, const char* raw, uint32_t field) {
  // The node joins the set first and is filled in place afterwards, with the set, filter, index
  // and context passed on for the resolving.
  vterm* n = add_vterm(r->set);
  if (!n) return no_memory();
  init_plain_vterm(n, raw, field, r->set, r->filter, r->index, r->context);
  return n;
}

// NONE as the field leaves the term open to every field.
void* unfielded_term(void* user, ptr_array* v) {
  return resolved_term(record_of(user), token_text_expr_parser(v, 1), NONE);
}

void* fielded_term(void* user, ptr_array* v) {
  action_record* r = record_of(user);
  const char* name = token_text_expr_parser(v, 1);
  uint32_t field = field_of(r, name);
  // A field the index does not have is refused: searching every field instead
  // would answer another question than the one asked.
  if (field == NONE && r->lookup && r->lookup->field_names) {
    // The message needs memory of its own; when it cannot be made, the fixed text is reported
    // instead.
    d_string* m = new_printf_d_string("Unknown field \"%s\" in the query\n", name ? name : "");
    report_error_text(ERR_WARNING, m ? m->buf : "Unknown field in the query\n");
    free_d_string(m);
    abort_parse_qy("unknown field");
    return nullptr;
  }
  // NONE can still arrive here when there are no field names to check against; the term is then
  // resolved without a field.
  return resolved_term(r, token_text_expr_parser(v, 4), field);
}

// Treats the whole value as one entry of the index: it is unescaped, encoded together with the
// field name and looked up once. The colon form instead leaves its raw text to init_plain_vterm.
void* boolean_term(void* user, ptr_array* v) {
  action_record* r = record_of(user);
  bsearch_query_context* c = r->parse;
  // Done before a node is added, so running out of memory here leaves nothing behind in the set.
  if (!unescape_term_bsearch_query(c->unescaped, token_text_expr_parser(v, 4))) return no_memory();
  vterm* n = add_vterm(r->set);
  if (!n) return no_memory();
  const char* name = token_text_expr_parser(v, 1);
  uint32_t field = field_of(r, name);
  uint32_t id = NONE;
  encode_text_field_term(c->encoded, name, c->unescaped->buf, (uint32_t)c->unescaped->len);
  qix_alph* alph = r->lookup ? r->lookup->alph : nullptr;
  // Without an alphabet, or with an empty encoding, the id stays NONE. The node is still built and
  // the parse succeeds.
  if (alph && c->encoded->len)
    id = lookup_term_qix_alph(alph, c->encoded->buf, 0, 0, 0, r->context ? r->context->scratch : nullptr);
  // init_plain_vterm is not used for this node, so its kind, term id and chunks are set by hand.
  n->kind = VTERM_WORD;
  n->term->term_id = id;
  copy_chunks_vterm(n, r->filter);
  // The field is added after the filter's chunks have been copied in, so the node carries both.
  add_chunk_vterm(n, field);
  return n;
}

// The tree leaves through the record, not the return value;
// parse_vterm_with_pool_bsearch_query_expr picks it up from there.
void* accept_root(void* user, ptr_array* values) {
  record_of(user)->root = value(values, 0);
  return nullptr;
}

// Names must equal those in the braces of GRAMMAR. The caret and quote spellings of a term name
// the same action, as their symbols stand at the same positions.
const named_action_qy ACTIONS[] = {
    {"set_unknown_to_and_expr_callback_bsearch_query_expr", and_list},
    {"set_unknown_to_or_expr_callback_bsearch_query_expr", or_list},
    {"new_not_expr_callback_bsearch_query_expr", not_expr},
    {"set_unknown_to_min_expr_callback_bsearch_query_expr", min_list},
    {"set_unknown_to_minoc_expr_callback_bsearch_query_expr", minoc_list},
    {"set_unknown_to_dist_expr_callback_bsearch_query_expr", dist_list},
    {"set_unknown_to_notdist_expr_callback_bsearch_query_expr", notdist_list},
    {"set_unknown_to_ord_expr_callback_bsearch_query_expr", ord_list},
    {"set_unknown_to_orddist_expr_callback_bsearch_query_expr", orddist_list},
    {"set_unknown_to_start_expr_callback_bsearch_query_expr", start_list},
    {"set_unknown_to_end_expr_callback_bsearch_query_expr", end_list},
    {"set_unknown_to_sent_expr_callback_bsearch_query_expr", sent_list},
    {"set_unknown_to_notsent_expr_callback_bsearch_query_expr", notsent_list},
    {"set_unknown_to_par_expr_callback_bsearch_query_expr", par_list},
    {"set_unknown_to_notpar_expr_callback_bsearch_query_expr", notpar_list},
    {"new_notin_expr_callback_bsearch_query_expr", notin_expr},
    {"add_child_callback_bsearch_query_expr", add_child},
    {"new_unknown_callback_bsearch_query_expr", new_list},
    {"new_unfielded_term_callback_bsearch_query_expr", unfielded_term},
    {"new_fielded_term_callback_bsearch_query_expr", fielded_term},
    {"new_boolean_term_callback_bsearch_query_expr", boolean_term},
};

}  // namespace

// Drops a backslash and copies the character after it, whatever that is: a\^b becomes a^b, and two
// backslashes become one. out is emptied first, so one buffer can serve term after term. raw must
// not be null.
bool unescape_term_bsearch_query(d_string* out, const char* raw) {
  clear_d_string(out);
  for (const char* p = raw; *p; p++) {
    // The test itself steps onto the escaped character. A lone backslash at the end is dropped,
    // and the break keeps the loop from running past the terminator.
    if (*p == '\\' && !*++p) break;
    uint64_t before = out->len;
    // A returned length equal to the old one means that nothing was appended, which is taken as
    // lack of memory.
    if (append_char_d_string(out, *p) == before) return false;
  }
  return true;
}

// Shares the token table with the tree-building parser and differs in its grammar names, actions
// and accept step.
expr_parser* new_bsearch_query_expr_parser(void) {
  return build_expr_parser(BSEARCH_LEXER_TABLE, GRAMMAR, ACTIONS, sizeof(ACTIONS) / sizeof(ACTIONS[0]), accept_root);
}

bsearch_query_context* new_bsearch_query_expr_context(void) {
  bsearch_query_context* c = (bsearch_query_context*)alloc_zeroed_mem(sizeof(bsearch_query_context));
  if (!c) return nullptr;
  c->run = new_qlex_run_context();
  c->unescaped = new_d_string(128);
  c->encoded = new_d_string(128);
  // The parts are checked together once all have been tried. The zeroed struct lets the free
  // function cope with those that are missing.
  if (!c->run || !c->unescaped || !c->encoded) {
    free_bsearch_query_expr_context(c);
    return nullptr;
  }
  return c;
}

// Also called by the constructor on a half-built context, hence the test of run.
void free_bsearch_query_expr_context(bsearch_query_context* c) {
  if (!c) return;
  if (c->run) free_qlex_run_context(c->run, 0);
  free_d_string(c->unescaped);
  free_d_string(c->encoded);
  free_mem(c);
}

vterm* parse_vterm_with_pool_bsearch_query_expr(expr_parser* parser, bsearch_query_context* c, const char* text,
                                                vterm_set* set, const qix_term_filter* filter,
                                                qix_vocabulary* lookup, qix* index, qix_query_context* context) {
  // The filter, lookup, index and context are not tested here and go to the actions as given.
  if (!parser || !c || !text || !set) return nullptr;
  // Filled by position, so the values must follow the order of the fields in action_record; null
  // is the root.
  action_record r = {set, filter, lookup, index, c, nullptr, context};
  // After a failure the set may already hold nodes of the unfinished tree; they are not taken out
  // here.
  if (!parse_str_qy(&r, text, parser->parser, c->run)) return nullptr;
  return r.root;
}

// Takes the term set and the filter from the query, so the new nodes land in the query's own set.
vterm* parse_vterm_bsearch_query_expr(expr_parser* parser, bsearch_query_context* c, const char* text,
                                      qix_search_query* query, qix_vocabulary* lookup, qix* index,
                                      qix_query_context* context) {
  if (!query) return nullptr;
  return parse_vterm_with_pool_bsearch_query_expr(parser, c, text, query->terms, query->filter, lookup, index, context);
}

uint32_t parse_query_bsearch_query_expr(expr_parser* parser, bsearch_query_context* c, const char* text,
                                        qix_search_query* query, qix_vocabulary* lookup, qix* index,
                                        qix_query_context* context) {
  vterm* root = parse_vterm_bsearch_query_expr(parser, c, text, query, lookup, index, context);
  if (!root) return 0;
  // The query keeps the root's id, not a pointer. On failure the function has already returned,
  // and root_term still holds its earlier value.
  query->root_term = root->id;
  return 1;
}

// No actions and no accept step, so a parse builds no nodes and needs neither an index nor a
// query.
expr_parser* new_bsearch_syntax_parser(void) {
  return build_expr_parser(SYNTAX_LEXER_TABLE, SYNTAX_GRAMMAR, nullptr, 0, nullptr);
}

// The user pointer is null because this parser has no action that could read it. The handle
// contributes its lexer run context, and any non-zero result becomes 1.
uint32_t check_syntax_bsearch_query(expr_parser* parser, expr_parse_context* handle, const char* text) {
  if (!parser || !handle || !text) return 0;
  return parse_str_qy(nullptr, text, parser->parser, handle->run) ? 1 : 0;
}
