/*
 * Checks the compile of each pattern kind into an automaton over the lattice alphabet, comparing
 * the accepted paths as strings where they can be listed. Small automata are drawn by hand over
 * one alphabet and handed to the matcher or normalizer conversion with a second one, so symbol ids
 * have to be carried across. Grammars are written to scratch files and compiled against a tiny
 * lexical syntax, with one flag record passed from compile to compile. Failed compiles are checked
 * for their messages and for a cleared result.
 */
#include "extract/extraction_data/qx_build_patterns.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_test_util.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "extract/normalizer/normalizer.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Holds a reference of its own, so the alphabet stays alive until the end of the scope even after
// the automata that share it are released.
struct dictionary {
  alph_o* a = init_alph_o_from_type(ALPH_DICTIONARY);
  dictionary() { add_ref_alph_o(a); }
  ~dictionary() { release_alph_o(a, 0); }
};

struct arc {
  uint32_t from;
  const char* label;
  uint32_t to;
};

// A one-band automaton over a (shared) with the arcs and final states.
fsobject* automaton(alph_o* a, uint32_t states, const std::vector<arc>& arcs, const std::vector<uint32_t>& finals) {
  fsobject* f = new_fso_from_alphs(1, &a, 1);
  for (uint32_t s = 0; s < states; s++) f->addState(f);
  for (const arc& t : arcs) {
    uint32_t label = a->add(a, t.label);
    f->addTrans(f, t.from, &label, t.to);
  }
  for (uint32_t s : finals) f->setStateType(f, s, 5);
  return f;
}

void release(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

TEST(QxBuildPatterns, MatcherMovesOntoTheLatticeAlphabet) {
  capture_errors errors;
  dictionary lattice, own;
  // A symbol the matcher lacks makes the two alphabets differ, so the path below comes out right
  // only if the labels are translated and not just the alphabet pointer swapped.
  lattice.a->add(lattice.a, "first");
  fsobject* m = automaton(own.a, 3, {{0, "city", 1}, {1, "hall", 2}}, {2});
  ASSERT_EQ(matcher_pattern_fso_qx(m, lattice.a), 1u);
  EXPECT_EQ(m->getAlph(m, 0), lattice.a);
  EXPECT_EQ(paths_of(m), (std::set<std::string>{"city hall"}));
  // The value 100000000 is what find_alph_o gives for a text that is not in the alphabet.
  EXPECT_NE(find_alph_o(lattice.a, "hall"), 100000000u);
  release(m);
  EXPECT_TRUE(errors.empty());
}

TEST(QxBuildPatterns, NormalizerArcsGetWordAndYearForms) {
  capture_errors errors;
  struct row {
    std::vector<arc> arcs;
    std::set<std::string> paths;
  };
  // In the last row the start state has two arcs: "in" then "_YEAR" gives "#w in" followed by the
  // four year symbols, while "x" goes straight to the end as "#w x".
  const std::vector<row> rows = {
      {{{0, "w", 1}}, {"#w w"}},
      {{{0, "_YEAR", 1}}, {"## digit year ?"}},
      {{{0, "in", 1}, {1, "_YEAR", 2}, {0, "x", 2}}, {"#w in ## digit year ?", "#w x"}},
  };
  for (const row& r : rows) {
    dictionary lattice, own;
    normalizer n{};
    // Each automaton has three states. A row of one arc ends in state 1 and leaves state 2
    // unreached; the longer row ends in state 2.
    n.patterns = automaton(own.a, 3, r.arcs, {r.arcs.size() == 1 ? 1u : 2u});
    fsobject* p = normalizer_pattern_fso_qx(&n, lattice.a);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getAlph(p, 0), lattice.a);
    EXPECT_EQ(paths_of(p), r.paths);
    release(p);
    // The normalizer is a bare stack record, so its pattern automaton is released here by hand;
    // the conversion does not consume it.
    release(n.patterns);
  }
  {
    // Without "_YEAR" in the alphabet the year form is never used nor its symbols added.
    dictionary lattice, own;
    normalizer n{};
    n.patterns = automaton(own.a, 2, {{0, "digit", 1}}, {1});
    fsobject* p = normalizer_pattern_fso_qx(&n, lattice.a);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(paths_of(p), (std::set<std::string>{"#w digit"}));
    EXPECT_EQ(find_alph_o(lattice.a, "year"), 100000000u);
    release(p);
    release(n.patterns);
  }
  EXPECT_TRUE(errors.empty());
}

// A lexical syntax over the lattice alphabet: a word form, its lemma, then tags.
fsobject* lex_syntax(alph_o* lattice) {
  return automaton(lattice, 6,
                   {{0, "WORD", 1}, {1, "CAN", 2}, {2, "N", 3}, {3, "sg", 5}, {2, "V", 4}, {4, "past", 5}}, {5});
}

// The members are initialized in order, so the lattice alphabet exists before lex is built on it.
// The destructor body runs before the members go, so lex is released while that alphabet is still
// held.
struct grammar_fixture {
  scratch_dir dir;
  dictionary lattice;
  fsobject* lex = lex_syntax(lattice.a);
  qx_symbol_flags flags{};
  ~grammar_fixture() {
    release(lex);
    free_qx_symbol_flags(&flags);
  }
  uint32_t id(const char* text) { return find_alph_o(lattice.a, text); }
};

TEST(QxBuildPatterns, GrammarKeepsItsRtnFlagsAndPairs) {
  capture_errors errors;
  grammar_fixture g;
  std::string first = g.dir.write("first.gr", "*top = *np !city\n*np = <:N>\n");
  qx_grammar_compile c{};
  ASSERT_EQ(builds_rtn_and_fso(&c, first.c_str(), "*top", g.lex, g.lattice.a, &g.flags), 1u) << errors.size();
  ASSERT_NE(c.grammar, nullptr);
  ASSERT_NE(c.automaton, nullptr);
  EXPECT_GT(c.automaton->nb_states, 0u);
  EXPECT_EQ(c.automaton->getAlph(c.automaton, 0), g.lattice.a);
  // "!city" gets the ids of "(*city" and "*city)" at twice its own id.
  uint32_t ref = g.id("!city");
  ASSERT_NE(ref, 100000000u);
  // Both entries of the reference must lie inside the table: an id of 10 uses entries 20 and 21,
  // so at least 22 are needed.
  ASSERT_GT(c.pair_size, 2 * ref + 1);
  EXPECT_EQ(c.pairs[2 * ref], g.id("(*city"));
  EXPECT_EQ(c.pairs[2 * ref + 1], g.id("*city)"));
  // The rule symbols of the start state have their brackets marked.
  const char* marked[] = {"(*top", "*top)", "(*np", "*np)"};
  uint32_t highest = 0;
  for (const char* m : marked) {
    uint32_t i = g.id(m);
    ASSERT_NE(i, 100000000u) << m;
    ASSERT_LT(i, c.flag_size) << m;
    EXPECT_EQ(g.flags.bytes[i], 1u) << m;
    highest = std::max(highest, i);
  }
  // The flag list ends right after its last mark, so its length is the highest marked id plus one.
  EXPECT_EQ(c.flag_size, highest + 1);
  EXPECT_EQ(g.flags.bytes[ref], 0u);
  uint32_t first_np = g.id("(*np");

  // A second grammar keeps the first one's marks below its own length.
  std::string second = g.dir.write("second.gr", "*other = <:V> !town\n");
  qx_grammar_compile d{};
  // The second grammar has no "*np", so a mark at "(*np" after this call can only be the one the
  // first compile left in the shared flags.
  ASSERT_EQ(builds_rtn_and_fso(&d, second.c_str(), "*other", g.lex, g.lattice.a, &g.flags), 1u);
  uint32_t other = g.id("(*other");
  ASSERT_LT(other, d.flag_size);
  EXPECT_EQ(g.flags.bytes[other], 1u);
  ASSERT_LT(first_np, d.flag_size);
  EXPECT_EQ(g.flags.bytes[first_np], 1u);
  free_qx_grammar_compile(&c);
  free_qx_grammar_compile(&d);
  EXPECT_EQ(c.grammar, nullptr);
  EXPECT_TRUE(errors.empty());
}

TEST(QxBuildPatterns, GrammarFailures) {
  capture_errors errors;
  grammar_fixture g;
  std::string missing = g.dir.file("missing.gr");
  // No path of the lexical syntax carries a tag "Q", so the rule parses but its expansion comes
  // out empty.
  std::string empty = g.dir.write("empty.gr", "*top = <:Q>\n");
  struct row {
    const char* what;
    std::string path;
    bool lattice;
    std::vector<std::string> messages;
  };
  const std::vector<row> rows = {
      {"no lattice alphabet: the file is never opened", missing, false, {}},
      {"missing file", missing, true, {"Unable to open " + missing + "."}},
      {"expansion keeps no state", empty, true, {"Syntax error in " + empty + "."}},
  };
  for (const row& r : rows) {
    errors.clear();
    qx_grammar_compile c{};
    // A value other than zero beforehand shows that a failed compile really clears the record.
    c.flag_size = 7;
    EXPECT_EQ(builds_rtn_and_fso(&c, r.path.c_str(), "*top", g.lex, r.lattice ? g.lattice.a : nullptr, &g.flags), 0u)
        << r.what;
    EXPECT_EQ(c.grammar, nullptr) << r.what;
    EXPECT_EQ(c.automaton, nullptr) << r.what;
    EXPECT_EQ(c.flag_size, 0u) << r.what;
    std::vector<std::string> got;
    for (size_t i = 0; i < errors.size(); i++) got.push_back(errors[i].second);
    EXPECT_EQ(got, r.messages) << r.what;
  }
}

}  // namespace
