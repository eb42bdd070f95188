/*
 * Builds small automata in each format row, determinizes them or strips their epsilon transitions,
 * and reads the result back into a plain nfa to compare arcs, values or accepted words. Several
 * expectations rest on output states being numbered breadth-first from state 0, so a change of
 * numbering breaks them even where the accepted words stay the same. The error capture is set up
 * before the automata are built, so that reports can be counted.
 */
#include "automata/fsobject/fso_determinize.h"

#include <gtest/gtest.h>

#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/fsobject/fso_epsilon.h"
#include "test_support.h"

using namespace chain_test;

namespace {

class Determinize : public testing::TestWithParam<format_row> {};

// Compared as a whole string together with report number 0, so any rewording of the message must
// be made here too.
const char* const kConflict =
    "Two different terminal states with different values cannot be merged during determinization";

// Sorting a copy makes comparisons independent of the order in which a format lists its
// transitions, and puts equal arcs side by side for a duplicate check.
std::vector<nfa::arc> sorted_arcs(const nfa& a) {
  std::vector<nfa::arc> v = a.arcs;
  std::sort(v.begin(), v.end());
  return v;
}

TEST_P(Determinize, OneStateKeepsItsValue) {
  capture_errors errors;
  held in(build(GetParam(), nfa{}.value(0, 9)));
  held out(det_simple_fsobject_buff(nullptr, in, 0));
  nfa r = read_back(out);
  EXPECT_EQ(r.states, 1u);
  EXPECT_TRUE(r.arcs.empty());
  EXPECT_EQ(r.values[0], 9u);
  EXPECT_EQ(out->props(out)->deterministic, FSO_YES);
  // Band 0 of a transducer is not made subsequential by determinizing its pairs.
  if (GetParam().bands == 1) {
    EXPECT_EQ(out->props(out)->subsequential[0], FSO_YES);
  }
}

TEST_P(Determinize, ConflictingValuesFollowTheKeepFirstFlag) {
  struct {
    uint32_t keep_first, value;
    size_t reports;
  } cases[] = {{0, 7, 1}, {1, 5, 0}};
  for (const auto& c : cases) {
    // A new capture for each case keeps the report of the first run out of the count of the
    // second.
    capture_errors errors;
    // Both arcs on a leave state 0, so states 1 and 2 merge into output state 1, where 5 and 7
    // collide: flag 0 ends with 7 and one report, flag 1 keeps 5 silently.
    held in(build(GetParam(), nfa{}.add(0, 'a', 1).add(0, 'a', 2).value(1, 5).value(2, 7)));
    held out(det_simple_fsobject_buff(nullptr, in, c.keep_first));
    nfa r = read_back(out);
    ASSERT_EQ(r.states, 2u) << c.keep_first;
    EXPECT_EQ(r.values[1], c.value) << c.keep_first;
    ASSERT_EQ(errors.size(), c.reports);
    if (c.reports) {
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string(kConflict)));
    }
  }
}

TEST_P(Determinize, EpsilonFlagDecidesWhetherTheSymbolIsALetter) {
  capture_errors errors;
  nfa a = nfa{}.add(0, 'e', 1).add(1, 'x', 2).value(2, 4);
  a.eps = 'e';
  // With the flag at FSO_NO the symbol e is read like any letter, so the word is ex and the input
  // keeps both arcs.
  a.eps_flag = FSO_NO;
  held letter_in(build(GetParam(), a));
  held letter(det_simple_fsobject_buff(nullptr, letter_in, 0));
  EXPECT_EQ(language(read_back(letter), {'e', 'x'}, 3),
            (std::map<std::string, std::set<uint32_t>>{{"ex", {4}}}));
  EXPECT_EQ(read_back(letter_in).arcs.size(), 2u);

  // An unknown flag leaves the epsilon symbol in force: e is consumed silently and the accepted
  // word shrinks to x.
  a.eps_flag = FSO_UNKNOWN;
  held in(build(GetParam(), a));
  held out(det_simple_fsobject_buff(nullptr, in, 0));
  EXPECT_EQ(language(read_back(out), {'e', 'x'}, 3), (std::map<std::string, std::set<uint32_t>>{{"x", {4}}}));
  // The input lost its epsilon transitions in place.
  nfa after = read_back(in);
  for (const auto& t : after.arcs) EXPECT_NE(t.label, (uint32_t)'e');
  // Removal rewrites the input's property flags as well as its arcs, so values read before the
  // call no longer hold.
  EXPECT_EQ(in->props(in)->epsilon_trans, FSO_NO);
  EXPECT_EQ(in->props(in)->deterministic, FSO_NO);
  EXPECT_EQ(in->props(in)->subsequential[0], FSO_NO);
}

TEST_P(Determinize, DeterministicInputIsRenumberedBreadthFirst) {
  capture_errors errors;
  // State 4 is unreachable; the breadth-first order is 0, 3, 2, 1.
  held in(build(GetParam(), nfa{}.add(0, 'b', 2).add(0, 'a', 3).add(3, 'c', 1).add(2, 'a', 1).add(4, 'a', 1).value(1, 1)));
  in->props(in)->epsilon_trans = FSO_NO;
  held out(det_simple_fsobject_buff(nullptr, in, 0));
  nfa r = read_back(out);
  EXPECT_EQ(r.states, 4u);
  // Numbers follow label order, not insertion order: a leads to old state 3, now 1, and b to old
  // state 2, now 2. Old state 1 becomes 3 and takes its value along.
  EXPECT_EQ(sorted_arcs(r), (std::vector<nfa::arc>{{0, 'a', 1}, {0, 'b', 2}, {1, 'c', 3}, {2, 'a', 3}}));
  EXPECT_EQ(r.values, (std::map<uint32_t, uint32_t>{{3, 1}}));
}

TEST_P(Determinize, GivenOutputIsLeftAloneForAnInputWithoutStates) {
  capture_errors errors;
  held in(new_row_fso(GetParam()));
  // The output starts with one arc so that clearing it would show.
  held out(build(GetParam(), nfa{}.add(0, 'a', 1).value(1, 2)));
  EXPECT_EQ(det_simple_fsobject_buff(out, in, 0), out.f);
  EXPECT_EQ(read_back(out).arcs.size(), 1u);
  // With no output given, an empty input still yields an object, one with zero states.
  held fresh(det_simple_fsobject_buff(nullptr, in, 0));
  ASSERT_NE(fresh.f, nullptr);
  EXPECT_EQ(fresh->nb_states, 0u);
}

TEST_P(Determinize, EpsilonClosures) {
  capture_errors errors;
  // 0 reaches 1 (value 2) and then 2 (value 3) by epsilon paths: the first met wins.
  nfa first = nfa{}.add(0, 'e', 1).add(0, 'e', 2).value(1, 2).value(2, 3);
  // An epsilon cycle: 0 and 1 reach each other.
  nfa cycle = nfa{}.add(0, 'e', 1).add(1, 'e', 0).add(1, 'a', 2).add(0, 'b', 3).value(2, 1).value(3, 6);
  // A closure reached through a chain, and the transitions it brings.
  nfa chain = nfa{}.add(0, 'e', 1).add(1, 'e', 2).add(2, 'c', 3).add(1, 'c', 3).value(3, 8);
  struct {
    nfa a;
    std::map<std::string, std::set<uint32_t>> words;
  } cases[] = {{first, {{"", {2}}}}, {cycle, {{"a", {1}}, {"b", {6}}}}, {chain, {{"c", {8}}}}};
  for (auto& c : cases) {
    c.a.eps = 'e';
    held in(build(GetParam(), c.a));
    // Removal works in place and is checked alone before the same object is determinized, so a
    // failure points to its stage.
    remove_epsilon_fso(in, nullptr);
    nfa removed = read_back(in);
    EXPECT_EQ(language(removed, {'a', 'b', 'c'}, 3), c.words);
    // The copied transitions are not repeated.
    std::vector<nfa::arc> arcs = sorted_arcs(removed);
    // In the chain case state 0 can gain the c arc to 3 through both 1 and 2, and it must appear
    // once.
    EXPECT_EQ(std::adjacent_find(arcs.begin(), arcs.end()), arcs.end());
    held out(det_simple_fsobject_buff(nullptr, in, 0));
    EXPECT_EQ(language(read_back(out), {'a', 'b', 'c'}, 3), c.words);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, Determinize, testing::ValuesIn(rows_with_transducers()), row_name);

}  // namespace
