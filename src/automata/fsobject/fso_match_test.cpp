/*
 * Checks the text matcher and the prefix finder on small automata, most of them built from word
 * lists with values. The first test calls the matchers through function pointers from slot_fn, the
 * others call them directly. Matches are compared as pairs of start and inclusive end, with
 * terminal values in a parallel list. Each test builds its own object and releases it at the end,
 * while the result arrays go with their ints holders.
 */
#include "automata/fsobject/fso_match.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "entry_fixture.h"
#include "automata/fsobject/fso_lookup_test_util.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"

using lookup_test::release;
using lookup_test::words_fso;

namespace {

typedef std::vector<std::pair<int32_t, int32_t>> spans;

// An int_array freed at scope end.
struct ints {
  int_array* a = new_int_array(4);
  ~ints() { free_array(a); }
  // n has to be the count the finder returned, because entries past the last match keep whatever
  // an earlier call left there.
  spans pairs(uint32_t n) const {
    spans out;
    for (uint32_t m = 0; m < n; m++) out.emplace_back(get_int_array(a, 2 * m), get_int_array(a, 2 * m + 1));
    return out;
  }
  std::vector<int32_t> values(uint32_t n) const {
    std::vector<int32_t> out;
    for (uint32_t m = 0; m < n; m++) out.push_back(get_int_array(a, m));
    return out;
  }
};

TEST(FsoMatchEntry, HostFindsMatchesInEachMode) {
  auto find = slot_fn<uint32_t (*)(int_array*, const char*, fsobject*, uint32_t)>(1634);
  auto find_lower = slot_fn<uint32_t (*)(int_array*, const char*, fsobject*, uint32_t)>(1635);
  fsobject* fso = words_fso({{"x", 1}, {"xy", 2}});
  struct {
    uint32_t mode;
    spans expected;
  } cases[] = {{0, {{0, 1}}}, {1, {{0, 0}, {0, 1}}}, {2, {{0, 0}}}};
  for (const auto& c : cases) {
    ints m, lower;
    uint32_t n = find(m.a, "xyz", fso, c.mode);
    EXPECT_EQ(m.pairs(n), c.expected) << c.mode;
    n = find_lower(lower.a, "XYZ", fso, c.mode);
    EXPECT_EQ(lower.pairs(n), c.expected) << c.mode;
    // The plain matcher finds nothing in capitals, so the hits of find_lower come from its
    // lowering.
    EXPECT_EQ(find(m.a, "XYZ", fso, c.mode), 0u);
  }
  ints kept;
  // A marker value shows that a null object leaves the list untouched.
  set_int_array(kept.a, 0, 42);
  EXPECT_EQ(find(kept.a, "xyz", nullptr, 1), 0u);
  EXPECT_EQ(find_lower(kept.a, "XYZ", nullptr, 1), 0u);
  EXPECT_EQ(get_int_array(kept.a, 0), 42);
  EXPECT_EQ(kept.a->size, 4u);
  release(fso);
}

TEST(FsoMatch, ModesWithValuesOverOverlappingWords) {
  // In abcab, start 0 accepts a, ab and abc. Start 2 accepts nothing at c and only then ca, so
  // even the shortest mode gives (2,3) there.
  fsobject* fso = words_fso({{"a", 1}, {"ab", 2}, {"abc", 3}, {"b", 4}, {"ca", 5}});
  struct {
    uint32_t mode;
    spans matches;
    std::vector<int32_t> values;
  } cases[] = {
      {0, {{0, 2}, {1, 1}, {2, 3}, {3, 4}, {4, 4}}, {3, 4, 5, 2, 4}},
      {1, {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {2, 3}, {3, 3}, {3, 4}, {4, 4}}, {1, 2, 3, 4, 5, 1, 2, 4}},
      {2, {{0, 0}, {1, 1}, {2, 3}, {3, 3}, {4, 4}}, {1, 4, 5, 1, 4}},
  };
  for (const auto& c : cases) {
    ints m, v;
    uint32_t n = find_matches_with_values_fso(m.a, v.a, "abcab", fso, c.mode);
    EXPECT_EQ(m.pairs(n), c.matches) << c.mode;
    EXPECT_EQ(v.values(n), c.values) << c.mode;
    ints plain;
    // Leaving out the values array must change neither the count nor the spans.
    EXPECT_EQ(find_matches_with_values_fso(plain.a, nullptr, "abcab", fso, c.mode), n);
    EXPECT_EQ(plain.pairs(n), c.matches);
  }
  release(fso);
}

TEST(FsoMatch, AnchorsExtendTheText) {
  // 0 -2-> 1 -a-> 2, 2 final, with the start anchor set.
  at_l13* a = init_at_l13(4);
  for (int i = 0; i < 3; i++) add_state_atl13(a);
  add_trans_at_l13(a, 0, 2, 1);
  add_trans_at_l13(a, 1, 'a', 2);
  a->states[2].value = 9;
  fsobject* fso = fso_from_at_l13(a);
  fso->props(fso)->start_anchor = 1;
  for (uint32_t mode : {0u, 1u, 2u}) {
    ints m, v;
    uint32_t n = find_matches_with_values_fso(m.a, v.a, "ab", fso, mode);
    // The walked copy is 2, a, b. The match takes 2 and a, ending at copy position 1, which is
    // position 0 of the caller's text.
    EXPECT_EQ(m.pairs(n), (spans{{0, 0}})) << mode;
    EXPECT_EQ(v.values(n), std::vector<int32_t>{9});
    // Here b follows byte 2 and state 1 has no transition on it; later starts fail because state 0
    // accepts only byte 2.
    EXPECT_EQ(find_matches_fso(m.a, "ba", fso, mode), 0u);
  }
  // A long text takes the copy out of the local buffer.
  std::string text = "a" + std::string(200, 'z');
  ints m;
  EXPECT_EQ(m.pairs(find_matches_fso(m.a, text.c_str(), fso, 1)), (spans{{0, 0}}));
  // The end anchor: byte 3 after the text.
  fso_props* p = fso->props(fso);
  p->start_anchor = 0;
  p->end_anchor = 1;
  fso->clearFSO(fso);
  for (int i = 0; i < 3; i++) fso->addState(fso);
  uint32_t label = 'a';
  fso->addTrans(fso, 0, &label, 1);
  label = 3;
  fso->addTrans(fso, 1, &label, 2);
  fso->setStateType(fso, 2, 1);
  // Set again after the rebuild, so the check does not depend on what clearing and editing do to
  // the props.
  fso->props(fso)->end_anchor = 1;
  // The copy is b, a, 3 and the match takes a and 3. Nothing was added in front, so the end stays
  // 2, the place of byte 3 just past the text.
  EXPECT_EQ(m.pairs(find_matches_fso(m.a, "ba", fso, 0)), (spans{{1, 2}}));
  // The a is followed by b instead of byte 3, so it does not stand at the end.
  EXPECT_EQ(find_matches_fso(m.a, "ab", fso, 0), 0u);
  release(fso);
}

TEST(FsoPrefixes, EveryAcceptedPrefixWithinTheLength) {
  // The explicit length 4 keeps the bytes after the embedded zero in the word.
  fsobject* fso = words_fso({{"ab", 2}, {"abc", 3}, {std::string("ab\0d", 4), 6}});
  // Makes state 0 terminal, so each case starts with the empty prefix and value 4, even xbc, where
  // no step succeeds.
  fso->setStateType(fso, 0, 4);
  struct {
    const char* text;
    uint32_t length;
    std::vector<int32_t> positions, values;
  } cases[] = {
      {"abcd", 4, {0, 2, 3}, {4, 2, 3}},
      {"abcd", 0, {0}, {4}},
      {"abcd", 2, {0, 2}, {4, 2}},
      {"xbc", 3, {0}, {4}},
      {"ab\0d", 4, {0, 2, 4}, {4, 2, 6}},  // a zero byte is a label like any other
  };
  for (const auto& c : cases) {
    ints pos, val;
    uint32_t n = find_prefixes_fso(pos.a, val.a, fso, c.text, c.length);
    EXPECT_EQ(pos.values(n), c.positions) << c.text << " " << c.length;
    EXPECT_EQ(val.values(n), c.values) << c.text << " " << c.length;
    ints only;
    EXPECT_EQ(find_prefixes_fso(only.a, nullptr, fso, c.text, c.length), n);
  }
  release(fso);
}

}  // namespace
