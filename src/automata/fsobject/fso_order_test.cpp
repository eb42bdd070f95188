/*
 * Checks topological orders, the acyclicity test and the topological copy on random small graphs
 * against plain recomputations made on the test's own automaton type. Cycles and reachable states
 * are found here by simple searches that share no code with the walk under test. Fixed seeds make
 * each run see the same graphs. The last test drives the depth-first walk step by step on one
 * fixed graph and compares every number it hands out.
 */
#include "automata/fsobject/fso_order.h"

#include <gtest/gtest.h>

#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/fsobject/fso_dfs.h"
#include "automata/fsobject/path_stack.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "test_support.h"

using namespace chain_test;

namespace {

// Owns one array and reads its entries unsigned, so that unset ones compare equal to 100000000u.
struct array_holder {
  int_array* a = new_int_array(1);
  ~array_holder() { free_array(a); }
  uint32_t operator[](uint32_t i) const { return (uint32_t)get_int_array(a, i); }
};

// True when a cycle is reachable from state 0.
bool brute_cyclic(const nfa& a) {
  // 0 means not met, 1 on the current path, 2 finished. Only meeting a 1 closes a cycle; a 2 is
  // merely a second way into a state already explored.
  std::vector<int> mark(a.states);
  auto visit = [&](auto& self, uint32_t s) -> bool {
    if (mark[s] == 1) return true;
    if (mark[s] == 2) return false;
    mark[s] = 1;
    for (const auto& t : a.arcs)
      if (t.from == s && self(self, t.to)) return true;
    mark[s] = 2;
    return false;
  };
  // An automaton without states has no state 0 to start from and counts as acyclic.
  return a.states && visit(visit, 0);
}

// A state enters work only when its insertion into seen is new, so it is expanded once and the
// search ends on cyclic graphs too.
std::set<uint32_t> reachable(const nfa& a) {
  std::set<uint32_t> seen;
  std::vector<uint32_t> work;
  if (a.states) work.push_back(0), seen.insert(0);
  while (!work.empty()) {
    uint32_t s = work.back();
    work.pop_back();
    for (const auto& t : a.arcs)
      if (t.from == s && seen.insert(t.to).second) work.push_back(t.to);
  }
  return seen;
}

nfa random_graph(std::mt19937& rng) {
  nfa a;
  a.states = 1 + rng() % 9;
  uint32_t arcs = rng() % (2 * a.states + 1);
  bool forward = rng() % 2;  // half the graphs only point upward, so acyclic ones are common
  for (uint32_t i = 0; i < arcs; i++) {
    uint32_t from = rng() % a.states, to = rng() % a.states;
    // Dropping from >= to removes self-loops as well, so the graphs of this half have no cycle at
    // all.
    if (forward && from >= to) continue;
    a.add(from, 'a' + rng() % 3, to);
  }
  for (uint32_t s = 0; s < a.states; s++)
    if (rng() % 3 == 0) a.value(s, 1 + rng() % 3);
  return a;
}

TEST(Order, AcyclicityMatchesBruteForce) {
  capture_errors errors;
  // The closing transition 1 -c-> 0 is met while 1's scan is resumed.
  held fixture(build(format_rows()[0], nfa{}.add(0, 'a', 1).add(1, 'b', 2).add(1, 'c', 0)));
  EXPECT_EQ(is_acyclic_fso(fixture), 0u);
  held loop(build(format_rows()[0], nfa{}.add(0, 'a', 1).add(1, 'b', 1)));
  EXPECT_EQ(is_acyclic_fso(loop), 0u);
  held none(new_row_fso(format_rows()[0]));
  EXPECT_EQ(is_acyclic_fso(none), 1u);
  std::mt19937 rng(1000);
  int cyclic = 0;
  for (int round = 0; round < 1000; round++) {
    nfa a = random_graph(rng);
    held f(build(format_rows()[0], a));
    bool want = brute_cyclic(a);
    cyclic += want;
    ASSERT_EQ(is_acyclic_fso(f), want ? 0u : 1u) << "round " << round;
  }
  // Both outcomes must be common among the 1000 graphs; otherwise a test that gave one fixed
  // answer could nearly pass.
  EXPECT_GT(cyclic, 100);
  EXPECT_LT(cyclic, 900);
  EXPECT_TRUE(errors.empty());
}

TEST(Order, PositionsFollowFinishingOrder) {
  capture_errors errors;
  std::mt19937 rng(7);
  for (int round = 0; round < 300; round++) {
    nfa a = random_graph(rng);
    held f(build(format_rows()[0], a));
    for (uint32_t all = 0; all < 2; all++) {
      array_holder position, order;
      // Graphs have at most 9 states, so 99 can never be a right count and shows up if it is not
      // overwritten.
      uint32_t count = 99;
      uint32_t acyclic = topological_order_fso(position.a, order.a, f, &count, all);
      std::set<uint32_t> reached = reachable(a);
      // Starting from every state can also meet cycles that state 0 does not reach, so the flag is
      // compared with the search from 0 only when all is 0.
      if (all) {
        EXPECT_EQ(count, a.states);
      } else {
        EXPECT_EQ(count, reached.size());
        EXPECT_EQ(acyclic, brute_cyclic(a) ? 0u : 1u);
      }
      // With 7 states and 4 reached, base is 3: positions 3 to 6 are in use and order[0] to
      // order[2] stay 100000000.
      uint32_t base = a.states - count;
      for (uint32_t s = 0; s < a.states; s++) {
        if (!all && !reached.count(s)) {
          EXPECT_EQ(position[s], 100000000u) << round;
          continue;
        }
        ASSERT_GE(position[s], base);
        ASSERT_LT(position[s], a.states);
        // The two arrays must be inverse to each other over the reached states.
        EXPECT_EQ(order[position[s]], s);
      }
      // With all set, later start states finish after 0 and take lower positions, so 0 need not be
      // at base.
      if (!all) {
        EXPECT_EQ(position[0], base);  // from state 0 alone, 0 finishes last
      }
      for (uint32_t p = 0; p < base; p++) EXPECT_EQ(order[p], 100000000u);
      // Sources that were not reached have no position to compare. The arrival of a reached source
      // is always reached, so only the source is tested.
      for (const auto& t : a.arcs)
        if (acyclic && position[t.from] != 100000000u) {
          EXPECT_LT(position[t.from], position[t.to]) << round;
        }
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST(Order, TopologicalCopyKeepsTheLanguage) {
  capture_errors errors;
  std::mt19937 rng(99);
  const std::vector<uint32_t> letters = {'a', 'b', 'c'};
  for (int round = 0; round < 300; round++) {
    nfa a = random_graph(rng);
    held f(build(format_rows()[0], a));
    // 7 is neither 0 nor 1, so a flag that was never written fails the comparison below.
    uint8_t acyclic = 7;
    held copy(topological_copy_fso(nullptr, f, &acyclic));
    ASSERT_TRUE(copy.f);
    nfa r = read_back(copy);
    EXPECT_EQ(r.states, reachable(a).size());
    EXPECT_EQ(acyclic, brute_cyclic(a) ? 0 : 1);
    EXPECT_EQ(copy->props(copy)->acyclic, acyclic ? FSO_YES : FSO_NO);
    EXPECT_EQ(r.values.count(0), a.values.count(0));  // state 0 stays 0
    // Only an acyclic source promises upward transitions; in a cyclic one at least one transition
    // must lead back.
    for (const auto& t : r.arcs)
      if (acyclic) {
        EXPECT_LT(t.from, t.to);
      }
    EXPECT_EQ(language(r, letters, 6), language(a, letters, 6)) << round;
  }
  // Into a given object, which loses what it held.
  held dst(build(format_rows()[0], nfa{}.add(0, 'z', 1).add(1, 'z', 2)));
  held src(build(format_rows()[0], nfa{}.add(0, 'a', 2).add(2, 'b', 1).value(1, 3)));
  uint8_t acyclic = 0;
  EXPECT_EQ(topological_copy_fso(dst, src, &acyclic), dst.f);
  // State 2 is visited between 0 and 1, so old 2 becomes 1 and old 1 becomes 2, taking its value 3
  // along. The z transitions are gone.
  EXPECT_EQ(read_back(dst).arcs, (std::vector<nfa::arc>{{0, 'a', 1}, {1, 'b', 2}}));
  EXPECT_EQ(read_back(dst).values, (std::map<uint32_t, uint32_t>{{2, 3}}));
  EXPECT_EQ(acyclic, 1);
  EXPECT_TRUE(errors.empty());
}

// The walk by hand: discovery and finish numbers nest, callbacks see them,
// and each call stops at a finished leaf.
TEST(Order, WalkStepsNestTheirNumbers) {
  capture_errors errors;
  nfa a = nfa{}.add(0, 'a', 1).add(0, 'b', 2).add(1, 'c', 3).add(2, 'd', 3).add(2, 'e', 2);
  held f(build(format_rows()[0], a));
  path_stack* stack = new_path_stack_fso(1, f);
  std::vector<uint8_t> colours(4);
  std::vector<uint32_t> pre(4), post(4);
  uint32_t clock = 0, acyclic = 1, count = 0;
  std::vector<std::pair<char, uint32_t>> events;
  // State and number are packed as state * 100 + number, so discovering state 3 with number 3 is
  // recorded as 303. This stays unambiguous because the clock ends at 8.
  auto on_discover = [](uint32_t s, uint32_t n, void* u) {
    ((std::vector<std::pair<char, uint32_t>>*)u)->push_back({'d', s * 100 + n});
  };
  auto on_finish = [](uint32_t s, uint32_t n, void* u) {
    ((std::vector<std::pair<char, uint32_t>>*)u)->push_back({'f', s * 100 + n});
  };
  ASSERT_EQ(begin_dfs_path_fso(stack, f, 0, colours.data(), pre.data(), post.data(), &clock, &acyclic, on_discover,
                               on_finish, &events, &count),
            1u);
  EXPECT_EQ(stack->length, 2u);  // 0 -> 1 -> 3, 3 finished
  EXPECT_EQ(count, 1u);
  // The second step finishes 1, returns to 0 and goes down to 2. From there one transition leads
  // to the finished 3 and the other to 2 itself, so 2 is the next leaf.
  std::vector<uint32_t> leaves = {stack->states[stack->length]};
  while (next_dfs_path_fso(stack, f, colours.data(), pre.data(), post.data(), &clock, &acyclic, on_discover,
                           on_finish, &events, &count) == 1)
    leaves.push_back(stack->states[stack->length]);
  EXPECT_EQ(leaves, (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(stack->length, 0u);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(acyclic, 0u);  // the self-loop on 2
  // Discoveries and finishes share one clock: 0, 1 and 3 are discovered at 1, 2 and 3, then 3 and
  // 1 finish at 4 and 5, 2 takes 6 and 7, and 0 finishes at 8.
  EXPECT_EQ(pre, (std::vector<uint32_t>{1, 2, 6, 3}));
  EXPECT_EQ(post, (std::vector<uint32_t>{8, 5, 7, 4}));
  EXPECT_EQ(events.size(), 8u);
  EXPECT_EQ(events.front(), std::make_pair('d', 1u));
  EXPECT_EQ(events.back(), std::make_pair('f', 8u));
  // Resuming a finished walk, or starting at a state without transitions.
  EXPECT_EQ(dfs_next_fso(stack, f, 0, colours.data(), nullptr, nullptr, &clock, &acyclic, nullptr, nullptr, nullptr,
                         &count),
            100000000u);
  std::vector<uint8_t> fresh(4);
  EXPECT_EQ(dfs_descend_fso(stack, f, 3, fresh.data(), nullptr, nullptr, &clock, &acyclic, nullptr, nullptr, nullptr,
                            &count),
            100000000u);
  // A start state without transitions gives no path, yet it is still marked finished, which is
  // colour 2.
  EXPECT_EQ(fresh[3], 2);
  // State 9 does not exist in this object of four states, and the colours have just four entries.
  EXPECT_EQ(dfs_descend_fso(stack, f, 9, fresh.data(), nullptr, nullptr, &clock, &acyclic, nullptr, nullptr, nullptr,
                            &count),
            100000000u);
  release_path_stack_fso(stack, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
