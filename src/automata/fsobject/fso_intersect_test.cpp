/*
 * Checks the product lookup on small dictionaries against one-path objects built from a text. The
 * cases cover which object's value comes back, a caller's pair table, objects walked by handles,
 * and objects whose dimensions differ.
 */
#include "automata/fsobject/fso_intersect.h"

#include <gtest/gtest.h>

#include "containers/hash/hash_lset.h"
#include "automata/fsobject/fso_lookup_test_util.h"
#include "base/stream/stream.h"
#include "test_support.h"

using lookup_test::alphabets;
using lookup_test::byte_labels;
using lookup_test::path_fso;
using lookup_test::release;
using lookup_test::words_fso;

namespace {

constexpr uint32_t ABSENT = QB_ABSENT;

TEST(FsoInterValue, FirstTerminalPairGivesTheFirstObjectsValue) {
  alphabets al;
  fsobject* dict = words_fso({{"ab", 3}, {"abc", 5}, {"b", 8}});
  struct {
    const char* text;
    uint32_t value;
  } cases[] = {{"ab", 3}, {"abc", 5}, {"b", 8}, {"a", ABSENT}, {"abcd", ABSENT}, {"", ABSENT}};
  // The small table starts with a leftover pair, so the calls must empty it before walking and
  // again before returning.
  hash_lpair* pairs = new_hash_lpair(2);
  add_pair_hash_lpair(pairs, 7, 7);
  for (const auto& c : cases) {
    fsobject* path = path_fso(1, byte_labels(c.text), {al.letters()});
    EXPECT_EQ(inter_value_fso(dict, path, nullptr), c.value) << c.text;
    EXPECT_EQ(inter_value_fso(dict, path, pairs), c.value) << c.text;
    EXPECT_EQ(pairs->pair_count, 0u);
    // The path's value is 1.
    EXPECT_EQ(inter_value_fso(path, dict, nullptr), c.value == ABSENT ? ABSENT : 1u) << c.text;
    release(path);
  }
  free_hash_lpair(pairs);
  // Both start states terminal: the first object's value of state 0 at once.
  dict->setStateType(dict, 0, 6);
  // A path without labels starts in a terminal state, so the pair (0, 0) already decides.
  fsobject* empty = path_fso(1, {}, {al.letters()});
  EXPECT_EQ(inter_value_fso(dict, empty, nullptr), 6u);
  release(empty);
  release(dict);
}

TEST(FsoInterValue, EachObjectWalksByItsOwnProtocol) {
  alphabets al;
  fsobject* dict = words_fso({{"ab", 3}});
  // This is a shallow copy sharing dict's contents, so only dict is released.
  fsobject handles = *dict;  // the deprecated handle slots only
  // Without firstTransX the copy has to be walked through its handle slots.
  handles.firstTransX = nullptr;
  fsobject* path = path_fso(1, byte_labels("ab"), {al.letters()});
  EXPECT_TRUE(lookup_test::in_child([&] {
    return inter_value_fso(&handles, path, nullptr) == 3 && inter_value_fso(path, &handles, nullptr) == 1;
  }));
  release(path);
  release(dict);
}

TEST(FsoInterValue, DifferentDimensionsCompareTheFirstObjectsBands) {
  alphabets al;
  fsobject* dict = words_fso({{"ab", 3}});
  fsobject* pairs = path_fso(2, byte_labels("aXbY"), {al.letters(), al.letters()});
  capture_errors errors;
  // The path's groups are (a, X) and (b, Y); comparing one band leaves a, b, which dict accepts
  // with 3.
  EXPECT_EQ(inter_value_fso(dict, pairs, nullptr), 3u);  // one label compared
  // With two bands compared, X meets the zero filling dict's missing band and nothing matches.
  EXPECT_EQ(inter_value_fso(pairs, dict, nullptr), ABSENT);
  ASSERT_EQ(errors.size(), 2u);
  // The captured text lacks the newline that the report ends with.
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("<fso1> and <fso2> should have the same dimensions")));
  release(pairs);
  release(dict);
}

}  // namespace
