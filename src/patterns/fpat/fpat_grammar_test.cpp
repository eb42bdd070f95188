// Pattern grammars: the languages that rule files expand to (numbers on the
// second band, alternatives, empty and undefined rules, hex escapes, marked
// nonterminals kept at symbol level), dictionaries built from grammar files
// through the entry table, and every refused grammar.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_grammar.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/file/named_stream.h"
#include "test_support.h"

namespace {

typedef fpat* (*grammar_fn)(const char*, int32_t);

struct grammar_file {
  char path[64] = "/tmp/fpat_grammar_XXXXXX";
  explicit grammar_file(const std::string& text) {
    close(mkstemp(path));
    std::ofstream(path) << text;
  }
  ~grammar_file() { unlink(path); }
};

// Every path of f from state 0 to a final state, each transition written
// "name/number" (name: the symbol's text, or the byte when g is null).
std::set<std::string> paths(fsobject* f, fpat_grammar* g) {
  std::set<std::string> out;
  d_string* name = new_d_string(16);
  std::function<void(uint32_t, std::string)> walk = [&](uint32_t s, std::string prefix) {
    if (f->stateType(f, s)) out.insert(prefix);
    fso_iter* it = f->getTransX(f);
    for (fso_iter* t = f->firstTransX(f, it, s); t; t = f->nextTransX(f, t)) {
      uint32_t labels[2];
      f->labelsX(f, labels, t);
      std::string text;
      if (g) {
        str_alph_o(g->symbols, name, labels[0]);
        text = name->buf;
      } else {
        text = std::string(1, (char)labels[0]);
      }
      walk(f->arrStateX(f, t), prefix + (prefix.empty() ? "" : " ") + text + "/" + std::to_string(labels[1]));
    }
    f->freeTransX(f, it);
  };
  walk(0, "");
  free_d_string(name);
  return out;
}

// The expanded language of a grammar text, symbols kept when markers were met.
std::set<std::string> language(const std::string& text) {
  grammar_file file(text);
  named_stream* s = open_named_stream(file.path, "r");
  fpat_grammar* g = parse_grammar_file_fpat(s, nullptr);
  close_named_stream(s);
  EXPECT_NE(g, nullptr) << text;
  if (!g) return {};
  EXPECT_EQ(build_grammar_fso_fpat(g, 1), 1) << text;
  std::set<std::string> out = g->result ? paths(g->result, g->nb_markers ? g : nullptr) : std::set<std::string>{};
  free_grammar_fpat(g, 0);
  return out;
}

TEST(FpatGrammar, RulesExpandToTheirLanguage) {
  capture_errors errors;
  struct row {
    const char* text;
    std::set<std::string> want;
  };
  const row rows[] = {
      {"ROOT=*S\n*S = a/1 b/2\n", {"a/1 b/2"}},
      // Alternatives and nested nonterminals; a rule without items is empty.
      {"ROOT=*S/9\n*S = x *T\n*T = b/2\n*T=c/3\n*T =\n", {"x/0", "x/0 b/2", "x/0 c/3"}},
      // A nonterminal never defined takes its paths with it; a declaration defines nothing.
      {"ROOT=*S\n*S = a *U\n*S = c/3\n*U\n", {"c/3"}},
      {"ROOT=*S\n*S\n", {}},
      // Hex escapes; other lines ignored; a "/" not followed by digits belongs to the symbol.
      {"ROOT=*S\n# note\n*S = \\41/4 \\2f/5\n", {"A/4 //5"}},
      // Shared suffixes come out once after minimization.
      {"ROOT=*S\n*S = *A *B\n*A = p\n*A = q\n*B = z/1\n", {"p/0 z/1", "q/0 z/1"}},
  };
  for (const row& r : rows) EXPECT_EQ(language(r.text), r.want) << r.text;
  EXPECT_TRUE(errors.empty());
}

TEST(FpatGrammar, MarkersKeepSymbolsAndBrackets) {
  capture_errors errors;
  std::set<std::string> want = {"(X/7 a/1 bb/0 X)/0 c/0", "(X/7 a/1 X)/0 c/0"};
  EXPECT_EQ(language("ROOT=*S\n*S = @X/7 c\n*X = a/1 bb\n*X = a/1\n"), want);
  grammar_file file("ROOT=*S\n*S = @X @X\n*X = a\n");
  named_stream* s = open_named_stream(file.path, "r");
  fpat_grammar* g = parse_grammar_file_fpat(s, nullptr);
  close_named_stream(s);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->nb_markers, 2u);
  ASSERT_EQ(build_grammar_fso_fpat(g, 1), 1);
  uint32_t open = g->symbols->find(g->symbols, "(X", nullptr);
  uint32_t close = g->symbols->find(g->symbols, "X)", nullptr);
  uint32_t marker = g->symbols->find(g->symbols, "@X", nullptr);
  ASSERT_NE(open, QB_ABSENT);
  ASSERT_NE(close, QB_ABSENT);
  EXPECT_EQ(get_int_array(g->open_of, marker), (int32_t)open);
  EXPECT_EQ(get_int_array(g->open_to_close, open), (int32_t)close);
  EXPECT_EQ(get_int_array(g->close_to_open, close), (int32_t)open);
  EXPECT_EQ(g->brackets->find(g->brackets, "X)", nullptr), (uint32_t)get_int_array(g->to_bracket, close));
  EXPECT_TRUE(is_marker_grammar_fpat(g, marker));
  EXPECT_TRUE(is_nonterminal_grammar_fpat(g, g->symbols->find(g->symbols, "*X", nullptr)));
  EXPECT_FALSE(is_nonterminal_grammar_fpat(g, g->symbols->find(g->symbols, "a", nullptr)));
  int_array* pairs = new_int_array(4);
  EXPECT_EQ(rule_count_grammar_fpat(g, g->root), 1u);
  EXPECT_EQ(rule_grammar_fpat(g, g->root, 0, pairs), 2u);
  EXPECT_EQ(get_int_array(pairs, 0), (int32_t)marker);
  EXPECT_EQ(rule_grammar_fpat(g, g->root, 1, pairs), QB_ABSENT);
  free_array(pairs);
  free_grammar_fpat(g, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(FpatGrammar, DictionaryFromAGrammarFileMatches) {
  capture_errors errors;
  grammar_file file("ROOT=*NAME/1\n*NAME = *FIRST *LAST\n*FIRST = a\n*FIRST = b\n*LAST = c/2 d\n");
  fpat* d = slot_fn<grammar_fn>(504)(file.path, 1);
  ASSERT_NE(d, nullptr);
  int_array* pos = new_int_array(8);
  int_array* val = new_int_array(8);
  uint32_t n = match_fpat(pos, nullptr, val, "xacd bcdacx", d, FPAT_MATCH_ALL);
  std::vector<std::pair<int32_t, int32_t>> found;
  for (uint32_t k = 0; k < n; k++) found.emplace_back(get_int_array(pos, 2 * k), get_int_array(pos, 2 * k + 1));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {5, 7}}));
  free_array(pos);
  free_array(val);
  free_fpat(d, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(FpatGrammar, RefusedGrammarsReportAndGiveNone) {
  struct row {
    const char* text;
    uint32_t slot;
    int32_t letters;
    const char* report;
  };
  const row rows[] = {
      {"*S = a\n", 504, 1, "No root defined."},
      {"", 504, 1, "No root defined."},
      {"ROOT=S\n*S = a\n", 504, 1, "wrong format for root"},
      {"ROOT=*S\n*S = a\n", 504, 0, "option use_letters=0 is not implemented yet."},
      {"ROOT=*S\n*S = a\n", 503, 1, "option use_letters=0 is not implemented yet."},
      {"ROOT=*S\n*S = a *S\n", 504, 1, "Recursive grammar rule for *S."},
      {"ROOT=*S\n*S = a *T\n*T = @S\n", 504, 1, "Recursive grammar rule for *S."},
  };
  for (const row& r : rows) {
    capture_errors errors;
    grammar_file file(r.text);
    EXPECT_EQ(slot_fn<grammar_fn>(r.slot)(file.path, r.letters), nullptr) << r.text;
    ASSERT_EQ(errors.size(), 1u) << r.text;
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, r.report})) << r.text;
  }
  {
    // Each level uses the one below four times: the expansion stops at its bound.
    std::string text = "ROOT=*A0\n";
    for (int i = 0; i < 14; i++) {
      std::string next = " *A" + std::to_string(i + 1);
      text += "*A" + std::to_string(i) + " =" + next + next + next + next + "\n";
    }
    text += "*A14 = z\n";
    capture_errors errors;
    grammar_file file(text);
    EXPECT_EQ(slot_fn<grammar_fn>(504)(file.path, 1), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Grammar automaton too large"}));
  }
  capture_errors errors;
  EXPECT_EQ(slot_fn<grammar_fn>(504)("/nonexistent/grammar", 1), nullptr);
  EXPECT_EQ(slot_fn<grammar_fn>(503)("/nonexistent/grammar", 1), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], (std::pair<uint32_t, std::string>{0, "Unable to open /nonexistent/grammar."}));
  // The caller's message string gets the missing-root text too.
  grammar_file file("no root here\n");
  named_stream* s = open_named_stream(file.path, "r");
  d_string* message = new_d_string(8);
  EXPECT_EQ(parse_grammar_file_fpat(s, message), nullptr);
  EXPECT_STREQ(message->buf, "No root defined.\n");
  free_d_string(message);
  close_named_stream(s);
}

}  // namespace
