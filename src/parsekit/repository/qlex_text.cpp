// Lexers from lexer-table text: the lexer-table language (its lexer and
// parser built by code) and the row actions that fill a lexer builder.
#include "parsekit/repository/qlex_text.h"

#include <stdlib.h>
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/repository/coded_parser.h"
#include "parsekit/repository/parse_repository.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lexer/qlex_builder.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t NAME_BUCKETS = 251;

// The lexer-table lexer's rows, by state: literals and expressions.
struct lexfile_row {
  // The lexer state the row belongs to; it must not exceed LEXFILE_LAST_STATE.
  uint32_t state;
  const char* pattern;
  // True sends pattern to the regex compiler, false adds it byte for byte. These literals do not
  // pass through unescape, so they hold just the bytes to match.
  bool expression;
  const char* type;
  uint32_t next;
};
// The states follow one row from left to right. For [0,"#ROOT","ROOT",2] the lexer goes 0 "[" 1,
// "0" 2, comma 3, quote 4, #ROOT 6, "," 8, ROOT 9, quote and comma 10, "2" 11, and "]" back to 0.
// A slash in state 3 takes the branch 5, 7 instead, which rejoins at 8. Only the four named token
// types carry data; the punctuation is __ignore.
constexpr lexfile_row LEXFILE_ROWS[] = {
    {0, "[", false, "__ignore", 1},
    {0, "[^[]+", true, "__ignore", 0},
    {1, "[0-9]+", true, "START_STATE", 2},
    {2, ",", false, "__ignore", 3},
    {2, " ,", false, "__ignore", 3},
    {2, ", ", false, "__ignore", 3},
    {2, " , ", false, "__ignore", 3},
    {3, "\"", false, "__ignore", 4},
    {3, "/", false, "__ignore", 5},
    {4, "(?:\\\\\"|[^\"])+", true, "TEXT_MATCH", 6},
    {5, "(?:\\\\.|[^/])+", true, "REGEX", 7},
    {6, "\",\"", false, "__ignore", 8},
    {6, "\" ,\"", false, "__ignore", 8},
    {6, "\", \"", false, "__ignore", 8},
    {6, "\" , \"", false, "__ignore", 8},
    {7, "/,\"", false, "__ignore", 8},
    {7, "/ ,\"", false, "__ignore", 8},
    {7, "/, \"", false, "__ignore", 8},
    {7, "/ , \"", false, "__ignore", 8},
    {8, "[^\"]+", true, "TOKEN_TYPE", 9},
    {9, "\",", false, "__ignore", 10},
    {9, "\" ,", false, "__ignore", 10},
    {9, "\", ", false, "__ignore", 10},
    {9, "\" , ", false, "__ignore", 10},
    {10, "[0-9]+", true, "END_STATE", 11},
    {11, "]", false, "__ignore", 0},
};

struct type_class {
  const char* name;
  uint32_t token_class;
};
constexpr type_class LEXFILE_TYPES[] = {
    {"__ignore", 2}, {"__text", 1},    {"START_STATE", 3}, {"END_STATE", 4},
    {"REGEX", 5},    {"TEXT_MATCH", 6}, {"TOKEN_TYPE", 7},
};

// The user context of the row actions.
struct table_holder {
  qlex_builder* builder;
  qy_context* context;
  // Its count doubles as the next free class, so nothing but token type names may be put in it.
  hash_string* names;  // token type names seen -> their class
  d_string* pattern;   // the row's pattern, copied before compiling
  d_string* type;
  // Also set when a lexer state cannot be added or a literal rule is refused. The actions return
  // null on success too, so this flag is how a failure reaches build_from_str_qlex.
  bool failed;         // a row's expression did not compile
};

// The type's id in the builder's alphabet, added when new; "__text" and
// "__ignore" keep their special ids up to date.
uint32_t type_id(qlex_builder* b, const char* name) {
  uint32_t id = b->types->add(b->types, name);
  if (strcmp(name, "__text") == 0) b->text_id = id;
  if (strcmp(name, "__ignore") == 0) b->ignore_id = id;
  return id;
}

// Sets each accepting state's value to action.
void mark_accepting(at_l13* a, uint32_t action) {
  // A value of 0 means not accepting, so action must be nonzero or the automaton would accept
  // nothing.
  for (uint32_t s = 0; s < a->nb_states; s++)
    if (a->states[s].value) a->states[s].value = action;
}

// The union of first and second as an at_l13 (count 0); null on failure.
at_l13* united(at_l13* first, at_l13* second) {
  fsobject* fa = fso_from_at_l13(first);
  fsobject* fb = fso_from_at_l13(second);
  fsobject* u = fa && fb ? union_fso(fa, fb) : nullptr;
  at_l13* out = nullptr;
  // Only a union of type code 24 holds an at_l13. Its inner automaton is kept and just the wrapper
  // freed; the release below relies on u being null afterwards. Any other union is released whole
  // and the result is null.
  if (u && u->fso_type_code == 24) {
    out = (at_l13*)u->inner;
    free_fso_surface(&u);
  }
  if (u) u->releaseFSO(u, 0);
  if (fa) fa->releaseFSO(fa, 0);
  if (fb) fb->releaseFSO(fb, 0);
  return out;
}

// Copies the bytes of a literal with its escapes undone into out.
void unescape(d_string* out, const char* text) {
  clear_d_string(out);
  for (const char* p = text; *p; p++) {
    if (*p != '\\') {
      append_char_d_string(out, *p);
      continue;
    }
    if (!p[1]) break;
    // Both bytes of the pair are consumed, so the second cannot start another escape: backslash,
    // backslash, n gives backslash, n. A lone backslash before n is appended here and the n on the
    // next turn, so both stay.
    if (p[1] == '\\' || p[1] == '"') {
      append_char_d_string(out, p[1]);
      p++;
    } else {
      append_char_d_string(out, '\\');
    }
  }
}

// The lexer's number rows match only digits, so strtoul meets no sign or trailing text.
uint32_t number_of(const qlex_token* t) { return (uint32_t)strtoul(t->text->buf, nullptr, 10); }

// A row: (START_STATE, pattern, TOKEN_TYPE, END_STATE).
void* add_row(void* user, ptr_array* values, bool expression) {
  // The indexes 0 to 3 below follow the order of the four symbols in the lex_item rules.
  table_holder* h = (table_holder*)user;
  const qlex_token* start = (const qlex_token*)get_ptr_array(values, 0);
  const qlex_token* pattern = (const qlex_token*)get_ptr_array(values, 1);
  const qlex_token* type = (const qlex_token*)get_ptr_array(values, 2);
  const qlex_token* end = (const qlex_token*)get_ptr_array(values, 3);
  if (!h || !start || !pattern || !type || !end) return nullptr;
  // Everything comes out of the token records before an expression is
  // compiled: the compile parses on the same run context.
  uint32_t from = number_of(start), next = number_of(end);
  if (expression) set_d_string(h->pattern, pattern->text->buf);
  else unescape(h->pattern, pattern->text->buf);
  set_d_string(h->type, type->text->buf);
  qlex_builder* b = h->builder;
  // Room is made for the larger of the two states, so a row may lead to a state whose own rows
  // come later: [0,"#ROOT","ROOT",2] as the first row asks for state 2 at once.
  uint32_t last = from > next ? from : next;
  if (last >= b->state_count && !set_state_qlex_builder(b, last, 0)) {
    h->failed = true;
    return nullptr;
  }
  // A name gets its class once, at its first row; later rows reuse it. In a table naming ROOT,
  // __ignore, HEAD in that order, the classes are 0, 1 and 2.
  if (find_hash_string(h->type->buf, h->names) == QB_ABSENT) {
    uint32_t token_class = h->names->count;
    set_hash_string(h->names, h->type->buf, token_class);
    set_token_type_qlex_builder(b, h->type->buf, token_class);
  }
  uint32_t added = expression ? add_regex_rule_qlex_builder(b, from, h->pattern->buf, next, h->type->buf, nullptr,
                                                            h->context)
                              : add_text_rule_qlex_builder(b, from, h->pattern->buf, next, h->type->buf, nullptr);
  if (!added) h->failed = true;
  return nullptr;
}

void* add_regex_row(void* user, ptr_array* values) { return add_row(user, values, true); }
void* add_text_row(void* user, ptr_array* values) { return add_row(user, values, false); }

constexpr named_action LEXFILE_ACTIONS[] = {
    {"add_qlex_regex_builder_rule_o", add_regex_row},
    {"add_qlex_text_builder_rule_o", add_text_row},
};

// Rule 0 is "__ROOT ::= lex_file".
constexpr coded_rule LEXFILE_RULES[] = {
    {"lex_file", "lex_list", nullptr},
    {"lex_list", "lex_item", nullptr},
    {"lex_list", "lex_item lex_list", nullptr},
    {"lex_item", "START_STATE REGEX TOKEN_TYPE END_STATE", "add_qlex_regex_builder_rule_o"},
    {"lex_item", "START_STATE TEXT_MATCH TOKEN_TYPE END_STATE", "add_qlex_text_builder_rule_o"},
};

constexpr coded_language LEXFILE = {"lex_file",
                                    LEXFILE_RULES,
                                    sizeof LEXFILE_RULES / sizeof LEXFILE_RULES[0],
                                    LEXFILE_ACTIONS,
                                    sizeof LEXFILE_ACTIONS / sizeof LEXFILE_ACTIONS[0],
                                    nullptr};

// The highest state in LEXFILE_ROWS. Raise it along with the rows: an expression row starting past
// it is refused and the whole lexer build then gives null.
constexpr uint32_t LEXFILE_LAST_STATE = 11;

}  // namespace

uint32_t add_regex_rule_qlex_builder(qlex_builder* b, uint32_t s, const char* expression, uint32_t next,
                                     const char* token_type, const char* output, qy_context* context) {
  if (s >= b->state_count) {
    REPORT_ERROR(ERR_ERROR, "QLEX_BUILDER_STATE does not exist (id = %u)\n", s);
    return 0;
  }
  uint32_t action = add_action_qlex_builder(b, next, type_id(b, token_type), output);
  if (action == QB_ABSENT) return 0;
  at_l13* compiled = compile_str_at_l13_qreg(expression, 0, nullptr, context);
  if (!compiled) return 0;
  // The compiled automaton is held here, so the release after a union drops it, while without a
  // union this same hold passes to the lexer state.
  compiled->refcount++;
  mark_accepting(compiled, action);
  qlex_builder_state* st = (qlex_builder_state*)get_ptr_array(b->states, s);
  at_l13* current = st->automaton;
  at_l13* kept = compiled;
  // A single state can still be in use, through a transition to itself or by accepting the empty
  // text, so all three tests are needed before it is replaced.
  if (current->nb_states > 1 || current->nb_transitions || current->states[0].value) {
    // The current automaton goes first, which is what lets earlier rules win. If the union fails,
    // the lexer state keeps its current automaton.
    kept = united(current, compiled);
    release_at_l13(compiled, 0);
    if (!kept) return 0;
    kept->refcount++;
  }
  // Released only now because the union reads it.
  release_at_l13(current, 0);
  st->automaton = kept;
  return 1;
}

// The text is parsed with the table language's own parser, whose row actions fill the builder in
// h; the lexer is finished from that builder once the parse has succeeded.
qlex* build_from_str_qlex(const char* text, qy_context* context) {
  if (!text) return nullptr;
  qy_context* own = context ? nullptr : new_qy_context();
  qy_context* c = context ? context : own;
  if (!c) return nullptr;
  parse_repository* r = get_parse_repository();
  qy* parser = r && r->lexfile_parser ? r->lexfile_parser : build_lexfile_parser_qlex(c);
  // Pairs with the free_qy below: a shared repository parser gets its count back, and one built
  // here with count 0 goes away.
  if (parser) parser->refcount++;
  table_holder h{new_qlex_builder(), c, new_hash_string(NAME_BUCKETS, 0), new_d_string(100), new_d_string(100),
                 false};
  qlex* x = nullptr;
  // The failed flag is tested after the parse, because a row action cannot stop it: a bad row in
  // the middle still lets the later rows run.
  if (parser && h.builder && h.names && h.pattern && h.type && parse_str_qy(&h, text, parser, c->run) &&
      !h.failed)
    x = finish_qlex_builder(h.builder);
  // Finishing does not consume the builder, so it is freed on success and failure alike.
  if (h.builder) free_qlex_builder(h.builder, 0);
  if (h.names) release_hash_string(h.names, 0);
  free_d_string(h.pattern);
  free_d_string(h.type);
  if (parser) free_qy(parser, 0);
  free_qy_context(own, 0);
  return x;
}

// Built from LEXFILE_ROWS and not from table text, since build_from_str_qlex needs a parser that
// itself runs on this lexer.
qlex* build_lexfile_lexer_qlex(qy_context* context) {
  qlex_builder* b = new_qlex_builder();
  if (!b) return nullptr;
  bool ok = set_state_qlex_builder(b, LEXFILE_LAST_STATE, 0);
  // The types are declared before the rows so that they take the classes of LEXFILE_TYPES, not
  // ones counted by first use as in add_row.
  for (const type_class& t : LEXFILE_TYPES)
    if (ok && set_token_type_qlex_builder(b, t.name, t.token_class) == QB_ABSENT) ok = false;
  for (const lexfile_row& row : LEXFILE_ROWS) {
    if (!ok) break;
    ok = row.expression
             ? add_regex_rule_qlex_builder(b, row.state, row.pattern, row.next, row.type, nullptr, context)
             : add_text_rule_qlex_builder(b, row.state, row.pattern, row.next, row.type, nullptr);
  }
  qlex* x = ok ? finish_qlex_builder(b) : nullptr;
  free_qlex_builder(b, 0);
  return x;
}

qy* build_lexfile_parser_qlex(qy_context* context) {
  parse_repository* r = get_parse_repository();
  return build_language_parser_qy(&LEXFILE, r ? &r->lexfile_lexer : nullptr, build_lexfile_lexer_qlex, context);
}

// Uses the same LEXFILE record as the build, so rules and action names cannot differ between a
// built parser and one read from a stream.
uint32_t bind_lexfile_parser_qlex(qy* parser) { return bind_coded_parser_qy(parser, &LEXFILE); }
