/*
 * Compiles expressions to automata and checks which strings they accept, from hand-written tables
 * up to a random comparison with PCRE2. Most tests share a fixture holding a parse context and a
 * recorder of reported errors, so they can tell a failure kept in the context from one that is
 * reported. Other tests call the set parser directly, or go through numbered slots that write
 * automata to files and streams, and load the result back. An automaton obtained from a compile is
 * released by the test that asked for it.
 */
#include "parsekit/regex/qreg.h"

// Has to come before pcre2.h, which uses it to map the generic pcre2_ names to the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <gtest/gtest.h>
#include <pcre2.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/regex/qreg_test_util.h"
#include "parsekit/lr_parser/qy.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using qreg_test::accepts;

// One context serves all compiles of a test, so tests can look at what a compile leaves in it. The
// caller releases what compile returns; the context goes with the fixture.
struct context_fixture : ::testing::Test {
  capture_errors errors;
  qy_context* context = new_qy_context();
  ~context_fixture() override { free_qy_context(context, 0); }
  fsobject* compile(const std::string& text) { return compile_str_qreg(text.c_str(), 0, nullptr, context); }
};

// An expression with strings its automaton must accept whole and strings it must refuse.
struct accept_case {
  const char* expression;
  std::vector<std::string> yes;
  std::vector<std::string> no;
};

using Qreg = context_fixture;

TEST_F(Qreg, ExpressionsAcceptWhatTheyShould) {
  // A capturing group puts the bytes 17 and 18 around its expression, so "(ab)" matches only with
  // them in the input, while "(?:ab)" matches plain "ab".
  const std::string open(1, '\x11'), close(1, '\x12');
  // Some rows pin down edges. "a{3,2}" compiles but accepts nothing. "\x00" becomes an empty text,
  // so "a\x00b" accepts "ab". "\8" is the digit itself, because only 0 and 1 begin an octal
  // escape. "\S" takes 252 but not 253, and byte 11 is no space. A start anchor is matched by byte
  // 2 in the input and an end anchor by byte 3.
  const accept_case cases[] = {
      {"a{2,}", {"aa", "aaa", "aaaaaa"}, {"", "a", "ab"}},
      {"a{2,3}", {"aa", "aaa"}, {"a", "aaaa"}},
      {"a{3}", {"aaa"}, {"aa", "aaaa"}},
      {"a{0}", {""}, {"a"}},
      {"a{0,0}", {""}, {"a"}},
      {"a{3,2}", {}, {"", "aa", "aaa"}},
      {"a{0,2}", {"", "a", "aa"}, {"aaa"}},
      {"a{1,}", {"a", "aaaa"}, {""}},
      {"a{0,}", {"", "aaa"}, {"b"}},
      {"(?:ab){2}", {"abab"}, {"ab", "ababab"}},
      {"(?:a+b){2,3}", {"abaab", "aababab"}, {"ab", "abababab"}},
      {"ab|cd", {"ab", "cd"}, {"abd", "ad", "abcd"}},
      {"ab*", {"a", "ab", "abbb"}, {"abab", ""}},
      {"(ab)", {open + "ab" + close}, {"ab"}},
      {"(?:ab)", {"ab"}, {open + "ab" + close}},
      {"\\x41", {"A"}, {"x41"}},
      {"\\101", {"A"}, {"101"}},
      {"\\8", {"8"}, {"\\8"}},
      {"a\\x00b", {"ab"}, {"a"}},
      {"[a-c]+", {"abc", "ca"}, {"d", ""}},
      {"[^a-c]", {"d", "\x80"}, {"a", "\x10", "\x14"}},
      {"[^\\x61]", {"b"}, {"a"}},
      {"[^\\141-\\143]", {"d"}, {"b"}},
      {"\\d\\D", {"1a"}, {"a1"}},
      {"\\w\\W", {"_-"}, {"--"}},
      {"\\s\\S", {"\t\xfc"}, {"\t\xfd", "\x0b" "a"}},
      {"[^\\S]", {" "}, {"\xfd"}},
      {".", {"a", "\x15", "\xff"}, {"\x10", "\x11", "\x13", "\x14"}},
      {"^ab", {"\x02" "ab"}, {"ab"}},
      {"ab$", {"\x02" "ab\x03"}, {"ab", "ab\x03"}},
      {"\\n\\t\\r\\f\\e\\a", {"\n\t\r\f\x1b\x07"}, {"ntrfea"}},
  };
  for (const accept_case& c : cases) {
    fsobject* fso = compile(c.expression);
    ASSERT_NE(fso, nullptr) << c.expression;
    EXPECT_EQ(fso->fso_type_code, 24u);
    // The compile hands over a single reference, which the release at the end of the round gives
    // back.
    EXPECT_EQ(fso->refcount, 1u) << c.expression;
    for (const auto& s : c.yes) EXPECT_TRUE(accepts(fso, s)) << c.expression << " on " << s;
    for (const auto& s : c.no) EXPECT_FALSE(accepts(fso, s)) << c.expression << " on " << s;
    fso->releaseFSO(fso, 0);
  }
  EXPECT_TRUE(errors.empty());
}

// The kind shows which stage stopped. "\0" fails in the lexer, since an octal escape needs another
// digit after its 0 or 1, and so does "a{,2}", since only digits may follow the brace. "[]a]"
// passes as tokens, but its first "]" closes an empty set, which the grammar has no rule for.
TEST_F(Qreg, TextsTheLanguageRejects) {
  // Error kind 1 is the lexer's, 2 the grammar's.
  const std::pair<const char*, uint32_t> cases[] = {
      {"\\0", 1}, {"[]a]", 2}, {"", 1}, {"()", 2}, {"[]", 2}, {"a(", 2}, {"a**", 2},
      {"^", 2},   {"a^b", 2},  {"a|", 2}, {"{2}", 2}, {"a{,2}", 1},
  };
  for (const auto& [text, kind] : cases) {
    EXPECT_EQ(compile(text), nullptr) << text;
    EXPECT_EQ(context->run->error_kind, kind) << text;
    EXPECT_EQ(check_syntax_qreg(text, context), 0u) << text;
  }
  EXPECT_EQ(check_syntax_qreg("a(b|c)*", context), 1u);
  EXPECT_EQ(check_syntax_qreg("a(b|c)*", nullptr), 1u);
  EXPECT_EQ(compile_str_qreg("a(", 0, nullptr, nullptr), nullptr);
  // Syntax errors show only in the result and the context, even when the compile is given no
  // context; nothing reaches the error recorder.
  EXPECT_TRUE(errors.empty());
}

TEST_F(Qreg, AnchorsAndTheStartState) {
  fsobject* anchored = compile("^ab");
  ASSERT_NE(anchored, nullptr);
  at_l13* a = (at_l13*)anchored->inner;
  uint32_t n = 0;
  // Looks at the transitions leaving start state 0: a single one, labelled 2, so no input can get
  // past the start without the anchor byte.
  for (at_l13_trans* t = first_trans_at_l13(a, 0); t; t = t->next, n++)
    EXPECT_EQ(label_of_trans_at_l13(t->word), 2u);
  EXPECT_EQ(n, 1u);
  fso_props* p = anchored->props(anchored);
  EXPECT_EQ(p->start_anchor, 1);
  EXPECT_EQ(p->end_anchor, 0);
  EXPECT_EQ(p->anchors_set, 1);
  anchored->releaseFSO(anchored, 0);

  fsobject* both = compile("^a$");
  ASSERT_NE(both, nullptr);
  EXPECT_TRUE(accepts(both, "\x02" "a\x03"));
  EXPECT_EQ(both->props(both)->end_anchor, 1);
  both->releaseFSO(both, 0);

  // No expression makes byte 0 or the reserved bytes a label of ".".
  fsobject* dot = compile(".*");
  at_l13* d = (at_l13*)dot->inner;
  // Goes through the labels of every state rather than trying inputs, so a reserved byte is found
  // wherever it sits in the automaton.
  for (uint32_t s = 0; s < d->nb_states; s++)
    for (at_l13_trans* t = first_trans_at_l13(d, s); t; t = t->next) {
      uint32_t label = label_of_trans_at_l13(t->word);
      EXPECT_TRUE(label != 0 && (label < 16 || label > 20)) << label;
    }
  dot->releaseFSO(dot, 0);
}

TEST_F(Qreg, CaseFoldingSparesEscapesAndFileNames) {
  // Folding lowers the letters of the expression, not the input, hence "A-B" is refused. The
  // escape must keep its case: as "\w" it would accept "aWb".
  fsobject* fso = compile_str_nocase_qreg("A\\WB", 0, nullptr, context);
  ASSERT_NE(fso, nullptr);
  EXPECT_TRUE(accepts(fso, "a-b"));
  EXPECT_FALSE(accepts(fso, "A-B"));
  EXPECT_FALSE(accepts(fso, "aWb"));
  fso->releaseFSO(fso, 0);

  scratch_dir dir;
  // The capitals in the file name matter: if folding touched the name, the file might not be
  // found. The embedded automaton keeps its "X" while the "Y" outside becomes "y".
  std::string path = dir.file("UP.fso");
  ASSERT_EQ(compile_str_to_file_qreg("X", path.c_str()), 1u);
  fsobject* embedded = compile_str_nocase_qreg(("(?$" + path + ")Y").c_str(), 0, nullptr, context);
  ASSERT_NE(embedded, nullptr);
  EXPECT_TRUE(accepts(embedded, "Xy"));
  embedded->releaseFSO(embedded, 0);
  EXPECT_TRUE(errors.empty());
}

TEST_F(Qreg, EmbeddedAutomata) {
  scratch_dir dir;
  std::string path = dir.file("ab.fso");
  ASSERT_EQ(compile_str_to_file_qreg("a|bb", path.c_str()), 1u);
  // The plus repeats the whole embedded automaton: "cabbad" passes through it as a, bb, a, while
  // "cbd" fails because a single b is not in "a|bb".
  fsobject* fso = compile(("c(?$" + path + ")+d").c_str());
  ASSERT_NE(fso, nullptr);
  for (const char* s : {"cad", "cbbd", "cabbad"}) EXPECT_TRUE(accepts(fso, s)) << s;
  for (const char* s : {"cd", "cbd", "ca"}) EXPECT_FALSE(accepts(fso, s)) << s;
  fso->releaseFSO(fso, 0);

  // A file that does not load fails the compile.
  EXPECT_EQ(compile("(?$" + dir.file("missing") + ")x"), nullptr);
  // Unlike a syntax error, a failed load does reach the error recorder.
  EXPECT_FALSE(errors.empty());
}

TEST_F(Qreg, BareAutomatonAndSlotsReused) {
  at_l13* a = compile_str_at_l13_qreg("x+y", 0, nullptr, context);
  ASSERT_NE(a, nullptr);
  // The bare automaton comes without a counted reference and is released directly, with no
  // fsobject around it.
  EXPECT_EQ(a->refcount, 0u);
  EXPECT_NE(qreg_test::walk(a, "xxy"), UINT32_MAX);
  release_at_l13(a, 0);
  for (int i = 0; i < 5; i++) {
    fsobject* f = compile("a|b");
    f->releaseFSO(f, 0);
  }
  // Six compiles in a row, each released before the next, leave a single entry in the context, so
  // a released slot is taken again.
  EXPECT_EQ(context->entry_count, 1u);
}

TEST_F(Qreg, RepetitionPastTheStateLimitFails) {
  // Eight letters repeated 4000000 times ask for about 32 million states. The compile must give up
  // with a report naming the limit.
  EXPECT_EQ(compile("(?:abcdefgh){4000000}"), nullptr);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].second.find("maximum of AT_L13"), std::string::npos);
}

TEST(QregSet, NegatedSetParser) {
  uint8_t table[256];
  // Bytes 65, 10 and 53 are excluded by the hex escape, the newline and the digit class. Bytes 0,
  // 16, 18 and 20 are not listed but reserved, and 15 and 21 show where the reserved run ends.
  parse_not_set_qreg(table, "[^a-c\\x41\\n\\d]");
  for (uint32_t c : {97u, 98u, 99u, 65u, 10u, 53u, 0u, 16u, 18u, 20u}) EXPECT_EQ(table[c], 0) << c;
  for (uint32_t c : {100u, 66u, 15u, 21u, 255u}) EXPECT_EQ(table[c], 1) << c;
  // Numeric escapes modulo 256; \S here reaches 255.
  parse_not_set_qreg(table, "[^\\x141\\S]");
  // 0x141 is 321, which modulo 256 is 65. The space stays in because "\S" does not cover it, and
  // 253 is out because inside a set "\S" goes past 252.
  EXPECT_EQ(table[0x41], 0);
  EXPECT_EQ(table[' '], 1);
  EXPECT_EQ(table[253], 0);
  // "-" at either end is itself.
  parse_not_set_qreg(table, "[^-a-]");
  EXPECT_EQ(table['-'], 0);
  EXPECT_EQ(table['b'], 1);
}

// The compile slots write 106, 543 and the FSO; a failed compile writes
// nothing and reports its reason once (the caller has no context to read it from).
TEST(QregEntry, CompileToFileAndStream) {
  capture_errors errors;
  // The one report made since the last call, as (code, its first line).
  auto report = [&]() {
    // The code 99 and the count in the text make a comparison fail visibly when there were no
    // reports or several. Clearing the list lets each call judge only what came since the one
    // before.
    std::pair<uint32_t, std::string> r{99, "(" + std::to_string(errors.size()) + " reports)"};
    if (errors.size() == 1) r = {errors[0].first, errors[0].second.substr(0, errors[0].second.find('\n'))};
    errors.clear();
    return r;
  };
  const std::pair<uint32_t, std::string> unbalanced{0, "Cannot compile the regular expression \"a(\": Grammar parse error:"};
  scratch_dir dir;
  // Slots are fetched by number, so the signature written here has to agree with the function
  // behind it.
  auto to_file = slot_fn<uint32_t (*)(const char*, const char*)>(533);
  auto to_stream = slot_fn<uint32_t (*)(const char*, FILE*)>(531);
  auto nocase_to_file = slot_fn<uint32_t (*)(const char*, const char*)>(534);
  std::string path = dir.file("ab.fso");
  ASSERT_EQ(to_file("a+b", path.c_str()), 1u);
  std::string bytes = file_text(path);
  ASSERT_GE(bytes.size(), 12u);
  // Three little-endian 32-bit words; the third is the type code 24 that compiled objects carry.
  EXPECT_EQ(bytes.substr(0, 12), le32_text(106) + le32_text(543) + le32_text(24));
  fsobject* loaded = load_fsobject(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(accepts(loaded, "aab"));
  EXPECT_FALSE(accepts(loaded, "b"));
  release_or_destroy_fso(loaded);

  EXPECT_EQ(to_file("a(", path.c_str()), 0u);
  EXPECT_EQ(report(), unbalanced);
  // The failed compile left the earlier file untouched, so the output must not be opened for
  // writing before the compile succeeds.
  EXPECT_EQ(file_text(path), bytes);
  const std::string nowhere = dir.path + "/no/such/dir/x";
  EXPECT_EQ(to_file("a", nowhere.c_str()), 0u);
  EXPECT_EQ(report(), std::make_pair(0u, nowhere + ": cannot open file for writing"));
  EXPECT_EQ(nocase_to_file(nullptr, path.c_str()), 0u);
  EXPECT_EQ(report(), std::make_pair(0u, std::string("No regular expression to compile")));
  // A missing embedded automaton is reported by its loader, once.
  EXPECT_EQ(to_file(("(?$" + dir.file("missing") + ")x").c_str(), path.c_str()), 0u);
  // Code 0 instead of 99 is enough to show that exactly one report was made.
  EXPECT_EQ(report().first, 0u);

  FILE* f = tmpfile();
  EXPECT_EQ(to_stream("a(", f), 0u);
  EXPECT_EQ(report(), unbalanced);
  EXPECT_EQ(ftell(f), 0);
  EXPECT_EQ(to_stream("a+b", f), 1u);
  // The failed attempt wrote nothing, so the stream holds exactly the bytes that went to the file.
  EXPECT_EQ(stream_contents(f), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  fclose(f);

  ASSERT_EQ(nocase_to_file("AB", path.c_str()), 1u);
  loaded = load_fsobject(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(accepts(loaded, "ab"));
  release_or_destroy_fso(loaded);
  auto nocase_to_stream = slot_fn<uint32_t (*)(const char*, FILE*)>(532);
  f = tmpfile();
  EXPECT_EQ(nocase_to_stream("AB", f), 1u);
  fclose(f);
  EXPECT_TRUE(errors.empty());
}

// ---- against PCRE2 on random expressions

TEST_F(Qreg, AgreesWithPcre2) {
  // Expressions have to stay within the syntax both engines read alike. A capturing group would
  // not do, as here it demands bytes 17 and 18 in the input.
  qreg_test::generator g;
  pcre2_match_data* md = pcre2_match_data_create(4, nullptr);
  uint32_t compared = 0;
  for (int e = 0; e < 2000; e++) {
    std::string expr = g.expression(1);
    int code;
    PCRE2_SIZE offset;
    // The two anchoring options make PCRE2 match the whole subject, as accepts does, and DOTALL
    // lets "." take a newline, as it does here.
    pcre2_code* re = pcre2_compile((PCRE2_SPTR)expr.c_str(), expr.size(),
                                   PCRE2_ANCHORED | PCRE2_ENDANCHORED | PCRE2_DOTALL, &code, &offset, nullptr);
    ASSERT_NE(re, nullptr) << expr;
    fsobject* fso = compile(expr);
    ASSERT_NE(fso, nullptr) << expr;
    for (int i = 0; i < 100; i++) {
      std::string s = g.subject();
      // A result of 0 is a match too, one with more groups than the match data holds; negative
      // values are no match or an error.
      bool theirs = pcre2_match(re, (PCRE2_SPTR)s.data(), s.size(), 0, 0, md, nullptr) >= 0;
      ASSERT_EQ(accepts(fso, s), theirs) << "expression " << expr << " on \"" << s << "\"";
      compared++;
    }
    fso->releaseFSO(fso, 0);
    pcre2_code_free(re);
  }
  pcre2_match_data_free(md);
  // 2000 expressions with 100 subjects each; the count proves that the loops ran in full.
  EXPECT_EQ(compared, 200000u);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
