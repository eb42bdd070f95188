/*
 * Checks one-band expansion by writing the network and the named automata as small nfa values and
 * comparing the result read back with hand-worked transitions. The expand helper builds the
 * network, runs the expansion with callbacks that look names up in a grammar, and returns the
 * outcome as an nfa. The grammar also logs each name it is asked for, which lets a test show that
 * no lookup took place. Other cases cover property flags, automata that can't be inserted and the
 * choice of default symbol.
 */
#include "automata/fsobject/fso_rtn_expand.h"

#include <gtest/gtest.h>

#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/fsobject/fso_copy.h"
#include "test_support.h"

using namespace chain_test;

namespace {

// The caller's side: upper-case letters name automata, each given as an nfa.
struct grammar {
  std::map<std::string, nfa> automata;
  // The names in the order they were asked for, repeats included.
  std::vector<std::string> filled;
};

// The range test on the first character rules out the empty text, so reading text[1] stays within
// the string.
uint32_t upper_is_name(const char* text, void*) { return text[0] >= 'A' && text[0] <= 'Z' && !text[1]; }

void fill_from_grammar(fsobject* sub, const char* text, fsobject*, void* user) {
  grammar* g = (grammar*)user;
  g->filled.push_back(text);
  // A name missing from the map would be built from an empty nfa, so each upper-case label of a
  // network needs its entry.
  held built(build(format_rows()[0], g->automata[text]));
  copy_fso_x(sub, built);
}

nfa expand(const nfa& network, grammar& g) {
  held in(build(format_rows()[0], network));
  held out(new_row_fso(format_rows()[0]));
  held sub(new_row_fso(format_rows()[0]));
  // The call must hand back the very object it was given as out, not a new one.
  EXPECT_EQ(rtn_one_level_fso_buff(out, in, upper_is_name, fill_from_grammar, sub, &g), out.f);
  return read_back(out);
}

TEST(RtnExpand, NamesAreReplacedByTheirAutomata) {
  capture_errors errors;
  grammar g;
  g.automata["P"] = nfa{}.add(0, 'x', 1).add(1, 'y', 2).value(2, 1);
  // 2 -> 1 -> 2 on the way: the loop stays inside; 3 is a second state.
  g.automata["L"] = nfa{}.add(0, 'a', 2).add(2, 'b', 1).add(2, 'c', 3).add(3, 'd', 2).add(1, 'z', 0).value(1, 9);
  // The q transition runs beside L between the same two states and must come through unchanged.
  nfa network = nfa{}.add(0, 'P', 1).add(1, 'q', 2).add(1, 'L', 2).value(2, 4);
  nfa r = expand(network, g);
  // P comes first because the transitions of state 0 are expanded before those of state 1.
  EXPECT_EQ(g.filled, (std::vector<std::string>{"P", "L"}));
  // P adds state 3 (its state 1); L adds 4 (its 2) and 5 (its 3), and loses 1 -z-> 0.
  EXPECT_EQ(r.states, 6u);
  // L's state 0 is network state 1 and its terminal state 1 is network state 2, so a leaves 1 and
  // b arrives at 2.
  std::vector<nfa::arc> want = {{0, 'x', 3}, {3, 'y', 1}, {1, 'q', 2}, {1, 'a', 4},
                                {4, 'b', 2}, {4, 'c', 5}, {5, 'd', 4}};
  // Both lists are sorted, so the test doesn't depend on the order in which transitions are
  // stored.
  std::sort(want.begin(), want.end());
  std::sort(r.arcs.begin(), r.arcs.end());
  EXPECT_EQ(r.arcs, want);
  // Only the network's own value 4 is left; the values 1 and 9 of P and L go, since their terminal
  // states merge into network states.
  EXPECT_EQ(r.values, (std::map<uint32_t, uint32_t>{{2, 4}}));
  EXPECT_TRUE(errors.empty());
}

TEST(RtnExpand, NoNamesGiveACopyWithLooserFlags) {
  capture_errors errors;
  grammar g;
  nfa network = nfa{}.add(0, 'a', 1).add(1, 'b', 0).add(1, 'e', 2).value(2, 3);
  network.eps = 'e';
  held in(build(format_rows()[0], network));
  // Set by hand to known values, so that a flag carried over can be told from one reset to
  // unknown.
  in->props(in)->minimal = FSO_NO;
  in->props(in)->deterministic = FSO_YES;
  held out(new_row_fso(format_rows()[0]));
  held sub(new_row_fso(format_rows()[0]));
  rtn_one_level_fso_buff(out, in, upper_is_name, fill_from_grammar, sub, &g);
  nfa r = read_back(out);
  EXPECT_EQ(r.arcs, read_back(in).arcs);
  EXPECT_EQ(r.values, network.values);
  EXPECT_EQ(r.eps, 'e');
  EXPECT_EQ(out->props(out)->deterministic, FSO_UNKNOWN);
  EXPECT_EQ(out->props(out)->minimal, FSO_NO);
  EXPECT_EQ(out->props(out)->subsequential[0], FSO_UNKNOWN);
  EXPECT_TRUE(g.filled.empty());
  // The epsilon label is never a name, even when it reads like one.
  nfa eps_named = nfa{}.add(0, 'E', 1).value(1, 1);
  // E passes upper_is_name, so only the epsilon test can keep it from being looked up.
  eps_named.eps = 'E';
  EXPECT_EQ(expand(eps_named, g).arcs, (std::vector<nfa::arc>{{0, 'E', 1}}));
  EXPECT_TRUE(g.filled.empty());
  EXPECT_TRUE(errors.empty());
}

TEST(RtnExpand, UnusableAutomataDropTheirTransition) {
  grammar g;
  g.automata["T"] = nfa{}.add(0, 'x', 1).add(0, 'y', 2).value(1, 1).value(2, 1);  // two terminals
  g.automata["Z"] = nfa{}.add(0, 'x', 1).value(0, 1);                              // state 0 terminal
  g.automata["N"] = nfa{}.add(0, 'x', 1);                                          // no terminal
  const std::string message = "TODO: insertion of an automatonwith multiple terminal states.";
  struct {
    const char* name;
    size_t reports;
  } rows[] = {{"T", 1}, {"Z", 1}, {"N", 0}};
  for (const auto& row : rows) {
    // Made anew for each row, so that reports are counted per automaton.
    capture_errors errors;
    // The k transition runs beside the name and must survive, which shows that only the named
    // transition is dropped.
    nfa r = expand(nfa{}.add(0, row.name[0], 1).add(0, 'k', 1).value(1, 2), g);
    EXPECT_EQ(r.arcs, (std::vector<nfa::arc>{{0, 'k', 1}})) << row.name;
    // Still two states: a refused automaton is turned away before any state is added for it.
    EXPECT_EQ(r.states, 2u) << row.name;
    ASSERT_EQ(errors.size(), row.reports) << row.name;
    if (row.reports) {
      EXPECT_EQ(errors[0], std::make_pair(0u, message)) << row.name;
    }
  }
}

TEST(RtnExpand, DefaultBandComesFromTheFirstAutomatonWithOne) {
  capture_errors errors;
  grammar g;
  g.automata["D"] = nfa{}.add(0, '?', 1).value(1, 1);
  g.automata["D"].dflt = '?';
  g.automata["P"] = nfa{}.add(0, 'p', 1).value(1, 1);
  g.automata["Q"] = nfa{}.add(0, 'q', 1).value(1, 1);
  g.automata["Q"].dflt = '!';
  // P is met first but has no default, D then sets '?', and the '!' of Q comes too late to replace
  // it.
  nfa r = expand(nfa{}.add(0, 'P', 1).add(1, 'D', 2).add(2, 'Q', 3).value(3, 1), g);
  EXPECT_EQ(r.dflt, '?');
  // Each automaton has just state 0 and its terminal state, so both fall on network states and
  // none is added.
  EXPECT_EQ(r.arcs, (std::vector<nfa::arc>{{0, 'p', 1}, {1, '?', 2}, {2, 'q', 3}}));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
