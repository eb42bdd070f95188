/*
 * Checks that lexers, grammars and expressions given as text build and behave alike in three
 * settings: with no repository, with one just built and with one loaded from a file. The check_
 * helpers hold the shared expectations and take the context to build with, and the tests differ in
 * what they make current beforehand. The repository's count is process-wide, so the fixture
 * releases what a test leaves counted. The remaining tests cover the run scan of lexer states,
 * conflict counts against Bison, malformed files and owner keys.
 */
#include "parsekit/repository/parse_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/repository/qlex_text.h"
#include "parsekit/repository/qy_text.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lexer/qlex_builder.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/regex/qreg_test_util.h"
#include "parsekit/lr_parser/qy.h"
#include "parsekit/lr_parser/qy_bison_counts.h"
#include "parsekit/lr_parser/qy_grammar_lines.h"
#include "base/array/ptr_array.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// A row gives the state it applies in, a quoted literal or an expression between slashes, the
// token type and the state to go to next. The first line is not a row and is passed over. Blanks
// match "__ignore" and never reach the grammar, so "1 + 20" parses like "1+20".
const char* const ARITH_TABLE =
    "Numbers, plus signs and blanks.\n"
    "[0,/[0-9]+/,\"NUM\",0]\n"
    "[0,\"+\",\"PLUS\",0]\n"
    "[0, /[ ]+/ , \"__ignore\", 0]\n";
const char* const ARITH_GRAMMAR = "#ROOT ::= e\ne ::= e PLUS e {add}\ne ::= NUM {num}\n";

// Sums as the grammar's actions compute them.
struct sums {
  // The actions hand out pointers to these elements as symbol values. A deque keeps them valid
  // while more are appended at the end; a vector could move them.
  std::deque<long> kept;
  long result = -1;
};
// The rule's one symbol is a token, so its value is a qlex_token whose text is read as a decimal
// number.
void* num(void* user, ptr_array* v) {
  auto* s = (sums*)user;
  s->kept.push_back(atol(((qlex_token*)get_ptr_array(v, 0))->text->buf));
  return &s->kept.back();
}
// Values stand in the order of the right side "e PLUS e": the operands are 0 and 2, and the PLUS
// token at 1 is skipped. For "1+2+3" this runs as 1+2=3, then 3+3=6.
void* add(void* user, ptr_array* v) {
  auto* s = (sums*)user;
  s->kept.push_back(*(long*)get_ptr_array(v, 0) + *(long*)get_ptr_array(v, 2));
  return &s->kept.back();
}
// The sum is copied out here because kept holds every partial result as well.
void* accept_sum(void* user, ptr_array* v) {
  ((sums*)user)->result = *(long*)get_ptr_array(v, 0);
  return nullptr;
}

// The sum of text by the arithmetic language built from its texts; -1 when
// the text does not parse, -2 when the language does not build.
long arithmetic(const char* text, qy_context* c) {
  qlex* lexer = build_from_str_qlex(ARITH_TABLE, c);
  if (!lexer) return -2;
  // Holds the lexer across the parser's build and life; the matching release is the last step of
  // the function.
  lexer->refcount++;
  qy* parser = build_from_str_qy(ARITH_GRAMMAR, lexer, c);
  long out = -2;
  if (parser) {
    parser->refcount++;
    // The grammar text carries only the names in braces, so the functions are attached by name
    // before parsing.
    map_callback_to_name_qy_lri(parser->tables, "num", num);
    map_callback_to_name_qy_lri(parser->tables, "add", add);
    set_accept_callback_qy(parser, accept_sum);
    sums s;
    // Without a context the parse still needs a run context, so one is made here and freed after
    // the parse; a context's own run is borrowed.
    qlex_run_context* run = c ? c->run : new_qlex_run_context();
    out = parse_str_qy(&s, text, parser, run) ? s.result : -1;
    if (!c) free_qlex_run_context(run, 0);
    free_qy(parser, 0);
  }
  free_qlex(lexer, 0);
  return out;
}

// The (type, length) of every token of text.
std::vector<std::pair<std::string, uint32_t>> tokens(qlex* lexer, const char* text) {
  std::vector<std::pair<std::string, uint32_t>> out;
  qlex_token* t = new_qlex_token();
  char name[64];
  // The first call sets the text and the later ones go on from where the token ended. The loop
  // ends at the end of the text or where no token matches, so a text that fails midway gives the
  // tokens before that point.
  for (uint32_t ok = first_token_qlex(t, text, lexer); ok; ok = next_token_qlex(t, lexer)) {
    lexer->types->str_buf(lexer->types, name, sizeof name, t->type);
    out.emplace_back(name, t->length);
  }
  free_qlex_token(t, 0);
  return out;
}

using token_list = std::vector<std::pair<std::string, uint32_t>>;

struct lexer_case {
  const char* table;
  const char* text;
  token_list expected;
};

// The lexer-table cases, checked with a repository or without one.
void check_lexer_tables(qy_context* c) {
  // The longest match wins, so "aaa" is one AS of length 3; at equal length the earlier row wins,
  // so "a" is A and "42" is NUM. In a quoted literal a backslash escapes a quote or a backslash,
  // but \n stays two characters, which is why N has length 2. The "abab" case alternates between
  // states 0 and 1.
  const lexer_case cases[] = {
      {"[0,\"a\",\"A\",0]\n[0,/a+/,\"AS\",0]\n", "aaa", {{"AS", 3}}},
      {"[0,\"a\",\"A\",0]\n[0,/a+/,\"AS\",0]\n", "a", {{"A", 1}}},
      {"[0,/[0-9]+/,\"NUM\",0][0,/[0-9]+/,\"INT\",0]", "42", {{"NUM", 2}}},
      {"[0,\"\\\"\",\"Q\",0]", "\"\"", {{"Q", 1}, {"Q", 1}}},
      {"[0,\"\\n\",\"N\",0]", "\\n", {{"N", 2}}},
      {"[0,\"x\\\\y\",\"B\",0]", "x\\y", {{"B", 3}}},
      {"[0,/a/,\"A\",1]\n[1,/b/,\"B\",0]\n", "abab", {{"A", 1}, {"B", 1}, {"A", 1}, {"B", 1}}},
      {"[0 , /\\//, \"SLASH\" , 0]", "//", {{"SLASH", 1}, {"SLASH", 1}}},
  };
  for (const lexer_case& lc : cases) {
    qlex* x = build_from_str_qlex(lc.table, c);
    // A failed ASSERT returns from this helper alone; the calling test goes on.
    ASSERT_NE(x, nullptr) << lc.table;
    x->refcount++;
    EXPECT_EQ(tokens(x, lc.text), lc.expected) << lc.table;
    free_qlex(x, 0);
  }
  // Types are classed in the order the table names them.
  qlex* x = build_from_str_qlex("[0,\"b\",\"B\",0][0,\"a\",\"A\",0][0,\"c\",\"B\",0]", c);
  ASSERT_NE(x, nullptr);
  // B is named first and gets class 0, A gets 1, and the third row's B keeps the class it already
  // has.
  EXPECT_EQ(x->classes[x->types->find(x->types, "B", nullptr)], 0u);
  EXPECT_EQ(x->classes[x->types->find(x->types, "A", nullptr)], 1u);
  free_qlex(x, 0);

  // Not tables: NULL with the reason in the run context.
  const std::pair<const char*, uint32_t> rejected[] = {
      {"", QY_LEXER_ERROR},
      {"no rows here", QY_LEXER_ERROR},
      {"[0,\t\"a\",\"A\",0]", QY_LEXER_ERROR},
      {"[0,  \"a\",\"A\",0]", QY_LEXER_ERROR},
      {"[0,/a(/,\"A\",0]", QY_GRAMMAR_ERROR},
      {"[0,/\\0/,\"A\",0]", QY_LEXER_ERROR},
  };
  // Rows allow a single blank after a comma, but neither a tab nor two blanks. An unclosed "a(" is
  // a grammar error, while \0 is a lexer error. The reason is read from c->run, so this helper
  // needs a context that is not null.
  for (const auto& [table, kind] : rejected) {
    EXPECT_EQ(build_from_str_qlex(table, c), nullptr) << table;
    EXPECT_EQ(c->run->error_kind, kind) << table;
  }
}

void check_grammars(qy_context* c) {
  EXPECT_EQ(arithmetic("1+2+3", c), 6);
  EXPECT_EQ(arithmetic("1 + 20", c), 21);
  EXPECT_EQ(arithmetic("1+", c), -1);
  qlex* lexer = build_from_str_qlex(ARITH_TABLE, c);
  ASSERT_NE(lexer, nullptr);
  lexer->refcount++;
  const char* rejected[] = {" #ROOT ::= e\ne ::= NUM\n", "#ROOT ::= e\ne ::= {x}\n", "#ROOT ::= e\n", ""};
  // In order: a blank before #ROOT, a rule with an empty right side, a symbol e that no rule
  // defines, and an empty text. The kinds may differ, so the check is just that one was set.
  for (const char* g : rejected) {
    EXPECT_EQ(build_from_str_qy(g, lexer, c), nullptr) << g;
    EXPECT_NE(c->run->error_kind, QY_NO_ERROR) << g;
  }
  // Rules after "}" on the same line, blank lines and tabs between words.
  qy* p = build_from_str_qy("#ROOT ::= e\n\ne\t::=\tNUM {num} e ::= e PLUS e\n", lexer, c);
  ASSERT_NE(p, nullptr);
  // The root rule counts too: #ROOT ::= e, e ::= NUM and e ::= e PLUS e make 3.
  EXPECT_EQ(p->tables->rule_count, 3u);
  free_qy(p, 0);
  free_qlex(lexer, 0);
}

void check_expressions(qy_context* c) {
  // Two or three a's, or a single b: "aaa" is within the range and "a" is below it.
  fsobject* f = compile_str_qreg("a{2,3}|b", 0, nullptr, c);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(qreg_test::accepts(f, "aaa"));
  EXPECT_FALSE(qreg_test::accepts(f, "a"));
  f->releaseFSO(f, 0);
}

// The repository's functions are fetched by slot number from the entry table, so each pointer type
// here must match the signature of the function in that slot.
struct repository_fixture : ::testing::Test {
  capture_errors errors;
  scratch_dir dir;
  qy_context* c = new_qy_context();
  uint32_t (*init)() = slot_fn<uint32_t (*)()>(907);
  uint32_t (*release)() = slot_fn<uint32_t (*)()>(909);
  parse_repository* (*get)() = slot_fn<parse_repository* (*)()>(911);
  void (*write_rep)(FILE*) = slot_fn<void (*)(FILE*)>(946);
  int32_t (*load)(const char*) = slot_fn<int32_t (*)(const char*)>(950);
  ~repository_fixture() override {
    free_qy_context(c, 0);
    // Releases until 0 comes back, since a load counts a use even when it fails. A use left over
    // would make the next test's init build nothing.
    while (release()) {
    }
  }
  // The current repository's file; its bytes.
  std::string save(const std::string& name) {
    FILE* f = open_stream(file(name).c_str(), "wb");
    write_rep(f);
    // Closed before the bytes are read back, so that nothing is still waiting in the stream's
    // buffer.
    close_file_cookies(f);
    return file_text(file(name));
  }
  std::string file(const std::string& name) { return dir.file(name); }
};

using TextForms = repository_fixture;
using ParseRepository = repository_fixture;

TEST_F(TextForms, WithoutRepository) {
  ASSERT_EQ(get(), nullptr);
  check_lexer_tables(c);
  check_grammars(c);
  check_expressions(c);
  // A null context is accepted as well, and arithmetic then supplies its own run context.
  EXPECT_EQ(arithmetic("1+2", nullptr), 3);
  EXPECT_TRUE(errors.empty());
}

TEST_F(TextForms, RegexRuleReplacesOrJoins) {
  qlex_builder* b = new_qlex_builder();
  set_state_qlex_builder(b, 0, 0);
  EXPECT_EQ(add_regex_rule_qlex_builder(b, 0, "ab+", 0, "AB", nullptr, c), 1u);
  EXPECT_EQ(add_regex_rule_qlex_builder(b, 0, "a[b-c]", 0, "AC", "out", c), 1u);
  // A bad expression returns 0 and leaves its reason in the run context without a report. State 3
  // was never set, and that does raise a report, so exactly one error is expected at the end.
  EXPECT_EQ(add_regex_rule_qlex_builder(b, 0, "a(", 0, "X", nullptr, c), 0u);
  EXPECT_EQ(c->run->error_kind, QY_GRAMMAR_ERROR);
  EXPECT_EQ(add_regex_rule_qlex_builder(b, 3, "a", 0, "X", nullptr, c), 0u);
  qlex* x = finish_qlex_builder(b);
  free_qlex_builder(b, 0);
  ASSERT_NE(x, nullptr);
  x->refcount++;
  EXPECT_EQ(tokens(x, "ab"), (token_list{{"AB", 2}}));
  // Both expressions live on in state 0 after the two refused calls: "ac" is taken first, then
  // "abb" as the longest match of ab+.
  EXPECT_EQ(tokens(x, "acabb"), (token_list{{"AC", 2}, {"AB", 3}}));
  free_qlex(x, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "QLEX_BUILDER_STATE does not exist (id = 3)");
}

// A lexer state whose automaton is a run ([0-9]+, x[0-9a-f]+, [^" ]+) is
// scanned with two byte sets; every other state walks its cells. On random
// texts both ways give the same tokens, ends and stopping points.
TEST_F(TextForms, RunStatesScanAsTheirCells) {
  // State 0 reads a number and moves to 1, whose separators choose the next state: "=" leads to 2,
  // a quote to 3, "#" to 5, "-" to 6 and blanks back to 0. In state 3 a backslash before a quote
  // keeps the quote inside the string.
  const char* table =
      "[0,/[0-9]+/,\"NUM\",1]\n"
      "[0,/x[0-9a-f]+/,\"HEX\",1]\n"
      "[1,\"=\",\"EQ\",2]\n"
      "[1,/[ ]+/,\"__ignore\",0]\n"
      "[1,\"\\\"\",\"Q\",3]\n"
      "[1,\"#\",\"H\",5]\n"
      "[1,\"-\",\"D\",6]\n"
      "[2,/[^\" ]+/,\"VAL\",1]\n"
      "[3,/(?:\\\\\"|[^\"])+/,\"STR\",4]\n"
      "[4,\"\\\"\",\"Q\",1]\n"
      "[5,/[a-f][0-9a-f]*/,\"HEX\",1]\n"
      "[6,/[0-9.\\-]+/,\"NEG\",1]\n";
  qlex* x = build_from_str_qlex(table, c);
  ASSERT_NE(x, nullptr);
  x->refcount++;
  ASSERT_NE(x->cells, nullptr);
  ASSERT_GE(x->state_count, 7u);
  // A one-byte literal is a run with nothing after its first byte.
  for (uint32_t s : {2u, 4u, 5u, 6u}) EXPECT_NE(x->cells[s].run_action, 0u) << s;
  // These states are no single run: 0 starts with either a digit or x, 1 chooses among several
  // separators, and 3 has the two-byte escape. Their run_action is 0, which means the cells are
  // walked.
  for (uint32_t s : {0u, 1u, 3u}) EXPECT_EQ(x->cells[s].run_action, 0u) << s;
  // Tokens with their offsets, then where the scan stopped.
  auto scan = [&](const std::string& text) {
    std::string out;
    qlex_token* t = new_qlex_token();
    for (uint32_t ok = first_token_qlex(t, text.c_str(), x); ok; ok = next_token_qlex(t, x))
      out += std::to_string(t->type) + "@" + std::to_string(t->start) + "-" + std::to_string(t->end) + " ";
    // The final offset and state are part of the result, so two scans that give the same tokens
    // but stop differently still compare unequal.
    out += "|" + std::to_string(t->offset) + "/" + std::to_string(t->lexer_state);
    free_qlex_token(t, 0);
    return out;
  };
  // Texts that follow the table's states, with a stray piece now and then.
  const char* values[] = {"12", "0", "x1f", "ab", "9x", "-", "\xc3\xa9", "\\\"", "a b", ".", "fe0", "g"};
  const char* stray[] = {"x", "=", " ", "\"", "#", "-", "\t", "", "\"\"", "=\""};
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(17);
  auto any = [&](const char* const* list, size_t n) { return std::string(list[rng() % n]); };
  uint32_t deep = 0;
  for (int i = 0; i < 3000; i++) {
    std::string text;
    for (uint32_t n = rng() % 12; n > 0; n--) {
      // Just the first three values, 12, 0 and x1f, are ones state 0 can read. The pieces after a
      // separator draw from all twelve, so some do not fit, such as "#0", and end the scan there.
      text += any(values, 3);
      switch (rng() % 5) {
        case 0: text += " "; break;
        case 1: text += "=" + any(values, 12); break;
        case 2: text += "\"" + any(values, 12) + "\""; break;
        case 3: text += "#" + any(values, 12); break;
        default: text += "-" + any(values, 12); break;
      }
      if (rng() % 8 == 0) text += any(stray, 10);
    }
    std::string fast = scan(text);
    std::vector<uint32_t> kept;
    for (uint32_t s = 0; s < x->state_count; s++) {
      // Clearing run_action forces the walk through the cells in the second scan. The saved values
      // go back before the assertion, so the next text again starts with the fast scan.
      kept.push_back(x->cells[s].run_action);
      x->cells[s].run_action = 0;
    }
    std::string walked = scan(text);
    for (uint32_t s = 0; s < x->state_count; s++) x->cells[s].run_action = kept[s];
    ASSERT_EQ(fast, walked) << text;
    // Each token writes one "@", so this counts texts with six tokens or more. Without it the
    // comparison could pass on texts that stop almost at once.
    deep += std::count(fast.begin(), fast.end(), '@') >= 6;
  }
  EXPECT_GT(deep, 300u);  // many texts go well past their first tokens
  free_qlex(x, 0);
  EXPECT_TRUE(errors.empty());
}

// The host's view: init, use, count, release.
TEST_F(ParseRepository, CountedThroughTheEntryTable) {
  EXPECT_EQ(init(), 1u);
  parse_repository* r = get();
  ASSERT_NE(r, nullptr);
  for (void* o : {(void*)r->regex_lexer, (void*)r->regex_parser, (void*)r->lexfile_lexer, (void*)r->lexfile_parser,
                  (void*)r->grammar_lexer, (void*)r->grammar_parser})
    EXPECT_NE(o, nullptr);
  EXPECT_EQ(arithmetic("1+2+3", c), 6);
  check_lexer_tables(c);
  check_grammars(c);
  check_expressions(c);
  // The second init only raises the count to 2, so the first release leaves the same record
  // current, the second drops it, and a third has nothing to release and returns 0.
  EXPECT_EQ(init(), 1u);
  EXPECT_EQ(release(), 1u);
  EXPECT_EQ(get(), r);
  EXPECT_EQ(release(), 1u);
  EXPECT_EQ(get(), nullptr);
  EXPECT_EQ(release(), 0u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ParseRepository, LanguagesAgreeWithBison) {
  init();
  parse_repository* r = get();
  const std::pair<const char*, qy*> languages[] = {{"grammar.grammar", r->grammar_parser},
                                                   {"lexfile.grammar", r->lexfile_parser},
                                                   {"regex.grammar", r->regex_parser}};
  // In the order of languages above: grammar, lexfile, regex.
  const uint32_t states[] = {13, 12, 117};
  for (uint32_t i = 0; i < 3; i++) {
    std::string path = std::string(RVQB_TEST_DATA) + "/qy/" + languages[i].first;
    auto rules = qy_grammar::parse_lines(qy_grammar::read_file(path));
    qy_bison::lr_counts ours = qy_bison::counts_of(languages[i].second->tables);
    qy_bison::lr_counts theirs = qy_bison::bison_counts(qy_grammar::bison_text(rules), dir.path);
    EXPECT_EQ(ours.states, states[i]) << languages[i].first;
    // Bison counts one state more for each grammar, so 13 here is 14 there. Conflicts are compared
    // without such an offset.
    EXPECT_EQ(ours.states + 1, theirs.states) << languages[i].first;
    EXPECT_EQ(ours.shift_reduce, theirs.shift_reduce) << languages[i].first;
    EXPECT_EQ(ours.reduce_reduce, theirs.reduce_reduce) << languages[i].first;
  }
}

TEST_F(ParseRepository, SavedAndLoaded) {
  // With no repository current the call writes nothing and reports once; the report is cleared so
  // that the final check covers the rest of the test.
  FILE* none = tmpfile();
  write_rep(none);
  fclose(none);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Nonexistent qlog repository");
  errors.clear();

  init();
  std::string saved = save("rep");
  ASSERT_GT(saved.size(), 16u);
  // The file word 1 and the type come from the file header; the repository's own form then repeats
  // the type and adds version 1.
  EXPECT_EQ(saved.substr(0, 16), le32_text(1) + le32_text(238093) + le32_text(238093) + le32_text(1));
  // Nothing is current after this, so what get returns below can only have come from the file.
  EXPECT_EQ(release(), 1u);
  ASSERT_EQ(get(), nullptr);

  EXPECT_EQ(load(file("rep").c_str()), 0);
  parse_repository* r = get();
  ASSERT_NE(r, nullptr);
  check_lexer_tables(c);
  check_grammars(c);
  // A new context takes the repository's expression parser.
  qy_context* fresh = new_qy_context();
  check_expressions(fresh);
  free_qy_context(fresh, 0);
  // Saving the loaded repository gives the same bytes, so nothing stored is lost or reordered on
  // the way.
  EXPECT_EQ(save("again"), saved);
  // Loading again replaces the current one and counts one use.
  EXPECT_EQ(load(file("rep").c_str()), 0);
  EXPECT_NE(get(), nullptr);
  // A load sets the count to 0 before adding its own use, so after two loads a single release is
  // enough.
  EXPECT_EQ(release(), 1u);
  EXPECT_EQ(get(), nullptr);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ParseRepository, MalformedFiles) {
  init();
  std::string saved = save("rep");
  parse_repository* r = get();
  // Where the regular-expression parser ends.
  FILE* f = tmpfile();
  // Writes the same header and first two objects again to learn the byte offset at which the third
  // object starts in saved.
  write_uint32_stream(f, 1);
  write_uint32_stream(f, 238093);
  write_uint32_stream(f, 238093);
  write_uint32_stream(f, 1);
  write_qlex(f, r->regex_lexer);
  write_qy(f, r->regex_parser);
  size_t after_regex = (size_t)ftell(f);
  close_file_cookies(f);
  release();

  // Replaces the 4-byte word number i: word(2, 7) keeps bytes 0 to 7, puts 7 in bytes 8 to 11 and
  // goes on from byte 12.
  auto word = [&](size_t i, uint32_t v) { return saved.substr(0, 4 * i) + le32_text(v) + saved.substr(4 * i + 4); };
  std::string path = file("bad");
  // A word cut short reads as 0: 6 bytes lose the header's type, 10 the repository's own type and
  // 12 its version. Messages from the header check carry the path, those from
  // read_parse_repository do not. An empty message marks cuts inside or between objects, where it
  // is enough that something is reported.
  const std::pair<std::string, std::string> cases[] = {
      {word(1, 238094), path + ": incorrect file type (238094)"},
      {word(2, 7), "Incorrect file type (7)"},
      {word(3, 2), "Unknown version (2)"},
      {saved.substr(0, 6), path + ": incorrect file type (0)"},
      {saved.substr(0, 10), "Incorrect file type (0)"},
      {saved.substr(0, 12), "Unknown version (0)"},
      {saved.substr(0, after_regex), ""},
      {saved.substr(0, after_regex - 4), ""},
      {saved.substr(0, saved.size() - 4), ""},
      {saved.substr(0, 40), ""},
  };
  for (const auto& [bytes, message] : cases) {
    write_file_text(path, bytes);
    errors.clear();
    EXPECT_EQ(load(path.c_str()), 1) << message << bytes.size();
    EXPECT_EQ(get(), nullptr);
    ASSERT_FALSE(errors.empty()) << bytes.size();
    if (!message.empty()) {
      EXPECT_EQ(errors[0].second, message);
    }
    // One use is counted: init builds nothing.
    EXPECT_EQ(init(), 1u);
    EXPECT_EQ(get(), nullptr);
    EXPECT_EQ(release(), 1u);
    // The failed load counted one use and init a second, so two releases succeed and the third
    // returns 0.
    EXPECT_EQ(release(), 1u);
    EXPECT_EQ(release(), 0u);
  }
  // The first word is not checked.
  write_file_text(path, word(0, 77));
  EXPECT_EQ(load(path.c_str()), 0);
  EXPECT_NE(get(), nullptr);
  release();

  errors.clear();
  EXPECT_EQ(load(file("missing").c_str()), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, file("missing") + ": cannot open file");
  EXPECT_EQ(get(), nullptr);
  // Takes back the use that the failed load counted.
  release();

  // A path that is no regular file (it has no size to read ahead) is read
  // through its own stream.
  errors.clear();
  EXPECT_EQ(load(dir.path.c_str()), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, dir.path + ": incorrect file type (0)");
  EXPECT_EQ(get(), nullptr);
  release();
}

TEST_F(ParseRepository, RecordsThroughTheEntryTable) {
  auto make = slot_fn<parse_repository* (*)()>(916);
  auto drop = slot_fn<void (*)(parse_repository*, int32_t)>(961);
  parse_repository* r = make();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->regex_parser, nullptr);
  EXPECT_GE(r->message->capacity, 100u);
  r->owner = 3;
  // The key 0 does not match owner 3, so the record stays whole and can still be written to on the
  // next line.
  drop(r, 0);  // another owner: nothing
  r->owner = 0;
  // With the key matching and a count of 0, this call frees the record. It was never current, so
  // get still returns null.
  drop(r, 0);
  EXPECT_EQ(get(), nullptr);
}

}  // namespace
