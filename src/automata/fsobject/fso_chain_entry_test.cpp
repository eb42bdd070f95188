// Minimization and pruning reached through the entry table, as a host calls them.
#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/fsobject/fso_registry.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace chain_test;

namespace {

// The trie holds "ab" and "cb", both with value 1. States 1 and 3 have the same continuation, as
// do 2 and 4, so the minimal automaton has three states.
TEST(ChainEntry, MinimizeAndPruneALoadedTrie) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.path + "/trie.fso";
  {
    // The inner scope releases the built trie after saving, leaving the test to work on the loaded
    // object alone.
    held trie(build(format_rows()[0], nfa{}.add(0, 'a', 1).add(1, 'b', 2).add(0, 'c', 3).add(3, 'b', 4).value(2, 1).value(4, 1)));
    save_fso(path.c_str(), trie);
  }
  auto load = slot_fn<fsobject* (*)(const char*)>(1640);
  auto minimize = slot_fn<void (*)(fsobject*, int32_t, void*, void*, void*)>(1663);
  auto prune = slot_fn<fsobject* (*)(fsobject*, uint32_t)>(1655);
  auto first = slot_fn<fso_iter* (*)(fsobject*, fso_iter*, uint32_t)>(1661);
  auto next = slot_fn<fso_iter* (*)(fsobject*, fso_iter*)>(1658);
  auto labels = slot_fn<uint32_t (*)(fsobject*, uint32_t*, fso_iter*)>(1650);
  auto arrival = slot_fn<uint32_t (*)(fsobject*, fso_iter*)>(1659);
  auto type = slot_fn<uint32_t (*)(fsobject*, uint32_t)>(1656);
  auto release = slot_fn<void (*)(fsobject*)>(1647);

  fsobject* loaded = load(path.c_str());
  ASSERT_NE(loaded, nullptr);
  minimize(loaded, 1, nullptr, nullptr, nullptr);
  // Minimizing in place keeps the state count at 5; the count drops to 3 only after pruning.
  EXPECT_EQ(loaded->nb_states, 5u);
  fsobject* pruned = prune(loaded, 0);
  ASSERT_NE(pruned, nullptr);
  std::vector<nfa::arc> arcs;
  fso_iter* it = pruned->getTransX(pruned);
  for (uint32_t s = 0; s < pruned->nb_states; s++) {
    for (fso_iter* t = first(pruned, it, s); t; t = next(pruned, t)) {
      // One variable is enough for the labels because the format has a single band.
      uint32_t label;
      labels(pruned, &label, t);
      arcs.push_back({s, label, arrival(pruned, t)});
    }
  }
  pruned->freeTransX(pruned, it);
  // Order matters in this comparison: arcs are gathered state by state. The 'c' arc now leads to
  // state 1, sharing the 'b' arc to state 2.
  EXPECT_EQ(arcs, (std::vector<nfa::arc>{{0, 'a', 1}, {0, 'c', 1}, {1, 'b', 2}}));
  EXPECT_EQ(type(pruned, 2), 1u);
  EXPECT_EQ(type(pruned, 1), 0u);
  EXPECT_EQ(pruned->nb_states, 3u);
  release(pruned);
  release(loaded);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
