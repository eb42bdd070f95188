#include "automata/fsobject/fso_prune.h"

#include <gtest/gtest.h>

#include "counting_hooks.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_chain_test_util.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "test_support.h"

using namespace chain_test;

namespace {

class Prune : public testing::TestWithParam<format_row> {};

TEST_P(Prune, UsefulStatesAreKeptInTheirOrder) {
  capture_errors errors;
  struct {
    const char* name;
    nfa a;
    std::vector<nfa::arc> arcs;  // after mode 0
    std::map<uint32_t, uint32_t> values;
  } cases[] = {
      // 2 is a dead end, 4 is unreachable.
      {"dead and unreachable", nfa{}.add(0, 'a', 1).add(0, 'b', 2).add(1, 'c', 3).add(4, 'a', 3).value(3, 1),
       {{0, 'a', 1}, {1, 'c', 2}}, {{2, 1}}},
      // 2 reaches the final 1 only through a lower number; its first transition
      // leads to 3, which cycles without a final state.
      {"through a lower number", nfa{}.add(0, 'a', 2).add(2, 'a', 3).add(3, 'a', 3).add(2, 'b', 1).value(1, 1),
       {{0, 'a', 2}, {2, 'b', 1}}, {{1, 1}}},
      // No path from 0 to a final state, no cycle, numbered out of order.
      {"no path", nfa{}.add(0, 'a', 2).add(2, 'b', 1), {}, {}},
      // 0 on a cycle without final states: 0 alone.
      {"cycle", nfa{}.add(0, 'a', 1).add(1, 'a', 0).add(0, 'b', 2), {}, {}},
  };
  for (const auto& c : cases) {
    held in(build(GetParam(), c.a));
    held out(prune_fso(in, 0));
    nfa r = read_back(out);
    EXPECT_EQ(r.arcs, c.arcs) << c.name;
    EXPECT_EQ(r.values, c.values) << c.name;
    EXPECT_EQ(out->props(out)->trimmed, FSO_YES) << c.name;
    EXPECT_EQ(read_back(in).arcs.size(), c.a.arcs.size()) << c.name;  // the input stays
  }
  held none(build(GetParam(), nfa{}.add(0, 'a', 2).add(2, 'b', 1)));
  EXPECT_EQ(held(prune_fso(none, 0))->nb_states, 0u);
  held cycle(build(GetParam(), nfa{}.add(0, 'a', 1).add(1, 'a', 0)));
  EXPECT_EQ(held(prune_fso(cycle, 0))->nb_states, 1u);
}

TEST_P(Prune, TrashSurvivesUnreachedAndRenamed) {
  capture_errors errors;
  nfa a = nfa{}.add(0, 'a', 1).add(2, 'a', 2).value(1, 1);
  a.states = 4;
  a.trash = 3;
  held in(build(GetParam(), a));
  held out(prune_fso(in, 0));
  EXPECT_EQ(out->nb_states, 3u);
  EXPECT_EQ(out->props(out)->trash_state, 2u);
  // A trash state makes the states that reach it stay.
  nfa b = nfa{}.add(0, 'a', 1).add(0, 'b', 2).add(2, 'c', 3).value(1, 1);
  b.trash = 3;
  held in2(build(GetParam(), b));
  held out2(prune_fso(in2, 0));
  EXPECT_EQ(read_back(out2).arcs, (std::vector<nfa::arc>{{0, 'a', 1}, {0, 'b', 2}, {2, 'c', 3}}));
  EXPECT_EQ(out2->props(out2)->trash_state, 3u);
}

TEST_P(Prune, InPlaceCutsTheWaysIn) {
  capture_errors errors;
  held in(build(GetParam(), nfa{}.add(0, 'a', 1).add(0, 'b', 2).add(2, 'c', 2).add(1, 'd', 3).value(1, 1)));
  EXPECT_EQ(prune_fso(in, 1), in.f);
  nfa r = read_back(in);
  EXPECT_EQ(r.states, 4u);
  // 2 keeps its own loop; only the way into it and into 3 is cut.
  EXPECT_EQ(r.arcs, (std::vector<nfa::arc>{{0, 'a', 1}, {2, 'c', 2}}));
  EXPECT_EQ(in->nb_transitions, 2u);
  EXPECT_EQ(in->props(in)->trimmed, FSO_YES);

  held dead(build(GetParam(), nfa{}.add(0, 'a', 1)));
  prune_fso(dead, 1);
  EXPECT_EQ(dead->nb_states, 0u);
}

TEST_P(Prune, MarksBecomeNewNumbers) {
  capture_errors errors;
  held in(build(GetParam(), nfa{}.add(0, 'a', 2).add(0, 'b', 1).add(2, 'a', 3).value(3, 1)));
  int_array* marks = new_int_array(1);
  EXPECT_EQ(prune_fso_buff(nullptr, in, marks, 2), 1u);
  EXPECT_EQ(std::vector<int32_t>(marks->items, marks->items + 4), (std::vector<int32_t>{0, 100000000, 1, 2}));
  EXPECT_EQ(read_back(in).arcs.size(), 3u);
  held cycle(build(GetParam(), nfa{}.add(0, 'a', 0)));
  EXPECT_EQ(prune_fso_buff(nullptr, cycle, marks, 2), 0u);
  EXPECT_EQ(marks->items[0], 0);
  free_array(marks);
}

TEST_P(Prune, EmptyInputGivesAnEmptyObject) {
  capture_errors errors;
  held in(new_row_fso(GetParam()));
  held out(prune_fso(in, 0));
  ASSERT_NE(out.f, nullptr);
  EXPECT_NE(out.f, in.f);
  EXPECT_EQ(out->nb_states, 0u);
  EXPECT_EQ(out->fso_type_code, in->fso_type_code);
}

// One work record serves objects of every size in turn, larger and smaller
// than the last: each gives the marks and the cut of a prune with fresh work,
// and once the record has met the largest, marking takes no memory.
TEST_P(Prune, KeptWorkAnswersAsFreshWork) {
  capture_errors errors;
  nfa wide;  // a long chain with a dead branch and a useless cycle on every other state
  for (uint32_t s = 0; s < 40; s++) {
    wide.add(s, 'a', s + 1);
    if (s % 2) wide.add(s, 'b', 100 + s).add(100 + s, 'c', 100 + s);
  }
  wide.value(40, 1);
  std::vector<nfa> objects = {
      nfa{}.add(0, 'a', 1).add(0, 'b', 2).add(1, 'c', 3).add(4, 'a', 3).value(3, 1),
      wide,
      nfa{}.add(0, 'a', 2).add(2, 'a', 3).add(3, 'a', 3).add(2, 'b', 1).value(1, 1),
      nfa{}.add(0, 'a', 1),  // state 0 dead
      wide,
      nfa{}.add(0, 'a', 1).add(1, 'a', 0).add(0, 'b', 2),
  };
  auto marks_of = [](int_array* m, uint32_t n) { return std::vector<int32_t>(m->items, m->items + n); };
  fso_prune_work work{};
  int_array* kept_marks = new_int_array(1);
  int_array* fresh_marks = new_int_array(1);
  for (uint32_t mode : {1u, 2u}) {
    for (const nfa& a : objects) {
      held kept(build(GetParam(), a)), fresh(build(GetParam(), a));
      uint32_t n = kept->nb_states;
      EXPECT_EQ(prune_fso_buff_work(nullptr, kept, kept_marks, mode, &work),
                prune_fso_buff(nullptr, fresh, fresh_marks, mode));
      EXPECT_EQ(marks_of(kept_marks, n), marks_of(fresh_marks, n)) << "mode " << mode << ", " << n << " states";
      EXPECT_EQ(read_back(kept).arcs, read_back(fresh).arcs) << "mode " << mode << ", " << n << " states";
      EXPECT_EQ(kept->nb_states, fresh->nb_states);
    }
  }
  std::vector<fsobject*> built;
  for (const nfa& a : objects) built.push_back(build(GetParam(), a));
  {
    counting_hooks_scope counting;
    for (fsobject* f : built) prune_fso_buff_work(nullptr, f, kept_marks, 2, &work);
    EXPECT_EQ(counting_hooks::allocs, 0u);
  }
  for (fsobject* f : built) f->releaseFSO(f, 0);
  free_fso_prune_work(&work);
  EXPECT_EQ(work.arrivals, nullptr);
  free_array(kept_marks);
  free_array(fresh_marks);
}

// With the first k allocations succeeding and every later one refused, for
// every k: a copy is the whole useful part or null, an in-place prune cuts all
// or nothing, and nothing is left allocated. A refused transition iterator
// once had the walk bind a null one.
TEST_P(Prune, AllocationFailureFailsCleanly) {
  capture_errors errors;
  set_error_handler_mem(capture_errors::handler);
  nfa a = nfa{}.add(0, 'a', 1).add(0, 'b', 2).add(1, 'c', 3).add(4, 'a', 3).add(2, 'd', 2).value(3, 1);
  std::vector<nfa::arc> copied = {{0, 'a', 1}, {1, 'c', 2}};
  std::vector<nfa::arc> cut = {{0, 'a', 1}, {1, 'c', 3}, {2, 'd', 2}, {4, 'a', 3}};
  for (uint32_t mode = 0; mode < 2; mode++) {
    bool refused = true;
    for (int64_t k = 0; refused && k < 10000; k++) {
      held in(build(GetParam(), a));
      std::vector<nfa::arc> before = read_back(in).arcs;
      // Alphabets are made on first asking and stay with the input: not a leak of the prune.
      for (uint32_t b = 0; b < in->spaceDim(in); b++) in->getAlph(in, b);
      fsobject* got;
      int64_t live;
      {
        counting_hooks_scope hooks;
        counting_hooks::succeed_first = k;
        got = prune_fso(in, mode);
        refused = counting_hooks::refused > 0;
        counting_hooks::succeed_first = -1;
        if (mode == 0 && got) {
          EXPECT_EQ(read_back(got).arcs, copied) << "mode 0 after " << k << " allocations";
          got->releaseFSO(got, 0);
        }
        live = counting_hooks::live;
      }
      EXPECT_EQ(live, 0) << "mode " << mode << " after " << k << " allocations";
      if (mode == 1) {
        EXPECT_EQ(got, in.f);
        std::vector<nfa::arc> after = read_back(in).arcs;
        std::sort(after.begin(), after.end());
        std::vector<nfa::arc> original = before;
        std::sort(original.begin(), original.end());
        EXPECT_TRUE(after == cut || after == original) << "mode 1 after " << k << " allocations";
      }
    }
    EXPECT_FALSE(refused) << "mode " << mode;
  }
  set_error_handler_mem(abort_on_error_mem);
}

INSTANTIATE_TEST_SUITE_P(Formats, Prune, testing::ValuesIn(rows_with_transducers()), row_name);

}  // namespace
