// Tag vocabulary of an HN tagger model: the tag set (also through the entry
// table, as a host calls it), tag classes and the tokenizer swap.
#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_test_util.h"
#include "test_support.h"

namespace {

using namespace hntagger_test;

hntagger* light_model(bool classes = true) {
  parts p;
  p.cases = false;
  p.classes = classes;
  return model(p);
}

std::vector<int32_t> ids(const char* name, hntagger* h) {
  int_array* out = new_int_array(4);
  set_int_array(out, 0, 7);  // whatever was there is replaced
  get_tag_ids_hntagger(out, name, h);
  std::vector<int32_t> v;
  for (uint32_t i = 0; i < out->size; i++) {
    v.push_back(out->items[i]);
    if (out->items[i] == 100000001) break;
  }
  free_array(out);
  return v;
}

TEST(HntaggerTags, TagSetDropsTheFirstCharacterThroughTheMap) {
  capture_errors errors;
  hntagger* h = light_model();
  auto get_tag_set = slot_fn<hash_string* (*)(hntagger*)>(617);
  hash_string* set = get_tag_set(h);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, HIGHEST_TAG + 1u);
  EXPECT_EQ(find_hash_string("NN", set), 1u);
  EXPECT_EQ(find_hash_string("VB", set), 1u);
  EXPECT_EQ(find_hash_string("xNN", set), QB_ABSENT);
  EXPECT_EQ(find_hash_string("the", set), QB_ABSENT);  // word forms are no tags
  free_hash_string(set);
  // With a map every tag id names the tag it maps to.
  h->dic->map = u32s(std::vector<uint32_t>(HIGHEST_TAG + 1, VB));
  set = get_tag_set_hntagger(h);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 1u);
  EXPECT_EQ(find_hash_string("VB", set), 1u);
  free_hash_string(set);
  free_hntagger(h, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(HntaggerTags, TagClassesByName) {
  capture_errors errors;
  constexpr int32_t END = 100000001;
  hntagger* h = light_model();
  const int32_t hash = THE + 6, word = THE + 7, can = THE + 8;  // "##", "WORD", "CAN"
  struct row {
    const char* name;
    std::vector<int32_t> want;
  } rows[] = {
      {"xNN", {NN, VB, END}},          // a symbol with a class: its run
      {"", {DT, JJ, END}},             // "" stands for "inc"
      {"inc", {DT, JJ, END}},
      {"xVB", {END}},                  // a symbol without a class
      {"nosuch", {hash, word, can, END}},  // no symbol: the three defaults
  };
  for (const row& r : rows) EXPECT_EQ(ids(r.name, h), r.want) << r.name;
  free_hntagger(h, 0);
  // Without tag classes every list is empty.
  h = light_model(false);
  for (const row& r : rows) EXPECT_EQ(ids(r.name, h), std::vector<int32_t>{END}) << r.name;
  free_hntagger(h, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(HntaggerTags, SetTokenizerKeepsReferencesRight) {
  capture_errors errors;
  hntagger* h = light_model();
  EXPECT_EQ(set_tokenizer_hntagger(h, nullptr), 0u);
  tokenizer_o* old = h->tokenizer;
  EXPECT_EQ(set_tokenizer_hntagger(h, old), 1u);  // the same one: kept, not freed
  EXPECT_EQ(h->tokenizer, old);
  tokenizer_o* t = new_byte_tokenizer_o();
  EXPECT_EQ(set_tokenizer_hntagger(h, t), 1u);
  EXPECT_EQ(h->tokenizer, t);
  EXPECT_EQ(t->ref_count, 1u);
  free_hntagger(h, 0);  // ASan: the old tokenizer went with the sentence tokenizer, the new with the model
  EXPECT_TRUE(errors.empty());
}

}  // namespace
