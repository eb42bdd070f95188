/*
 * Compiles small rule texts with compile_rtn and compares the label paths of the automaton with
 * the expected rules plus the added root rule. Other cases look up flags and brackets by symbol
 * id, follow transitions to see that alternatives share a prefix, check the reports for refused
 * lines, and add further root rules to a finished grammar. test_pruned_fso is run on small
 * automata built by hand. Where reports matter, a capture_errors object is set up before the
 * compile call so that it sees them.
 */
#include "grammar/rtn/rtn_build.h"

#include <gtest/gtest.h>

#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_test_util.h"
#include "automata/at_l44/at_l44.h"
#include "automata/fsobject/fsobject.h"
#include "test_support.h"

namespace {

using paths = std::set<std::string>;

TEST(BuildRtn, OneRuleGetsTheRootRuleFlagsAndBrackets) {
  capture_errors errors;
  rtn* g = compile_rtn("*NP = DET N\n", "*NP");
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(errors.empty());
  alph_o* a = g->automaton->getAlph(g->automaton, 0);
  EXPECT_EQ(symbol_text(a, g->root_symbol), "NROOT");
  EXPECT_EQ(symbol_text(a, 0), "");
  EXPECT_EQ(paths_of(g->automaton), (paths{"*NP DET N", "NROOT *NP $"}));
  EXPECT_EQ(g->symbol_count, a->size(a));
  ASSERT_EQ(g->any_symbol, rtn_id(g, "?"));
  // NROOT is a rule name, hence flag 0, but has no brackets: new_rtn_from_fso makes the bracket
  // symbols before add_root_rule_rtn brings NROOT in.
  struct {
    const char* symbol;
    uint8_t flag;
    const char* close;
    const char* open;
  } const rows[] = {
      {"DET", 1, nullptr, nullptr}, {"N", 1, nullptr, nullptr},        {"$", 1, nullptr, nullptr},
      {"*NP", 0, "*NP)", "(*NP"},   {"NROOT", 0, nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.symbol);
    uint32_t id = rtn_id(g, row.symbol);
    // Both lengths are asserted first, so a table that is too short stops the test instead of
    // being read past its end.
    ASSERT_LT(id, g->flags_length);
    ASSERT_LT(id, g->table_entries);
    EXPECT_EQ(g->flags[id], row.flag);
    EXPECT_EQ(g->first_table[id], row.close ? rtn_id(g, row.close) : 100000000u);
    EXPECT_EQ(g->second_table[id], row.open ? rtn_id(g, row.open) : 100000000u);
  }
  release_rtn(g, 0);
}

TEST(BuildRtn, RuleLineForms) {
  // In the row with four rule-like lines only "*A = b" begins with "*", so the others add no path.
  // The "\r\n" row expects a plain "b"; blank() does not accept a carriage return, so it must be
  // gone before parse_rule_line runs.
  struct {
    const char* text;
    const char* root;
    paths expected;  // labels joined by "|"
  } const rows[] = {
      {"*NP=DET N\n", "*NP", {"*NP|DET|N", "NROOT|*NP|$"}},
      {"*NP = DET\tN  \n", "*NP", {"*NP|DET|N", "NROOT|*NP|$"}},
      {"*NP = !{New York} N\n", "*NP", {"*NP|!New York|N", "NROOT|*NP|$"}},
      {"*NP = a!b !{x y\n", "*NP", {"*NP|a!b|!x y", "NROOT|*NP|$"}},
      {"*E =\n", "*E", {"*E", "NROOT|*E|$"}},
      {"*A = b\n *X = a\nX = c\n% *Y = d\n\n", "*A", {"*A|b", "NROOT|*A|$"}},
      {"*A x = b\r\n", "*A", {"*A|b", "NROOT|*A|$"}},
      {"*A\t= b\n", "*A", {"*A\t|b", "NROOT|*A|$"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    capture_errors errors;
    rtn* g = compile_rtn(row.text, row.root);
    ASSERT_NE(g, nullptr);
    // Labels are joined by "|" because some contain blanks, such as "!New York".
    EXPECT_EQ(paths_of(g->automaton, "|"), row.expected);
    EXPECT_TRUE(errors.empty());
    release_rtn(g, 0);
  }
}

TEST(BuildRtn, AlternativesShareTheirPrefix) {
  rtn* g = compile_rtn("*A = x y\n*A = x z\n", "*A");
  ASSERT_NE(g, nullptr);
  fsobject* fso = g->automaton;
  EXPECT_EQ(paths_of(fso), (paths{"*A x y", "*A x z", "NROOT *A $"}));
  // One path reads "*A x", which then forks.
  fso_iter* it = fso->getTransX(fso);
  ASSERT_NE(fso->firstTransLetX(fso, it, 0, rtn_id(g, "*A"), 0), nullptr);
  uint32_t s = fso->arrStateX(fso, it);
  ASSERT_NE(fso->firstTransLetX(fso, it, s, rtn_id(g, "x"), 0), nullptr);
  EXPECT_EQ(fso->nextTransLetX(fso, it, rtn_id(g, "x"), 0), nullptr);
  // The search for a second "x" moved the iterator on, so the first transition is looked up again
  // before its arrival state is read.
  ASSERT_NE(fso->firstTransLetX(fso, it, s, rtn_id(g, "x"), 0), nullptr);
  uint32_t fork = fso->arrStateX(fso, it), count = 0;
  for (fso_iter* t = fso->firstTransX(fso, it, fork); t; t = fso->nextTransX(fso, t)) count++;
  // The two transitions are "y" and "z"; without a shared prefix, two "x" transitions would have
  // left the state before.
  EXPECT_EQ(count, 2u);
  fso->freeTransX(fso, it);
  release_rtn(g, 0);
}

TEST(BuildRtn, LineWithoutEqualsIsReportedAndGivesNone) {
  capture_errors errors;
  // The two lines without "=" stand on either side of a correct one, so two reports show that
  // reading continued after the first refusal.
  EXPECT_EQ(compile_rtn("*A = a\n*B x y\n*C = c\n*D d\n", "*A"), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect syntax on line: *B x y.")));
  EXPECT_EQ(errors[1], std::make_pair(0u, std::string("Incorrect syntax on line: *D d.")));
}

TEST(BuildRtn, RootRuleEndsInTheFinalStateOrANewOne) {
  // Without a final state free of transitions the root rule gets its own.
  rtn* g = compile_rtn("*A = x\n", "*A");
  ASSERT_NE(g, nullptr);
  fsobject* fso = g->automaton;
  uint32_t states = fso->nb_states;
  fso_iter* it = fso->getTransX(fso);
  uint32_t final_state = 100000000;
  for (uint32_t s = 0; s < states; s++)
    if (fso->stateType(fso, s) && !fso->firstTransX(fso, it, s)) final_state = s;
  ASSERT_NE(final_state, 100000000u);
  ASSERT_EQ(add_root_rule_rtn(g, "TOP", "#"), 1u);
  // Only two states are added because the final state found above also serves as the end of the
  // new rule.
  EXPECT_EQ(fso->nb_states, states + 2);
  EXPECT_EQ(symbol_text(fso->getAlph(fso, 0), g->root_symbol), "TOP");
  EXPECT_EQ(g->flags[rtn_id(g, "TOP")], 0);
  EXPECT_EQ(g->flags[rtn_id(g, "#")], 1);
  // The former root NROOT is now the middle symbol of the new rule, and its own path is kept.
  EXPECT_EQ(paths_of(fso), (paths{"*A x", "NROOT *A $", "TOP NROOT #"}));
  // Make every final state keep a transition: the next root rule needs a new end.
  for (uint32_t s = 0; s < fso->nb_states; s++)
    if (fso->stateType(fso, s)) fso->setStateType(fso, s, 0);
  uint32_t label = rtn_id(g, "x");
  fso->setStateType(fso, final_state, 5);
  // The only final state left now has a loop on itself, so no final state is free of transitions
  // and the search in add_root_rule_rtn finds none.
  fso->addTrans(fso, final_state, &label, final_state);
  states = fso->nb_states;
  ASSERT_EQ(add_root_rule_rtn(g, "TOP2", "$"), 1u);
  // The third state is the new end, numbered states + 2, and must carry type 5.
  EXPECT_EQ(fso->nb_states, states + 3);
  EXPECT_EQ(fso->stateType(fso, states + 2), 5u);
  fso->freeTransX(fso, it);
  release_rtn(g, 0);
}

TEST(BuildRtn, TestPrunedFso) {
  struct {
    const char* what;
    uint32_t states;
    std::vector<std::pair<uint32_t, uint32_t>> arcs;
    std::vector<uint32_t> finals;
    uint32_t expected;
  } const rows[] = {
      {"no state", 0, {}, {}, 1},
      {"a final state reached", 3, {{0, 1}, {1, 2}}, {2}, 1},
      {"the final state out of reach", 3, {{0, 1}}, {2}, 0},
      {"no final state, no transition from 0", 2, {{1, 0}}, {}, 1},
      {"no final state, a transition from 0", 2, {{0, 1}}, {}, 0},
      {"a cycle before the final state", 3, {{0, 1}, {1, 0}, {1, 2}}, {2}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    at_l44* a = init_at_l44(10);
    for (uint32_t s = 0; s < row.states; s++) add_state_at_l44(a);
    for (auto arc : row.arcs) add_trans_at_l44(a, arc.first, 7, arc.second);
    // A state's value serves as its type, so any nonzero number makes it final.
    for (uint32_t f : row.finals) a->states[f].value = 5;
    fsobject* fso = fso_from_at_l44(a);
    EXPECT_EQ(test_pruned_fso(fso), row.expected);
    if (row.states) {
      // The same automaton must give 0 once its count reads as unknown, whatever the row expects.
      // The real count is put back before the release.
      fso->nb_states = 100000000;
      EXPECT_EQ(test_pruned_fso(fso), 0u);
      fso->nb_states = row.states;
    }
    fso->releaseFSO(fso, 0);
  }
}

}  // namespace
