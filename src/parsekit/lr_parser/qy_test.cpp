/*
 * Runs the parser end to end: grammar text becomes tables over a small lexer, callbacks are bound
 * by rule name, and a string is parsed in a run context. The actions build strings in a user
 * object that keeps them alive, and the accept callback copies the root's text out, so comparing
 * one string shows how the input was grouped. Later tests nest parses inside actions, share a
 * parser between threads, write tables to a stream and read them back, sometimes damaged, and
 * count allocations under a pooled host. Callbacks have to be bound before a parse, and again on a
 * parser read from a stream.
 */
#include "parsekit/lr_parser/qy.h"

#include <gtest/gtest.h>
#include <setjmp.h>
#include <string.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "minimal_host.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lexer/qlex_builder.h"
#include "parsekit/lexer/qlex_test_util.h"
#include "parsekit/lr_parser/qy_builder.h"
#include "parsekit/lr_parser/qy_grammar_lines.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "api/rvqb.h"
#include "base/stream/stream.h"
#include "counting_hooks.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "threads.h"

namespace {

// The grammar is ambiguous and gives no precedence, so the groupings the tests expect come from
// how the tables settle shift against reduce. The names in braces are the ones callbacks are bound
// by.
const char* const ARITH = "#ROOT ::= e\ne ::= e PLUS e {add}\ne ::= e TIMES e {mul}\ne ::= NUM {num}\n";

// The user context of the test actions: texts that values point to.
struct texts {
  // A deque leaves its elements in place on push_back. Values on the parse stack are pointers into
  // these strings, which a growing vector would move.
  std::deque<std::string> kept;
  // Stays if the accept callback does not run, which tells that case from a null root value, shown
  // as "NULL".
  std::string root = "(none)";
  const char* keep(const std::string& s) {
    kept.push_back(s);
    return kept.back().c_str();
  }
};

// For positions that hold a rule's value, which here is text an earlier action returned. Token
// positions hold a qlex_token and go through token_text.
std::string arg(ptr_array* values, uint32_t i) {
  const char* v = (const char*)get_ptr_array(values, i);
  return v ? v : "NULL";
}
// The driver hands an action the token record itself. The text is copied out by length, since the
// next outermost parse reuses the records.
std::string token_text(ptr_array* values, uint32_t i) {
  const qlex_token* t = (const qlex_token*)get_ptr_array(values, i);
  return t ? std::string(t->text->buf, t->text->len) : "NULL";
}

void* num_action(void* user, ptr_array* v) { return (void*)((texts*)user)->keep(token_text(v, 0)); }
// Position 1 is the operator's token, so the operands are 0 and 2. The parentheses record the
// order of reductions: "1+2" gives "(1+2)".
void* add_action(void* user, ptr_array* v) {
  return (void*)((texts*)user)->keep("(" + arg(v, 0) + "+" + arg(v, 2) + ")");
}
void* mul_action(void* user, ptr_array* v) {
  return (void*)((texts*)user)->keep("(" + arg(v, 0) + "*" + arg(v, 2) + ")");
}
// Copies the root text into the user object; the driver ignores the returned pointer.
void* accept_action(void* user, ptr_array* v) {
  ((texts*)user)->root = arg(v, 0);
  return nullptr;
}

// A parser of grammar text over lexer (a reference of the test's).
qy* parser_of(const char* grammar, qlex* lexer) {
  qy_builder* b = new_qy_builder();
  set_lexer_qy_builder(b, lexer);
  qy_grammar::add_rules(b, qy_grammar::parse_lines(grammar));
  qy_lri* t = build_qy_lri(b);
  // Null when the build refuses the grammar, which callers compare against.
  return t ? new_qy(t) : nullptr;
}

// Bindings belong to the tables in memory and are not written with them, so a parser read back
// from a stream needs this call again.
void bind_arith(qy* p) {
  map_callback_to_name_qy_lri(p->tables, "num", num_action);
  map_callback_to_name_qy_lri(p->tables, "add", add_action);
  map_callback_to_name_qy_lri(p->tables, "mul", mul_action);
  set_accept_callback_qy(p, accept_action);
}

// One run context serves all parses of a test, so anything a parse left behind would show in the
// next one's result.
struct arith_fixture : ::testing::Test {
  capture_errors errors;
  qlex* lexer = qlex_test::arithmetic_lexer();
  qy* parser = nullptr;
  qlex_run_context* rc = new_qlex_run_context();
  void SetUp() override {
    parser = parser_of(ARITH, lexer);
    ASSERT_NE(parser, nullptr);
    bind_arith(parser);
  }
  // Frees whichever parser the member points at by then. A test that swaps in another one swaps
  // back first and frees its own.
  void TearDown() override {
    free_qy(parser, 0);
    free_qlex(lexer, 0);
    free_qlex_run_context(rc, 0);
  }
  // The root value, or "kind:error text".
  std::string parse(const char* text) {
    texts user;
    if (parse_str_qy(&user, text, parser, rc)) return user.root;
    // The kind's digit comes first, 1 for the lexer and 2 for the grammar: "1#" gives "1:#".
    return std::to_string(rc->error_kind) + ":" + std::string(rc->error_text->buf);
  }
};

TEST_F(arith_fixture, ShiftWinsSoOperatorsGroupToTheRight) {
  EXPECT_EQ(parse("1+2+3"), "(1+(2+3))");
  // With 1*2 on the stack and "+" ahead, the tables could reduce the product or shift. The shift
  // is taken, so 2+3 is reduced first although the other operator is "*".
  EXPECT_EQ(parse("1*2+3"), "(1*(2+3))");
  EXPECT_EQ(parse(" 12 "), "12");
  EXPECT_TRUE(errors.empty());
}

TEST_F(arith_fixture, ErrorsAndTheirFormats) {
  struct row {
    const char* text;
    std::string want;
  };
  // The text after the message starts where the last shifted token ended, or at the start of the
  // input if nothing was shifted. In "1 1" the first 1 is shifted, so " 1" is left, with its
  // space; in "1+" nothing is left, and the end of input selects the "terminal" message.
  const row rows[] = {
      {"", "1:"},
      {"  ", "1:  "},
      {"1+", "2:Cannot find a terminal grammar rule to apply.  Current string:\n"},
      {"1 1", "2:Cannot find a grammar rule to apply.  Current string:\n 1"},
      {"1#", "1:#"},
      {"1 + #2", "1: #2"},
  };
  for (const row& r : rows) EXPECT_EQ(parse(r.text), r.want) << r.text;
  d_string_holder out(10);
  parse("1#");
  EXPECT_EQ(format_parse_error_qy(out.s, rc), 1u);
  EXPECT_EQ(out.text(), "Lexer parse error.  Showing string from parse error point:\n\n#");
  parse("1+");
  EXPECT_EQ(format_parse_error_qy(out.s, rc), 1u);
  EXPECT_EQ(out.text(), "Grammar parse error:\n\nCannot find a terminal grammar rule to apply.  Current string:\n");
  // A parse resets the error kind at its start, so after a success there is nothing to format and
  // the result is 0.
  parse("1");
  EXPECT_EQ(format_parse_error_qy(out.s, rc), 0u);
  EXPECT_TRUE(errors.empty());  // parse errors never reach the handler
}

// Marking the abort does not leave the action. It still returns a value, and the driver checks the
// flag right after, before that value is pushed.
void* aborting_num(void* user, ptr_array* v) {
  if (token_text(v, 0) == "13") abort_parse_qy("unlucky number");
  return num_action(user, v);
}

TEST_F(arith_fixture, AnActionAbortsItsParse) {
  map_callback_to_name_qy_lri(parser->tables, "num", aborting_num);
  // The action for 13 runs once the second "+" is the lookahead. The parse stops there with the
  // abort message as a grammar error, before either sum is reduced.
  EXPECT_EQ(parse("1+13+2"), "2:unlucky number");
  EXPECT_EQ(parse("1+2"), "(1+2)");  // the flag does not outlive its parse
  // With no parse running on this thread there is no current run context, so the call returns
  // without setting a flag.
  abort_parse_qy("outside any parse");  // nothing to stop
  EXPECT_EQ(parse("3"), "3");
}

TEST_F(arith_fixture, UnboundActionsAndPassThroughOverNullGiveNull) {
  qy* p = parser_of("#ROOT ::= wrap\nwrap ::= e\ne ::= e PLUS e {add}\ne ::= NUM {num}\n", lexer);
  set_accept_callback_qy(p, accept_action);
  // Only "add" is bound. Reducing NUM therefore pushes null, and wrap, which has no action, passes
  // on the first value that is not null and here finds none. In "4+5" add still runs, and arg
  // turns both nulls into text.
  map_callback_to_name_qy_lri(p->tables, "add", add_action);
  texts user;
  ASSERT_EQ(parse_str_qy(&user, "4", p, rc), 1u);
  EXPECT_EQ(user.root, "NULL");  // num unbound: NULL, and wrap passes it on
  ASSERT_EQ(parse_str_qy(&user, "4+5", p, rc), 1u);
  EXPECT_EQ(user.root, "(NULL+NULL)");
  free_qy(p, 0);
}

// Of two rules reducing on one lookahead, the one given first is used.
TEST(Qy, TheLowerRuleWinsAReduceConflict) {
  capture_errors errors;
  qlex_builder* lb = new_qlex_builder();
  set_state_qlex_builder(lb, 0, 0);
  add_text_rule_qlex_builder(lb, 0, "A", 0, "A", nullptr);
  add_text_rule_qlex_builder(lb, 0, "B", 0, "B", nullptr);
  // Spaces match but give no token, so "A B" reaches the parser as A then B.
  add_text_rule_qlex_builder(lb, 0, " ", 0, "__ignore", nullptr);
  qlex* lexer = finish_qlex_builder(lb);
  free_qlex_builder(lb, 0);
  // The test frees the lexer itself after freeing the parser, so it takes a reference of its own.
  lexer->refcount++;
  // After A, with B ahead, both x ::= A and y ::= A can be reduced. The choice decides which s
  // rule completes, and s copies its first value, so the root text names the winner.
  qy* p = parser_of("#ROOT ::= s\ns ::= x B {s}\ns ::= y B {s}\nx ::= A {x}\ny ::= A {y}\n", lexer);
  // Lambdas without captures convert to the plain function pointers that the binding takes.
  map_callback_to_name_qy_lri(p->tables, "x", [](void* u, ptr_array*) -> void* { return (void*)((texts*)u)->keep("x"); });
  map_callback_to_name_qy_lri(p->tables, "y", [](void* u, ptr_array*) -> void* { return (void*)((texts*)u)->keep("y"); });
  map_callback_to_name_qy_lri(p->tables, "s", [](void* u, ptr_array* v) -> void* { return (void*)((texts*)u)->keep(arg(v, 0)); });
  set_accept_callback_qy(p, accept_action);
  qlex_run_context* rc = new_qlex_run_context();
  texts user;
  ASSERT_EQ(parse_str_qy(&user, "A B", p, rc), 1u);
  EXPECT_EQ(user.root, "x");
  free_qlex_run_context(rc, 0);
  free_qy(p, 0);
  free_qlex(lexer, 0);
  EXPECT_TRUE(errors.empty());
}

// Empty rules side by side: the lookaheads after P reach past Q to C.
TEST(Qy, EmptyRulesNextToEachOtherKeepTheirLookaheads) {
  capture_errors errors;
  qlex_builder* lb = new_qlex_builder();
  set_state_qlex_builder(lb, 0, 0);
  add_text_rule_qlex_builder(lb, 0, "a", 0, "A", nullptr);
  add_text_rule_qlex_builder(lb, 0, "b", 0, "B", nullptr);
  add_text_rule_qlex_builder(lb, 0, "c", 0, "C", nullptr);
  add_text_rule_qlex_builder(lb, 0, " ", 0, "__ignore", nullptr);
  qlex* lexer = finish_qlex_builder(lb);
  free_qlex_builder(lb, 0);
  lexer->refcount++;
  // On "c" the parser has to reduce an empty P and then an empty Q, both with C ahead. If only B,
  // the start of Q, could follow P, "c" and "a c" would be refused.
  qy* p = parser_of("#ROOT ::= S\nS ::= P Q C\nP ::=\nP ::= A\nQ ::=\nQ ::= B\n", lexer);
  ASSERT_TRUE(p);
  qlex_run_context* rc = new_qlex_run_context();
  struct {
    const char* text;
    uint32_t accepted;
  } cases[] = {{"c", 1}, {"a c", 1}, {"b c", 1}, {"a b c", 1}, {"", 0}, {"b a c", 0}, {"a", 0}, {"c c", 0}};
  // Accepted and refused texts share one run context, so a refused parse must not disturb the one
  // after it.
  for (const auto& c : cases) {
    texts user;
    EXPECT_EQ(parse_str_qy(&user, c.text, p, rc), c.accepted) << c.text;
  }
  free_qlex_run_context(rc, 0);
  free_qy(p, 0);
  free_qlex(lexer, 0);
}

TEST(Qy, ARuleHeadedByALexerTokenTypeIsRefused) {
  capture_errors errors;
  qlex* lexer = qlex_test::arithmetic_lexer();
  qy* p = parser_of("#ROOT ::= e\ne ::= NUM {num}\nNUM ::= e PLUS e\n", lexer);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  // Rules are numbered from 0 with the root line first, so the third line is rule 2.
  EXPECT_EQ(errors[0].second, "Rule 2 is headed by the lexer token type \"NUM\".");
  free_qlex(lexer, 0);
}

// ---- nested parses and threads

struct nested_user {
  texts t;
  qy* inner;
  qlex_run_context* rc;
};

// "7" parses "2*3" and "9" parses "2+" with the same parser and run context.
void* nesting_num(void* user, ptr_array* v) {
  nested_user* n = (nested_user*)user;
  std::string text = token_text(v, 0);
  if (text != "7" && text != "9") return (void*)n->t.keep(text);
  // The inner parse gets its own texts, which end with this call. Its root is therefore copied
  // into the outer texts before returning. The inner inputs hold neither 7 nor 9, so nesting stops
  // at one level.
  nested_user inner = {texts(), n->inner, n->rc};
  // A failed inner parse becomes the value "E", and the outer parse goes on.
  if (!parse_str_qy(&inner, text == "7" ? "2*3" : "2+", n->inner, n->rc)) return (void*)n->t.keep("E");
  return (void*)n->t.keep(inner.t.root);
}
void* nested_accept(void* user, ptr_array* v) {
  ((nested_user*)user)->t.root = arg(v, 0);
  return nullptr;
}

TEST_F(arith_fixture, AParseInsideAnActionOnTheSameRunContext) {
  map_callback_to_name_qy_lri(parser->tables, "num", nesting_num);
  set_accept_callback_qy(parser, nested_accept);
  nested_user user = {texts(), parser, rc};
  // The outer values survive the inner parse's use of the stack and values.
  ASSERT_EQ(parse_str_qy(&user, "1+7*4", parser, rc), 1u);
  // 7 is reduced while the outer 1 and "+" are still on the shared stack. The inner parse works
  // above them, gives "(2*3)", and the height drops back before the outer parse continues.
  EXPECT_EQ(user.t.root, "(1+((2*3)*4))");
  EXPECT_EQ(rc->error_kind, 0u);
  ASSERT_EQ(parse_str_qy(&user, "5*9+1", parser, rc), 1u);
  EXPECT_EQ(user.t.root, "(5*(E+1))");
  // Each parse clears the error at its start only, so the outer success does not wipe what the
  // inner one recorded. The return value, not the error kind, tells whether the outer parse
  // succeeded.
  EXPECT_EQ(rc->error_kind, 2u);  // the inner parse's error stays
  EXPECT_EQ(std::string(rc->error_text->buf), "Cannot find a terminal grammar rule to apply.  Current string:\n");
  // Back at 0, the next parse counts as outermost and starts from an empty stack with all token
  // records free.
  EXPECT_EQ(rc->depth, 0u);
}

struct thread_share {
  qy* parser;
  std::atomic<int> next{0};
  std::atomic<int> whole{0};
  std::atomic<int> stopped{0};
};

void* parse_in_thread(void* arg) {
  thread_share* s = (thread_share*)arg;
  // The increment returns the old value, so exactly one thread sees 0 and becomes the one that
  // aborts.
  bool aborting = s->next++ == 0;
  // The parser is shared, but the stack, token records and error text live in the run context, so
  // each thread makes its own.
  qlex_run_context* rc = new_qlex_run_context();
  for (int i = 0; i < 300; i++) {
    texts user;
    // Both threads run the same bound action; only the text with 13 triggers the abort.
    uint32_t ok = parse_str_qy(&user, aborting ? "1+13*2+13" : "1+12*2+12", s->parser, rc);
    if (aborting && !ok && rc->error_kind == 2 && strcmp(rc->error_text->buf, "unlucky number") == 0) s->stopped++;
    if (!aborting && ok && user.root == "(1+(12*(2+12)))") s->whole++;
  }
  free_qlex_run_context(rc, 0);
  return nullptr;
}

TEST_F(arith_fixture, AnAbortStopsOnlyItsOwnThreadsParse) {
  map_callback_to_name_qy_lri(parser->tables, "num", aborting_num);
  thread_share share;
  share.parser = parser;
  run_threads(2, parse_in_thread, &share);
  // Each thread runs 300 parses. An abort that reached the other thread, or missed its own, would
  // lower one of the two counts.
  EXPECT_EQ(share.stopped.load(), 300);
  EXPECT_EQ(share.whole.load(), 300);
}

// ---- stored forms

std::vector<uint8_t> write_both(qlex* lexer, qy* parser) {
  FILE* f = tmpfile();
  write_qlex(f, lexer);
  write_qy(f, parser);
  std::vector<uint8_t> bytes = stream_contents(f);
  close_file_cookies(f);
  return bytes;
}

TEST_F(arith_fixture, LexerAndParserOnOneStreamReadBackAndRebind) {
  // The arithmetic rules plus one named "x", which gets no function below, so that binding has a
  // name to report.
  qy* named = parser_of("#ROOT ::= e\ne ::= e PLUS e {add}\ne ::= e TIMES e {mul}\ne ::= NUM {num}\ne ::= e e {x}\n",
                        lexer);
  std::vector<uint8_t> bytes = write_both(lexer, named);
  FILE* f = stream_with(bytes);
  qlex* lexer2 = read_qlex(f);
  qy* p = read_qy(f);
  close_file_cookies(f);
  ASSERT_NE(lexer2, nullptr);
  lexer2->refcount++;
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->tables, nullptr);
  EXPECT_EQ(p->tables->lexer, lexer2);  // the lexer once, then its cookie
  errors.clear();
  d_strings* names = new_d_strings(4);
  ptr_array* functions = new_ptr_array(4);
  // "y" names no rule and "x" is missing here, so binding meets one mismatch on each side and
  // reports the two separately.
  const char* n[] = {"num", "add", "mul", "y"};
  void* fns[] = {(void*)num_action, (void*)add_action, (void*)mul_action, (void*)add_action};
  for (int i = 0; i < 4; i++) {
    append_d_strings(names, n[i]);
    set_ptr_array(functions, i, fns[i]);
  }
  bind_callbacks_qy(p, 4, names, functions);
  map_callback_to_name_qy_lri(p->tables, "z", add_action);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].second, "Unable to bind function: \"x\"");
  EXPECT_EQ(errors[1].second, "Could not bind function: \"y\"");
  EXPECT_EQ(errors[2].second, "Unable to map callback \"z\" to any known name.");
  set_accept_callback_qy(p, accept_action);
  texts user;
  ASSERT_EQ(parse_str_qy(&user, "1*2+3", p, rc), 1u);
  EXPECT_EQ(user.root, "(1*(2+3))");
  // Writing the read pair again gives the same bytes even though callbacks are now bound, so
  // bindings do not reach the stream.
  EXPECT_EQ(write_both(lexer2, p), bytes);
  free_d_strings(names, 0);
  free_array(functions);
  free_qy(p, 0);
  free_qlex(lexer2, 0);
  free_qy(named, 0);
}

std::vector<uint8_t> parser_bytes(qy* p) {
  FILE* f = tmpfile();
  write_qy(f, p);
  std::vector<uint8_t> bytes = stream_contents(f);
  close_file_cookies(f);
  return bytes;
}

qy* read_parser(const std::vector<uint8_t>& bytes) {
  FILE* f = stream_with(bytes);
  qy* p = read_qy(f);
  close_file_cookies(f);
  return p;
}

TEST_F(arith_fixture, MalformedStoredForms) {
  std::vector<uint8_t> good = parser_bytes(parser);
  // Copies the good bytes and overwrites one 32-bit word, low byte first; word 2 is bytes 8 to 11.
  auto with = [&](size_t word, uint32_t value) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; i++) b[word * 4 + i] = (uint8_t)(value >> (8 * i));
    return b;
  };
  errors.clear();
  // Words 0 and 1 form the parser's 8-byte head, and a bad one gives no parser at all. Word 2
  // begins the tables, so damage there still gives a parser, but one without tables.
  EXPECT_EQ(read_parser(with(0, 5297465)), nullptr);
  EXPECT_EQ(read_parser(with(1, 2)), nullptr);
  qy* p = read_parser(with(2, 62475474));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->tables, nullptr);
  free_qy(p, 0);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].second, "Incorrect file type");
  EXPECT_EQ(errors[1].second, "Unknown version");
  EXPECT_EQ(errors[2].second, "Incorrect file type (62475474)");
  // Every cut after the qy head leaves a parser without tables.
  for (size_t n = 8; n < good.size(); n++) {
    qy* cut = read_parser(std::vector<uint8_t>(good.begin(), good.begin() + n));
    ASSERT_NE(cut, nullptr) << n;
    EXPECT_EQ(cut->tables, nullptr) << n;
    free_qy(cut, 0);
  }
  for (size_t n = 0; n < 8; n++) EXPECT_EQ(read_parser(std::vector<uint8_t>(good.begin(), good.begin() + n)), nullptr);
  // A parser without tables: parses fail and callbacks cannot be set.
  qy* empty = read_parser(std::vector<uint8_t>(good.begin(), good.begin() + 40));
  texts user;
  // Without tables the parse returns 0 before it touches the run context.
  EXPECT_EQ(parse_str_qy(&user, "1", empty, rc), 0u);
  errors.clear();
  EXPECT_EQ(set_accept_callback_qy(empty, accept_action), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to assign the acceptance callback to qy.");
  bind_callbacks_qy(empty, 0, nullptr, nullptr);
  free_qy(empty, 0);
}

// A stored table may name a rule that does not exist, or hold a goto where a
// lookahead is looked up: the parse stops with a grammar error.
TEST_F(arith_fixture, CorruptTablesStopTheParse) {
  fsobject* fso = parser->tables->table;
  fso_iter* it = fso->getTransX(fso);
  uint32_t edited = 0;
  for (uint32_t s = 0; s < fso->nb_states; s++)
    for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t))
      if (fso->labelX(fso, t, 1) >= QY_REDUCE) {
        // Rules run from 0 to rule_count - 1, so this code names the first one that does not
        // exist, and the driver's range check refuses it.
        fso->chgLabelX(fso, t, 1, parser->tables->rule_count + QY_REDUCE);
        edited++;
      }
  fso->freeTransX(fso, it);
  ASSERT_GT(edited, 0u);
  // The edited table as a stored parser read back.
  FILE* f = tmpfile();
  // The driver prefers the dense index when there is one, and changing labels in the table does
  // not change that index. Going through a stream gives a parser made from the edited table.
  write_qy(f, parser);
  rewind(f);
  qy* read = read_qy(f);
  close_file_cookies(f);
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->tables, nullptr);
  std::swap(parser, read);
  bind_arith(parser);
  // Each text starts with a number, whose reduction is the first one tried, so each stops with a
  // grammar error.
  for (const char* text : {"1", "1+2", "1*2*3", "4+5*6"}) EXPECT_EQ(parse(text).substr(0, 2), "2:") << text;
  // The fixture's own parser goes back in place for TearDown, and the edited one is freed here.
  std::swap(parser, read);
  free_qy(read, 0);
}

// A stored symbol count far above the grammar's would make the driver's dense
// index take gigabytes: the table is read without one and parses alike.
TEST_F(arith_fixture, HugeStoredSymbolCountParsesWithoutAnIndex) {
  std::vector<std::string> expected;
  for (const char* text : {"1", "1+2", "1*2*3", "4+5*6", "1+"}) expected.push_back(parse(text));
  uint32_t kept = parser->tables->symbol_count;
  // An index entry is two 32-bit words for each state and symbol, so this count would need 8 GiB
  // for a single state. The count is changed only for the write and restored after it.
  parser->tables->symbol_count = 1u << 30;
  FILE* f = tmpfile();
  write_qy(f, parser);
  rewind(f);
  qy* read = read_qy(f);
  close_file_cookies(f);
  parser->tables->symbol_count = kept;
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->tables, nullptr);
  // Without an index, lookup searches the automaton's transitions instead; the same results are
  // expected, including the error for "1+".
  EXPECT_EQ(read->tables->index, nullptr);
  std::swap(parser, read);
  bind_arith(parser);
  std::vector<std::string> got;
  for (const char* text : {"1", "1+2", "1*2*3", "4+5*6", "1+"}) got.push_back(parse(text));
  EXPECT_EQ(got, expected);
  std::swap(parser, read);
  free_qy(read, 0);
}

// A stored lexer state may hold any automaton format, a tuple view among
// them (which has no reference count). In this parser file the lexer's last
// state is one, and the tables after it are cut short: the read gives a parser
// without tables, and gives back on the way every block it took.
TEST(Qy, ATupleViewLexerStateIsFreedWithItsParser) {
  FILE* in = fopen(RVQB_TEST_DATA "/qy/parser-tables-tuple-view.bin", "rb");
  ASSERT_NE(in, nullptr);
  const std::string text = read_rest(in);
  fclose(in);
  const std::vector<uint8_t> stored(text.begin(), text.end());
  capture_errors errors;
  counting_hooks_scope hooks;
  qy* p = read_parser(stored);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->tables, nullptr);
  // A parser without tables can itself be written, and reading that form back and writing it again
  // must give the same bytes.
  const std::vector<uint8_t> written = parser_bytes(p);
  qy* again = read_parser(written);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(parser_bytes(again), written);
  free_qy(again, 0);
  free_qy(p, 0);
  // Both parsers are freed by now, so a live block would be one that the failed read took and did
  // not give back.
  EXPECT_EQ(counting_hooks::live, 0);
  // The tables' damage is reported as the read meets it.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[2].second.find("Unknown object type"), 0u);
}

// A cyclic grammar (a ::= b, b ::= a) reduces without end on "X": the parse
// stops with a grammar error instead.
TEST_F(arith_fixture, ReductionsWithoutEndStop) {
  qy* p = parser_of("#ROOT ::= a\na ::= b\nb ::= a\na ::= NUM\n", lexer);
  ASSERT_NE(p, nullptr);
  texts user;
  // The end of input is accepted only where no transition is found, and after a there is still the
  // reduction to b. Those reductions leave the stack height unchanged, so only the driver's count
  // ends them. Taking the four lines as four rules, the bound set when "1" is shifted is
  // (4+1)*2*(1+4) = 50.
  EXPECT_EQ(parse_str_qy(&user, "1", p, rc), 0u);
  EXPECT_EQ(rc->error_kind, 2u);
  free_qy(p, 0);
}

TEST(Qy, BuilderErrors) {
  capture_errors errors;
  qy_builder* b = new_qy_builder();
  init_qy_builder(b);
  EXPECT_EQ(build_qy_lri(b), nullptr);
  b = new_qy_builder();
  init_qy_builder(b);
  // With a root given, the build gets past the first check and reaches the one for incomplete
  // rules.
  add_root_qy_builder(b, "s");
  set_rule_head_qy_builder(b, 1, "s");
  set_rule_term_qy_builder(b, 1, 2, "A");  // position 1 never given
  EXPECT_EQ(build_qy_lri(b), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].second, "The grammar has no root rule.");
  EXPECT_EQ(errors[1].second, "Rule 1 of the grammar is incomplete.");
}

// ---- the host's pooled allocator

struct pooled_host : ::testing::Test {
  mh_services* services = nullptr;
  void** table = nullptr;
  mh_pool* pool = nullptr;
  pool_alloc_state* state = nullptr;
  jmp_buf recovery;
  void SetUp() override {
    services = mh_new_services();
    rvextent(&services->base);
    table = rvqb(nullptr, nullptr);
    ASSERT_NE(table, nullptr);
    pool = mh_create_pool(services, "parse pool");
    state = mh_new_alloc_state(pool);
    // Slots 3315 and 3316 return the keys under which the host looks up the allocator state and
    // the recovery buffer. Both values are stored before slot 3317 is called.
    mh_set_task_value(mh_slot<uint64_t (*)()>(table, 3315)(), state);
    mh_set_task_value(mh_slot<uint64_t (*)()>(table, 3316)(), &recovery);
    mh_slot<int64_t (*)()>(table, 3317)();
  }
  // The hooks are put back first, since the pool state and services they work with are freed after
  // that.
  void TearDown() override {
    mh_slot<int32_t (*)()>(table, 830)();  // the memory layer's own hooks again
    mh_slot<int64_t (*)(void**)>(table, 6)(table);
    mh_free_alloc_state(state);
    mh_free_services(services);
  }
};

// Keeps no strings and ignores the user pointer, so the counted calls are the parser's own and the
// parses can pass a null user.
void* null_action(void*, ptr_array*) { return nullptr; }

// "1" is one token and each "+2" adds two, so the count comes out odd: 10 gives 11 tokens and 1000
// gives 1001.
std::string sum_of(int tokens) {
  std::string s = "1";
  for (int i = 1; i < tokens; i += 2) s += "+2";
  return s;
}

// Once the stacks and token records have grown, a parse allocates nothing per token.
TEST_F(pooled_host, ParsesAllocateNothingPerTokenOnceWarm) {
  capture_errors errors;
  qlex* lexer = qlex_test::arithmetic_lexer();
  qy* p = parser_of(ARITH, lexer);
  for (const char* name : {"num", "add", "mul"}) map_callback_to_name_qy_lri(p->tables, name, null_action);
  qlex_run_context* rc = new_qlex_run_context();
  std::string big = sum_of(1000), small = sum_of(10);
  // Operators group to the right, so no sum is reduced before the end of input and the whole text
  // is on the stack at once. At two positions a symbol plus the start state that is 2003, far past
  // the initial 200, so this parse does the growing for the later ones.
  ASSERT_EQ(parse_str_qy(nullptr, big.c_str(), p, rc), 1u);
  uint64_t before = pool->alloc_calls;
  ASSERT_EQ(parse_str_qy(nullptr, small.c_str(), p, rc), 1u);
  uint64_t after_small = pool->alloc_calls;
  ASSERT_EQ(parse_str_qy(nullptr, big.c_str(), p, rc), 1u);
  // Equal counts for 11 and 1001 tokens rule out a cost per token; the next check asks for no
  // allocation at all.
  EXPECT_EQ(after_small - before, pool->alloc_calls - after_small);
  EXPECT_EQ(pool->alloc_calls, before);
  free_qlex_run_context(rc, 0);
  free_qy(p, 0);
  free_qlex(lexer, 0);
}

}  // namespace
