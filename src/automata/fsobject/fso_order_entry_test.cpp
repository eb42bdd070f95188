// Reversed and topologically copied automata saved and loaded through the
// entry table, walked as a host walks them.
#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/fsobject/fso_order.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_reverse.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace chain_test;

namespace {

// The object's states, types and transitions read through the entry slots.
struct walked {
  // Kept in the order the iteration gives them, so two walks are equal only if each state also
  // lists its transitions in the same order.
  std::vector<nfa::arc> arcs;
  // States of type 0 have no entry here.
  std::map<uint32_t, uint32_t> types;
  bool operator==(const walked& o) const { return arcs == o.arcs && types == o.types; }
};

// Reads states through functions fetched from the entry table by slot number, while the iterator
// is obtained from the object's own method and returned the same way.
walked walk_through_slots(fsobject* f) {
  auto first = slot_fn<fso_iter* (*)(fsobject*, fso_iter*, uint32_t)>(1661);
  auto next = slot_fn<fso_iter* (*)(fsobject*, fso_iter*)>(1658);
  auto labels = slot_fn<uint32_t (*)(fsobject*, uint32_t*, fso_iter*)>(1650);
  auto arrival = slot_fn<uint32_t (*)(fsobject*, fso_iter*)>(1659);
  auto type = slot_fn<uint32_t (*)(fsobject*, uint32_t)>(1656);
  walked w;
  fso_iter* it = f->getTransX(f);
  for (uint32_t s = 0; s < f->nb_states; s++) {
    if (uint32_t t = type(f, s)) w.types[s] = t;
    for (fso_iter* t = first(f, it, s); t; t = next(f, t)) {
      // There is room for one label only, so the object walked must have a single band.
      uint32_t label;
      labels(f, &label, t);
      w.arcs.push_back({s, label, arrival(f, t)});
    }
  }
  f->freeTransX(f, it);
  return w;
}

TEST(OrderEntry, ReversedAndTopologicalCopiesSurviveSaveAndLoad) {
  capture_errors errors;
  scratch_dir dir;
  auto save = slot_fn<void (*)(const char*, fsobject*)>(1641);
  auto load = slot_fn<fsobject* (*)(const char*)>(1640);
  auto release = slot_fn<void (*)(fsobject*)>(1647);
  // Two branches meet in state 1, which has a value and also leads on to 4. The transition from 3
  // to 1 points downward, so the topological copy has to renumber.
  held a(build(format_rows()[0],
               nfa{}.add(0, 'a', 3).add(3, 'b', 1).add(0, 'c', 2).add(2, 'd', 1).add(1, 'e', 4).value(1, 2).value(4, 1)));
  uint8_t acyclic = 0;
  held ordered(topological_copy_fso(nullptr, a, &acyclic));
  held reversed(reverse_fso(a));
  EXPECT_EQ(acyclic, 1);
  for (fsobject* f : {ordered.f, reversed.f}) {
    // Both rounds use the same path, so the second load must see the second object and not the
    // first.
    std::string path = dir.path + "/automaton.fso";
    save(path.c_str(), f);
    fsobject* back = load(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(walk_through_slots(back), walk_through_slots(f));
    // Two empty walks would compare equal, so this makes sure the comparison above had transitions
    // to look at.
    EXPECT_FALSE(walk_through_slots(back).arcs.empty());
    // The loaded object has no holder, so it is released by hand through the entry table.
    release(back);
  }
  // The copy numbers states upward; the reversal starts at the old terminal leaf 4.
  for (const auto& t : walk_through_slots(ordered).arcs) EXPECT_LT(t.from, t.to);
  EXPECT_EQ(walk_through_slots(reversed).types, (std::map<uint32_t, uint32_t>{{4, 5}}));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
