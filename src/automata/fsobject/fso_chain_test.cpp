// The chain every compiler runs, prune, determinize, minimize, on random
// automata, checked by enumeration and by the OpenFst command line tools.
#include <gtest/gtest.h>

#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "test_support.h"

using namespace chain_test;

namespace {

class Chain : public testing::TestWithParam<format_row> {};

TEST_P(Chain, RandomAutomataGiveTheMinimalEquivalent) {
  const std::vector<uint32_t> letters = {'a', 'b', 'c', 'd'};
  std::mt19937 rng(26);
  std::vector<fst_case> inputs, ours;
  uint32_t checked = 0, our_states = 0;
  while (checked < 500) {
    nfa a = random_nfa(rng, false);
    if (!values_unambiguous(a, letters)) continue;
    checked++;
    capture_errors errors;
    held in(build(GetParam(), a));
    held pruned(prune_fso(in, 0));
    held dfa(det_simple_fsobject_buff(nullptr, pruned, 0));
    held minimal(gmnm_fso(dfa));
    ASSERT_NE(minimal.f, nullptr);
    EXPECT_TRUE(errors.empty()) << errors[0].second;
    nfa r = read_back(minimal);
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (const auto& t : r.arcs) ASSERT_TRUE(seen.insert({t.from, t.label}).second) << checked;
    ASSERT_EQ(language(r, letters, 7), language(a, letters, 7)) << checked;
    // Minimizing the result again changes nothing.
    held again(gmnm_fso(minimal));
    EXPECT_EQ(again->nb_states, minimal->nb_states);
    if (!accepts_something(a, letters)) {
      // At most a start state that only cycles remains.
      EXPECT_LE(r.states, 1u) << checked;
      continue;
    }
    our_states += r.states;
    inputs.push_back({a, letters});
    ours.push_back({r, letters});
  }
  if (!have_fst_tools()) GTEST_SKIP() << "OpenFst tools not installed";
  fst_verdict v = fst_compare(inputs, ours);
  EXPECT_EQ(v.states, (int)(our_states + 2));
  EXPECT_TRUE(v.equivalent);
}

INSTANTIATE_TEST_SUITE_P(Formats, Chain, testing::ValuesIn(rows_with_transducers()), row_name);

}  // namespace
