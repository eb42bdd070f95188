/*
 * Builds small automata in each format of the shared row list and runs the path stack over them.
 * The descents start from stacks too small for their paths, so growth is exercised along with the
 * walk. Other cases call growth directly, or set the count and owner by hand to follow a release.
 */
#include "automata/fsobject/path_stack.h"

#include <gtest/gtest.h>

#include "automata/fsobject/fso_chain_test_util.h"
#include "test_support.h"

using namespace chain_test;

namespace {

class PathStack : public testing::TestWithParam<format_row> {};

// Copies length + 1 states, since the start is stored ahead of the first step's arrival.
std::vector<uint32_t> path_states(const path_stack* s) {
  return std::vector<uint32_t>(s->states, s->states + s->length + 1);
}

TEST_P(PathStack, DescentFollowsFirstTransitions) {
  capture_errors errors;
  // An empty path means that only the result is compared, as in the cyclic cases, where the stack
  // holds whatever was walked before the repeat was noticed.
  struct {
    const char* name;
    nfa a;
    uint32_t result;
    std::vector<uint32_t> path;
  } cases[] = {
      // The start's own type is not tested.
      {"final start", nfa{}.add(0, 'a', 1).add(1, 'b', 2).value(0, 5).value(1, 7), 7, {0, 1}},
      {"dead end", nfa{}.add(0, 'a', 1).add(1, 'b', 2).value(3, 1), 100000000, {0, 1, 2}},
      // a* b: 0 -a-> 0 comes first and would never end.
      {"loop", nfa{}.add(0, 'a', 0).add(0, 'b', 1).value(1, 1), 100000000, {}},
      {"longer cycle", nfa{}.add(0, 'a', 1).add(1, 'a', 2).add(2, 'a', 3).add(3, 'a', 1).add(3, 'b', 4).value(4, 1),
       100000000, {}},
      // A final start met again is reached like any other state.
      {"back to a final start", nfa{}.add(0, 'a', 1).add(1, 'a', 0).value(0, 3), 3, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    held f(build(GetParam(), c.a));
    // Room for one step makes the descent grow the stack on its first transition, which asks for
    // two.
    path_stack* s = new_path_stack_fso(1, f);
    EXPECT_EQ(descend_path_stack_fso(s, f, 0), c.result) << c.name;
    if (!c.path.empty()) {
      EXPECT_EQ(path_states(s), c.path) << c.name;
    }
    release_path_stack_fso(s, 0);
  }
}

TEST_P(PathStack, GrowsForLongPathsAndPrintsThem) {
  capture_errors errors;
  nfa a;
  a.eps = '#';
  // Each third label, from step 0 on, is the epsilon symbol and must vanish from the print, so the
  // text begins "bcefh".
  for (uint32_t i = 0; i < 200; i++) a.add(i, i % 3 == 0 ? '#' : 'a' + i % 26, i + 1);
  a.value(200, 1);
  held f(build(GetParam(), a));
  // From 2 steps the capacity goes to 33, 64, 95 and so on up to 219, so the path has to survive
  // repeated reallocation.
  path_stack* s = new_path_stack_fso(2, f);
  ASSERT_EQ(descend_path_stack_fso(s, f, 0), 1u);
  EXPECT_EQ(s->length, 200u);
  EXPECT_GE(s->capacity, 200u);
  EXPECT_EQ(s->states[200], 200u);
  std::string expected;
  for (uint32_t i = 0; i < 200; i++)
    if (i % 3) expected += (char)('a' + i % 26);
  d_string_holder out, scratch;
  // One band of letters uses neither sep nor end, so the space given here must not show up in the
  // text.
  sprint_path_stack_fso(out.s, scratch.s, s, f, "", " ");
  EXPECT_EQ(out.text(), expected);
  release_path_stack_fso(s, 0);
}

TEST_P(PathStack, GrowKeepsContentAndZeroesTheRest) {
  capture_errors errors;
  held f(build(GetParam(), nfa{}.add(0, 'a', 1).value(1, 1)));
  path_stack* s = new_path_stack_fso(3, f);
  s->states[3] = 9;
  // A request below the capacity succeeds and changes nothing.
  EXPECT_EQ(grow_path_stack_fso(s, 2), 1u);
  EXPECT_EQ(s->capacity, 3u);
  // 10 steps asked plus 30 spare give a capacity of 40, so states[40] is the last entry.
  EXPECT_EQ(grow_path_stack_fso(s, 10), 1u);
  EXPECT_EQ(s->capacity, 40u);
  EXPECT_EQ(s->states[3], 9u);
  EXPECT_EQ(s->states[40], 0u);
  release_path_stack_fso(s, 0);
}

TEST_P(PathStack, ReleaseFollowsTheOwnerRule) {
  capture_errors errors;
  held f(build(GetParam(), nfa{}.add(0, 'a', 1)));
  path_stack* s = new_path_stack_fso(1, f);
  // Creation leaves the count at 0, so a shared stack is imitated by setting it.
  s->refcount = 2;
  s->owner = 7;
  release_path_stack_fso(s, 3);
  EXPECT_EQ(s->refcount, 2u);
  release_path_stack_fso(s, 7);
  EXPECT_EQ(s->refcount, 1u);
  release_path_stack_fso(s, 3);  // the last reference goes whatever the key
}

INSTANTIATE_TEST_SUITE_P(Formats, PathStack, testing::ValuesIn(format_rows()), row_name);

}  // namespace
