// The analysis table: creation sizes, what a reset clears and keeps, and the
// release of the attached object.
#include <gtest/gtest.h>

#include "morphology/mrph_dic/mrph_dic_builder.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

struct attached {
  int released = 0;
  int32_t owner = -5;
};

void release_attached(void* object, int32_t owner) {
  attached* a = (attached*)object;
  a->released++;
  a->owner = owner;
}

TEST(MrphDicBuilder, ResetClearsTheWordsAndKeepsTheFilledFlag) {
  mrph_dic_builder* b = new_mrph_dic_builder();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->refcount, 1u);
  EXPECT_EQ(b->word_count, 0u);
  EXPECT_EQ(b->next_position, 1u);
  EXPECT_EQ(b->filled, 0u);
  EXPECT_GE(b->word_flags->capacity, 100u);
  EXPECT_GE(b->text->capacity, 1000u);
  EXPECT_EQ(b->further_values->size, 200u);
  // A fresh table: a reset changes nothing visible.
  reset_mrph_dic_builder(b);
  EXPECT_EQ(b->word_count, 0u);
  EXPECT_EQ(b->next_position, 1u);
  EXPECT_EQ(b->user_values->count, 0u);
  // Two words stored, then a reset: values of the stored words and every flag
  // byte zeroed, no user value left, the filled flag kept.
  b->word_count = 2;
  b->next_position = 9;
  b->filled = 1;
  set_int_array(b->word_values, 0, 1);
  set_int_array(b->word_values, 1, 1);
  set_int_array(b->word_values, 2, 7);  // beyond the word count: kept
  b->word_flags->buf[1] = 1;
  b->word_flags->buf[99] = 1;
  set_d_strings(b->user_values, 1, "x:Y");
  reset_mrph_dic_builder(b);
  EXPECT_EQ(b->word_count, 0u);
  EXPECT_EQ(b->next_position, 1u);
  EXPECT_EQ(b->filled, 1u);
  EXPECT_EQ(get_int_array(b->word_values, 0), 0);
  EXPECT_EQ(get_int_array(b->word_values, 1), 0);
  EXPECT_EQ(get_int_array(b->word_values, 2), 7);
  EXPECT_EQ(b->word_flags->buf[1], 0);
  EXPECT_EQ(b->word_flags->buf[99], 0);
  EXPECT_EQ(b->user_values->count, 0u);
  free_mrph_dic_builder(b, 0);
}

TEST(MrphDicBuilder, ReleaseFollowsTheOwnerKeyAndReleasesTheAttachedObject) {
  attached a;
  mrph_dic_builder* b = new_mrph_dic_builder();
  b->attached = &a;
  b->release = release_attached;
  b->owner = 3;
  b->refcount = 2;
  free_mrph_dic_builder(b, 4);  // another owner: nothing
  EXPECT_EQ(b->refcount, 2u);
  free_mrph_dic_builder(b, 3);
  EXPECT_EQ(b->refcount, 1u);
  EXPECT_EQ(a.released, 0);
  free_mrph_dic_builder(b, 3);
  EXPECT_EQ(a.released, 1);
  EXPECT_EQ(a.owner, 3);
  free_mrph_dic_builder(nullptr, 0);
}

}  // namespace
