#include <gtest/gtest.h>

#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/heap/tuple_heap.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_epsilon.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "test_support.h"

using namespace chain_test;

namespace {

using det_op = void (*)(fsobject*, fsobject*, plmr*, hash_lset*, tuple_heap*, int_array*, hash_long*, plmr*);

struct op_row {
  const char* name;
  det_op op;
  bool hide_handles;  // keeps the generic operation from handing byte inputs on
};
const op_row kOps[] = {{"generic", det_default_fsobject_buff, true}, {"bytes", det_default_ascii_fsobject_buff, false}};

// Runs the row's operation on a new object of the format holding a; returns the output.
fsobject* run(const format_row& row, const op_row& o, const nfa& a) {
  fsobject* in = build(row, a);
  fsobject* out = new_row_fso(row);
  // A second record over the same inner object, without transition handles.
  fsobject* view = nullptr;
  if (o.hide_handles) {
    in->getAlph(in, 0);  // made now, so that the view shares it
    view = (fsobject*)alloc_mem(sizeof(fsobject));
    *view = *in;
    view->firstTrans = nullptr;
  }
  det_op op = o.op;
  plmr* region = new_plmr(64);
  hash_lset* table = new_hash_lset(16, 32);
  tuple_heap* heap = new_tuple_heap(100, 1);
  int_array* target = new_int_array(100);
  hash_long* labels = new_hash_long(1000);
  op(out, view ? view : in, region, table, heap, target, labels, nullptr);
  free_mem(view);
  EXPECT_EQ(table->set_count, 0u);  // emptied for the caller
  free_plmr(region);
  free_hash_lset(table);
  free_array(heap);
  free_array(target);
  free_hash_long(labels);
  in->releaseFSO(in, 0);
  return out;
}

// The reports other than the one-time warning of the deprecated transition walk.
std::vector<std::pair<uint32_t, std::string>> reports(const capture_errors& errors) {
  std::vector<std::pair<uint32_t, std::string>> out;
  for (size_t i = 0; i < errors.size(); i++)
    if (errors[i].second.find("Using deprecated FSOBJECT function") == std::string::npos) out.push_back(errors[i]);
  return out;
}

// An automaton with default symbol '?' and epsilon symbol '#'.
nfa with_defaults() {
  nfa a;
  a.dflt = '?';
  a.eps = '#';
  return a;
}

class DeterminizeDefault : public testing::TestWithParam<format_row> {};

TEST_P(DeterminizeDefault, ExplicitLabelsHideTheDefault) {
  capture_errors errors;
  for (const auto& o : kOps) {
    nfa a = with_defaults();
    a.add(0, 'a', 1).add(0, '?', 2).value(1, 1).value(2, 2);
    held out(run(GetParam(), o, a));
    nfa r = read_back(out);
    // The default comes first in the input's label order: {2} is state 1, {1} state 2.
    EXPECT_EQ(r.arcs, (std::vector<nfa::arc>{{0, '?', 1}, {0, 'a', 2}})) << o.name;
    EXPECT_EQ(r.values, (std::map<uint32_t, uint32_t>{{1, 2}, {2, 1}})) << o.name;
    EXPECT_EQ(out->props(out)->deterministic, FSO_YES) << o.name;
    EXPECT_EQ(out->props(out)->default_band, 0u) << o.name;
  }
}

TEST_P(DeterminizeDefault, MembersWithoutALabelContributeTheirDefaults) {
  capture_errors errors;
  for (const auto& o : kOps) {
    nfa a = with_defaults();
    a.add(0, 'a', 1).add(0, 'a', 2).add(1, '?', 3).add(2, 'x', 4).value(3, 1).value(4, 1);
    held out(run(GetParam(), o, a));
    nfa r = read_back(out);
    // {1, 2} is state 1; its default goes to {3} (state 2) and x to {3, 4} (state 3).
    ASSERT_EQ(r.states, 4u) << o.name;
    EXPECT_EQ(r.arcs, (std::vector<nfa::arc>{{0, 'a', 1}, {1, '?', 2}, {1, 'x', 3}})) << o.name;
    EXPECT_EQ(r.values, (std::map<uint32_t, uint32_t>{{2, 1}, {3, 1}})) << o.name;
  }
}

TEST_P(DeterminizeDefault, TrashIsStateOneAndLeavesOtherSets) {
  capture_errors errors;
  for (const auto& o : kOps) {
    nfa a = with_defaults();
    // 3 is the trash: 0 on a reaches {1, 3}, which drops the trash; on b only the trash.
    a.add(0, 'a', 1).add(0, 'a', 3).add(0, 'b', 3).add(1, '?', 2).add(1, 'c', 3).value(2, 1);
    a.trash = 3;
    held out(run(GetParam(), o, a));
    nfa r = read_back(out);
    EXPECT_EQ(r.trash, 1u) << o.name;
    for (const auto& t : r.arcs) EXPECT_NE(t.from, 1u) << o.name;
    EXPECT_EQ(r.values.count(1), 0u) << o.name;
    // 0 -a-> {1}, 0 -b-> trash; {1}: c -> trash, default -> {2}.
    EXPECT_EQ(r.arcs, (std::vector<nfa::arc>{{0, 'a', 2}, {0, 'b', 1}, {2, '?', 3}, {2, 'c', 1}})) << o.name;
    EXPECT_EQ(r.values, (std::map<uint32_t, uint32_t>{{3, 1}})) << o.name;
  }
}

TEST_P(DeterminizeDefault, ConflictReportsAndKeepsTheLastValue) {
  struct {
    const op_row& o;
    std::pair<uint32_t, std::string> report;
  } cases[] = {
      {kOps[0], {0, "Merging states with different terminal types"}},
      {kOps[1],
       {1, "[qbfs.fsobject.fsobject_det_default_ascii 261] error 0 det_default_fsobject_buff \n"
           "Merging states with different terminal types"}},
  };
  for (const auto& c : cases) {
    capture_errors errors;
    nfa a = with_defaults();
    a.add(0, 'a', 1).add(0, 'a', 2).value(1, 5).value(2, 7);
    held out(run(GetParam(), c.o, a));
    EXPECT_EQ(read_back(out).values.at(1), 7u) << c.o.name;
    // A format whose band has no letter alphabet takes the generic construction either way.
    bool letters = GetParam().code == FSO_AT_L13;
    EXPECT_EQ(reports(errors), (std::vector<std::pair<uint32_t, std::string>>{letters ? c.report : cases[0].report}))
        << c.o.name;
  }
}

TEST_P(DeterminizeDefault, WithoutDefaultBandBothArePlain) {
  for (const auto& o : kOps) {
    capture_errors errors;
    nfa a = nfa{}.add(0, 'a', 1).add(0, 'a', 2).value(1, 5).value(2, 7);
    held out(run(GetParam(), o, a));
    EXPECT_EQ(read_back(out).values.at(1), 7u) << o.name;
    ASSERT_EQ(reports(errors).size(), 1u) << o.name;
    EXPECT_EQ(reports(errors)[0].second,
              "Two different terminal states with different values cannot be merged during determinization");
  }
}

TEST_P(DeterminizeDefault, EpsilonRemovalKeepsDefaultsMeaningful) {
  capture_errors errors;
  // s -x-> A, s -eps-> u, u -?-> B: x from s reaches A and B.
  nfa mirror = with_defaults();
  mirror.add(0, 'x', 1).add(0, '#', 2).add(2, '?', 3).value(1, 1).value(3, 1);
  // s's own default still covers a label it gains from u.
  nfa own = with_defaults();
  own.add(0, '?', 1).add(0, '#', 2).add(2, 'y', 3).value(1, 2).value(3, 2);
  // A closure state's value is copied to s.
  nfa value = with_defaults();
  value.add(0, '#', 1).add(1, 'z', 2).value(1, 4).value(2, 1);
  for (const nfa& a : {mirror, own, value}) {
    auto expected = language(a, {'x', 'y', 'z', 'w'}, 3);
    held in(build(GetParam(), a));
    remove_epsilon_default_fso(in, nullptr, nullptr);
    nfa removed = read_back(in);
    for (const auto& t : removed.arcs) EXPECT_NE(t.label, (uint32_t)'#');
    EXPECT_EQ(language(removed, {'x', 'y', 'z', 'w'}, 3), expected);
    for (const auto& o : kOps) {
      held out(run(GetParam(), o, a));
      EXPECT_EQ(language(read_back(out), {'x', 'y', 'z', 'w'}, 3), expected) << o.name;
    }
  }
}

TEST_P(DeterminizeDefault, ThroughTheSimpleEntry) {
  capture_errors errors;
  nfa a = with_defaults();
  a.add(0, 'a', 1).add(0, '?', 2).add(0, '#', 3).add(3, 'b', 2).value(1, 1).value(2, 2);
  auto expected = language(a, {'a', 'b', 'c'}, 3);
  held in(build(GetParam(), a));
  held out(det_simple_fsobject_buff(nullptr, in, 0));
  EXPECT_EQ(language(read_back(out), {'a', 'b', 'c'}, 3), expected);
}

// Random byte automata with defaults, epsilons and a trash state: both operations
// agree, and their output reads as the input does, by enumeration and by the
// OpenFst tools with the defaults written out.
TEST_P(DeterminizeDefault, RandomAutomataAgreeWithTheReference) {
  capture_errors errors;
  std::mt19937 rng(2608);
  std::vector<fst_case> inputs, outputs;
  int checked = 0;
  while (checked < 300) {
    nfa a = random_nfa(rng, true);
    std::vector<uint32_t> letters;
    for (const auto& t : a.arcs)
      if (t.label != a.eps && t.label != a.dflt &&
          std::find(letters.begin(), letters.end(), t.label) == letters.end())
        letters.push_back(t.label);
    letters.push_back('z');  // one letter no state lists
    if (!values_unambiguous(a, letters)) continue;
    checked++;
    held generic(run(GetParam(), kOps[0], a));
    held bytes(run(GetParam(), kOps[1], a));
    nfa g = read_back(generic), b = read_back(bytes);
    ASSERT_EQ(g.arcs, b.arcs) << checked;
    ASSERT_EQ(g.values, b.values) << checked;
    ASSERT_EQ(g.trash, b.trash) << checked;
    // Deterministic: one transition per label and state.
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (const auto& t : g.arcs) ASSERT_TRUE(seen.insert({t.from, t.label}).second) << checked;
    ASSERT_EQ(language(g, letters, 6), language(a, letters, 6)) << checked;
    if (!accepts_something(a, letters)) continue;
    inputs.push_back({a, letters});
    outputs.push_back({g, letters});
  }
  if (!have_fst_tools()) GTEST_SKIP() << "OpenFst tools not installed";
  EXPECT_TRUE(fst_compare(inputs, outputs).equivalent);
}

INSTANTIATE_TEST_SUITE_P(Formats, DeterminizeDefault, testing::ValuesIn(format_rows()), row_name);

}  // namespace
