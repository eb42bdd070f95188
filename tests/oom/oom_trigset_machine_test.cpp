// Allocation failures inside a trigger-set run (node and pair stores, builder
// segments, constraint work, agenda, match records): the run ends without a
// crash or an out-of-bounds access, and every record it leaves is one a run
// without failure also leaves, its lists no longer than what they hold.
#include <set>

#include "oom_sweep.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/trigset_machine_fixture.h"

using namespace oom;

TEST(OomTrigsetMachine, RunUnderAllocationFailure) {
  capture_errors errors;
  set_error_handler_mem(drop_report);
  machine_fixture f;
  f.fill("a b c a b a. c a");
  uint32_t a = f.label("a"), b = f.label("b"), c = f.label("c");
  li_trigset* set = trigset_of_sequences({
      {LI_TOP_START_DIST, 2, LI_TOP_START_MATCH, LI_TOP_START_PUSH, a, LI_TOP_END_PUSH, 5000, LI_TOP_EXPORT,
       LI_TOP_END_MATCH, LI_TOP_START_MATCH, b, LI_TOP_END_MATCH, LI_TOP_END_DIST, LI_TOP_SET_PROG_POINTER, 29, 10},
      {LI_TOP_START_SENT, LI_TOP_START_MATCH, a, LI_TOP_END_MATCH, LI_START_NOT, LI_TOP_START_MATCH, 6000,
       LI_TOP_END_MATCH, LI_END_NOT, LI_TOP_START_MATCH, c, LI_TOP_END_MATCH, LI_TOP_END_SENT, LI_TOP_SET_PROG_POINTER,
       29, 11},
  });
  ASSERT_NE(set, nullptr);
  auto run = [&](li_match_state* s) {
    std::multiset<std::string> out;
    match_li_trigset(s->first_list, f.t, f.rules, set, nullptr, s);
    for (uint32_t r = 0; r < s->first_list->record_count; r++) {
      li_match_record* rec = (li_match_record*)get_ptr_array(s->first_list->records, r);
      EXPECT_LE(rec->memory_count, rec->memory->size);
      EXPECT_LE(rec->param_count, rec->params->size);
      std::string text = std::to_string(rec->program) + ":";
      for (uint32_t i = 0; i < rec->memory_count; i++) text += std::to_string(get_int_array(rec->memory, i)) + ",";
      out.insert(text);
    }
    return out;
  };
  li_match_state* whole_state = new_li_match_state();
  std::multiset<std::string> whole = run(whole_state);
  free_li_match_state(whole_state, nullptr, 0);
  ASSERT_FALSE(whole.empty());
  oom::point_walk walk;
  for (uint64_t k = walk.first();;) {
    li_match_state* s = new_li_match_state();
    ASSERT_NE(s, nullptr);
    bool refused;
    std::multiset<std::string> got;
    {
      counting_hooks_scope hooks;
      counting_hooks::succeed_first = (int64_t)k;
      got = run(s);
      refused = counting_hooks::refused > 0;
      counting_hooks::succeed_first = -1;
    }
    for (const std::string& r : got) EXPECT_TRUE(whole.count(r)) << "after " << k << " allocations: " << r;
    free_li_match_state(s, nullptr, 0);
    if (!refused) {
      EXPECT_EQ(got, whole) << "after " << k << " allocations";
    }
    if (!walk.next(k)) break;
  }
  EXPECT_GT(walk.points.size(), 10u);  // the run allocates: the sweep met failures on the way
  free_li_trigset(set, 0);
}
