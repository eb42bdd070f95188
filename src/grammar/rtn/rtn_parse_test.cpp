/*
 * Runs the lattice parser on hand-written and random lattices and compares the bracketed paths of
 * the result with the expected set. The grammar is compiled first, because the lattice is labelled
 * with ids of its alphabet. In the random test the expected paths come from deriving each lattice
 * word directly, and those words are collected before the parse, which appends an end state and
 * "$" transitions to the lattice.
 */
#include "grammar/rtn/rtn_parse.h"

#include <gtest/gtest.h>

#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_random_grammar.h"
#include "grammar/rtn/rtn_test_util.h"
#include "automata/at_l44/at_l44.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "test_support.h"

namespace {

using paths = std::set<std::string>;

// The parse of a lattice with the grammar of text, as texts.
paths parse_with(const char* text, const char* root, uint32_t states, const std::vector<lattice_arc>& arcs,
                 const std::vector<uint32_t>& finals) {
  rtn* g = compile_rtn(text, root);
  EXPECT_NE(g, nullptr);
  // EXPECT_NE only records the failure and goes on, so a null grammar has to be turned away here.
  if (!g) return {};
  at_l44* lattice = make_lattice(g, states, arcs, finals);
  at_l44* result = parse_at_l44_rtn(lattice, g, nullptr);
  EXPECT_NE(result, nullptr);
  paths out = result ? paths_of(result) : paths{};
  release_at_l44(result, 0);
  release_at_l44(lattice, 0);
  release_rtn(g, 0);
  return out;
}

// In the first wildcard row, z has no transition of its own after x, so the parser's step falls
// back to "?". In the second, y has one, which leads on to w; step takes it and never tries "?",
// so "x y" is not accepted.
TEST(ParseRtn, Cases) {
  struct {
    const char* what;
    const char* grammar;
    const char* root;
    uint32_t states;
    std::vector<lattice_arc> arcs;
    std::vector<uint32_t> finals;
    // An empty set means that no lattice path is accepted. For the ambiguous split, three a's
    // divide as 1 + 2 or 2 + 1, which gives two entries.
    paths expected;
  } const rows[] = {
      {"one rule", "*NP = DET N\n", "*NP", 3, {{0, "DET", 1}, {1, "N", 2}}, {2}, {"(*NP DET N *NP)"}},
      {"not accepted", "*NP = DET N\n", "*NP", 3, {{0, "DET", 1}, {1, "V", 2}}, {2}, {}},
      {"a path too short", "*NP = DET N\n", "*NP", 2, {{0, "DET", 1}}, {1}, {}},
      {"the wildcard takes a label without transition", "*A = x ?\n*A = x y\n", "*A", 3,
       {{0, "x", 1}, {1, "z", 2}}, {2}, {"(*A x z *A)"}},
      {"not where the label has its own transition", "*A = x ?\n*A = x y w\n", "*A", 3,
       {{0, "x", 1}, {1, "y", 2}}, {2}, {}},
      {"two paths through different rules", "*S = *P\n*S = *Q\n*P = a b\n*Q = c d\n", "*S", 4,
       {{0, "a", 1}, {1, "b", 3}, {0, "c", 2}, {2, "d", 3}}, {3}, {"(*S (*P a b *P) *S)", "(*S (*Q c d *Q) *S)"}},
      {"an ambiguous split", "*S = *A *B\n*A = a\n*A = a a\n*B = a\n*B = a a\n", "*S", 4,
       {{0, "a", 1}, {1, "a", 2}, {2, "a", 3}}, {3},
       {"(*S (*A a *A) (*B a a *B) *S)", "(*S (*A a a *A) (*B a *B) *S)"}},
      {"nested rules", "*S = *NP V *NP\n*NP = DET *AP N\n*NP = N\n*AP = ADJ\n", "*S", 6,
       {{0, "N", 1}, {1, "V", 2}, {2, "DET", 3}, {3, "ADJ", 4}, {4, "N", 5}}, {5},
       {"(*S (*NP N *NP) V (*NP DET (*AP ADJ *AP) N *NP) *S)"}},
      {"right recursion", "*L = x *L\n*L = x\n", "*L", 4, {{0, "x", 1}, {1, "x", 2}, {2, "x", 3}}, {3},
       {"(*L x (*L x (*L x *L) *L) *L)"}},
      {"left recursion", "*L = *L x\n*L = x\n", "*L", 3, {{0, "x", 1}, {1, "x", 2}}, {2},
       {"(*L (*L x *L) x *L)"}},
      {"two final lattice states", "*A = a\n*A = a b\n", "*A", 3, {{0, "a", 1}, {1, "b", 2}}, {1, 2},
       {"(*A a *A)", "(*A a b *A)"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    capture_errors errors;
    EXPECT_EQ(parse_with(row.grammar, row.root, row.states, row.arcs, row.finals), row.expected);
    EXPECT_TRUE(errors.empty());
  }
}

TEST(ParseRtn, CycleOfUnitRulesEnds) {
  // Its derivations never end: the parse stops at a bounded stack and keeps the shorter ones.
  paths out = parse_with("*S = *A\n*A = *B\n*A = x\n*B = *A\n", "*S", 2, {{0, "x", 1}}, {1});
  // Only membership is checked, because deeper nestings may be in the set as well. With the added
  // end the lattice has 3 states, so the parser's stack bound is 2 + 10 times the grammar's table
  // entries, far above these two derivations.
  EXPECT_EQ(out.count("(*S (*A x *A) *S)"), 1u);
  EXPECT_EQ(out.count("(*S (*A (*B (*A x *A) *B) *A) *S)"), 1u);
}

TEST(ParseRtn, LatticeGainsTheEndAndTheStateMapFollowsIt) {
  rtn* g = compile_rtn("*NP = DET N\n", "*NP");
  ASSERT_NE(g, nullptr);
  at_l44* lattice = make_lattice(g, 3, {{0, "DET", 1}, {1, "N", 2}}, {2});
  // Room is asked for four entries while the path alone has five states, so the parse has to grow
  // the array itself.
  int_array* map = new_int_array(4);
  at_l44* result = parse_at_l44_rtn(lattice, g, map);
  ASSERT_NE(result, nullptr);
  // One more state, final; the former final state reaches it by "$".
  ASSERT_EQ(lattice->nb_states, 4u);
  EXPECT_EQ(lattice->states[2].value, 0u);
  EXPECT_EQ(lattice->states[3].value, 5u);
  ASSERT_NE(lattice->states[2].first, nullptr);
  EXPECT_EQ(lattice->states[2].first->label, rtn_id(g, "$"));
  EXPECT_EQ(lattice->states[2].first->arrival, 3u);
  EXPECT_EQ(result->alph, lattice->alph);
  // Along the one path: (*NP at 0, DET to 1, N to 2, *NP) at 2.
  std::vector<uint32_t> along{0};
  std::vector<std::string> labels;
  // Following the first transition is enough because this lattice has a single parse; the walk
  // ends at the state without transitions.
  for (uint32_t s = 0; result->states[s].first;) {
    labels.push_back(symbol_text(result->alph, result->states[s].first->label));
    s = result->states[s].first->arrival;
    along.push_back(s);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"(*NP", "DET", "N", "*NP)"}));
  std::vector<uint32_t> lattice_states;
  for (uint32_t s : along) lattice_states.push_back((uint32_t)get_int_array(map, s));
  // Brackets read nothing from the lattice, so the state repeats across them: 0, 0 at the opening
  // and 2, 2 at the closing.
  EXPECT_EQ(lattice_states, (std::vector<uint32_t>{0, 0, 1, 2, 2}));
  EXPECT_EQ(map->size >= result->nb_states, true);
  free_array(map);
  release_at_l44(result, 0);
  release_at_l44(lattice, 0);
  release_rtn(g, 0);
}

TEST(ParseRtn, UnacceptedLatticeGivesNoStates) {
  rtn* g = compile_rtn("*NP = DET N\n", "*NP");
  ASSERT_NE(g, nullptr);
  at_l44* lattice = make_lattice(g, 2, {{0, "N", 1}}, {1});
  at_l44* result = parse_at_l44_rtn(lattice, g, nullptr);
  // Rejection is not a failure: the result exists but is empty, while null is kept for errors such
  // as lack of memory.
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->nb_states, 0u);
  release_at_l44(result, 0);
  release_at_l44(lattice, 0);
  release_rtn(g, 0);
}

// A random acyclic lattice of 2 to 6 states over the terminals t0..t3.
at_l44* random_lattice(std::mt19937& rng, rtn* g, std::vector<std::vector<uint32_t>>* words) {
  uint32_t n = 2 + rng() % 5;
  std::vector<lattice_arc> arcs;
  std::vector<std::string> names;
  static const char* const terminals[] = {"t0", "t1", "t2", "t3"};
  for (uint32_t i = 0; i + 1 < n; i++) {
    uint32_t out = 1 + rng() % 2;
    for (uint32_t k = 0; k < out; k++) {
      // Arcs go one or two states forward, which rules out cycles. For the last state but one the
      // range shrinks to 1, so the arc goes to n - 1: with n = 4 and i = 2, to is 3.
      uint32_t to = i + 1 + rng() % std::min<uint32_t>(2, n - i - 1);
      arcs.push_back({i, terminals[rng() % 4], to});
    }
  }
  std::vector<uint32_t> finals{n - 1};
  // A second final state makes some words end early. Asking for n > 2 keeps state 0 from being
  // final, so the empty word does not occur.
  if (rng() % 3 == 0 && n > 2) finals.push_back(n - 2);
  at_l44* lattice = make_lattice(g, n, arcs, finals);
  // Its words, before the parser changes it.
  std::function<void(uint32_t, std::vector<uint32_t>&)> walk = [&](uint32_t s, std::vector<uint32_t>& word) {
    // The walk goes on past a final state, since longer words may run through it. It ends because
    // the lattice has no cycles.
    if (lattice->states[s].value) words->push_back(word);
    for (at_l44_trans* t = lattice->states[s].first; t; t = t->next) {
      word.push_back(t->label);
      walk(t->arrival, word);
      word.pop_back();
    }
  };
  std::vector<uint32_t> word;
  walk(0, word);
  return lattice;
}

TEST(ParseRtn, RandomGrammarsGiveTheBracketedDerivationsOfTheLatticePaths) {
  std::mt19937 rng(20261214);
  // One workspace serves all rounds, so sets left over from an earlier grammar would show up as
  // wrong paths in a later one.
  rtn_workspace* ws = new_rtn_workspace();
  ASSERT_NE(ws, nullptr);
  uint32_t accepted = 0;
  for (int round = 0; round < 300; round++) {
    std::string text = random_grammar(rng);
    rtn* g = compile_rtn(text, "*R0");
    ASSERT_NE(g, nullptr) << text;
    std::vector<std::vector<uint32_t>> words;
    at_l44* lattice = random_lattice(rng, g, &words);
    grammar_walk walk{g, g->automaton, g->automaton->getAlph(g->automaton, 0)};
    paths expected;
    uint32_t root = rtn_id(g, "*R0");
    for (const auto& word : words) {
      std::multimap<size_t, std::string> out;
      // The keys of out are the positions where a derivation from 0 ends; only those that reach
      // the end of the word cover it whole.
      walk.derive_rule(root, word, 0, out);
      for (auto& e : out)
        if (e.first == word.size()) expected.insert(e.second);
    }
    at_l44* result = parse_workspace_rtn(ws, lattice, g, nullptr);
    ASSERT_NE(result, nullptr);
    // Brackets count as labels, so the limit lies far above the five labels a lattice of six
    // states can give.
    EXPECT_EQ(paths_of(result, " ", 100), expected) << text;
    if (!expected.empty()) accepted++;
    release_at_l44(result, 0);
    release_at_l44(lattice, 0);
    release_rtn(g, 0);
  }
  // A round where both sides are empty proves little, so enough rounds must have a real parse.
  EXPECT_GT(accepted, 30u);
  free_rtn_workspace(ws);
}

}  // namespace
