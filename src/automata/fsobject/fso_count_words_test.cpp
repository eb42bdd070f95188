/*
 * Tests the per-state word counts in two ways. Random automata are compared with a plain recursive
 * path count written here, and a small fixed automaton pins down cycles, parallel transitions and
 * the empty object. Both also check the return value, which is 1 only when no state reaches a
 * cycle.
 */
#include "automata/fsobject/fso_count_words.h"

#include <gtest/gtest.h>

#include "automata/fsobject/fso_chain_test_util.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "test_support.h"

using namespace chain_test;

namespace {

struct counts_holder {
  int_array* a = new_int_array(1);
  ~counts_holder() { free_array(a); }
  uint32_t operator[](uint32_t i) const { return (uint32_t)get_int_array(a, i); }
};

// Paths from s to terminal states, or -1 when s reaches a cycle.
int64_t brute_count(const nfa& a, uint32_t s, std::vector<int>& mark, std::vector<int64_t>& memo) {
  if (mark[s] == 2) return memo[s];
  // Mark 1 means s is still on the current path, so meeting it again closes a cycle. The -1 then
  // spreads to every state on the way back.
  if (mark[s] == 1) return -1;
  mark[s] = 1;
  int64_t sum = a.values.count(s) ? 1 : 0;
  bool open = false;
  for (const auto& t : a.arcs) {
    if (t.from != s) continue;
    int64_t c = brute_count(a, t.to, mark, memo);
    if (c < 0) open = true;
    else sum += c;
  }
  mark[s] = 2;
  memo[s] = open ? -1 : sum;
  return memo[s];
}

TEST(CountWords, RandomAutomataMatchPathCounts) {
  capture_errors errors;
  // The fixed seed makes each run produce the same automata, so a reported round can be repeated.
  std::mt19937 rng(28);
  for (int round = 0; round < 400; round++) {
    nfa a;
    a.states = 1 + rng() % 10;
    bool acyclic_only = round % 2 == 0;
    uint32_t arcs = rng() % (3 * a.states + 1);
    for (uint32_t i = 0; i < arcs; i++) {
      uint32_t from = rng() % a.states, to = rng() % a.states;
      // Even rounds keep only arcs to a higher state number, which rules out cycles. Odd rounds
      // also admit self-loops and backward arcs.
      if (acyclic_only && from >= to) continue;
      a.add(from, 'a' + rng() % 3, to);
    }
    for (uint32_t s = 0; s < a.states; s++)
      if (rng() % 3 == 0) a.value(s, 1 + rng() % 4);
    held f(build(format_rows()[0], a));
    counts_holder c;
    uint32_t r = count_words_per_state_fso(c.a, f);
    std::vector<int> mark(a.states);
    std::vector<int64_t> memo(a.states);
    bool complete = true;
    for (uint32_t s = 0; s < a.states; s++) {
      int64_t want = brute_count(a, s, mark, memo);
      complete = complete && want >= 0;
      // An uncounted state must hold 0, which alone looks like a state with no words; the return
      // value tells them apart.
      EXPECT_EQ(c[s], want < 0 ? 0u : (uint32_t)want) << "round " << round << " state " << s;
    }
    EXPECT_EQ(r, complete ? 1u : 0u) << "round " << round;
    if (acyclic_only) {
      EXPECT_EQ(r, 1u);
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST(CountWords, CycleAndParallelTransitions) {
  capture_errors errors;
  // Two transitions 0 -> 1 count twice; 2 loops on itself, and 3 reaches it.
  held f(build(format_rows()[0], nfa{}.add(0, 'a', 1).add(0, 'b', 1).add(3, 'c', 2).add(2, 'd', 2).value(1, 1).value(2, 1)));
  counts_holder c;
  // State 2 is terminal but loops, so it gets 0, and so does state 3 through it. State 0 still
  // gets 1 + 1 = 2 from its two arcs to state 1.
  EXPECT_EQ(count_words_fso(c.a, f), 0u);
  EXPECT_EQ(c[0], 2u);
  EXPECT_EQ(c[1], 1u);
  EXPECT_EQ(c[2], 0u);
  EXPECT_EQ(c[3], 0u);
  // No states: nothing to count, and complete.
  held empty(new_row_fso(format_rows()[0]));
  EXPECT_EQ(count_words_fso(c.a, empty), 1u);
}

}  // namespace
