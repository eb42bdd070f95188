/*
 * Drives the token state record through its numbered entry slots and checks the results in the
 * record's own fields. Slot calls and direct functions such as clear_tkzo_state and
 * free_tkzo_state work on the same records, so both must agree on one layout. The tests follow a
 * state from creation through copy, clear and counted release, then check the accessors, the extra
 * fields and the type names.
 */
#include "tokenizers/tokenizer_o/tkzo_state.h"

#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/shared/shared_bodies.h"
#include "test_support.h"

namespace {

// Gives one state a value in many fields, so that the copy and the clear each show which fields
// they carry or reset and which they leave alone.
TEST(TkzoState, NewCopyClearAndRelease) {
  auto new_state = slot_fn<tkzo_state* (*)()>(3270);
  auto copy = slot_fn<void (*)(tkzo_state*, const tkzo_state*)>(3271);
  auto release = slot_fn<void (*)(tkzo_state*, uint32_t)>(3288);
  tkzo_state* a = new_state();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ref_count, 0u);
  EXPECT_EQ(a->text->capacity, 21u);
  EXPECT_EQ(a->text->len, 0u);
  EXPECT_EQ(a->token_type, 0u);
  EXPECT_EQ(a->get_extra, get_extra_tkzo_state);

  a->start = 3;
  a->end = 9;
  a->first_word = 4;
  a->last_word = 5;
  a->ignored = 1;
  a->position = 6;
  a->token_type = TOKEN_TYPE_URL;
  a->case_class = 2;
  a->sentence_end = 1;
  a->hyphenated = 1;
  a->spare = 77;
  a->sentence_number = 8;
  a->tag_list_count = 3;
  // Any non-null pointer would do here: the copy must leave b's kind_work null.
  a->kind_work = a;
  // These 37 characters exceed the starting capacity of 21, so the copy has to enlarge b's text as
  // well.
  set_d_string(a->text, "a much longer token than twenty bytes");
  tkzo_state* b = new_state();
  copy(b, a);
  EXPECT_EQ(std::string(b->text->buf), "a much longer token than twenty bytes");
  EXPECT_EQ(b->start, 3u);
  EXPECT_EQ(b->end, 9u);
  EXPECT_EQ(b->first_word, 4u);
  EXPECT_EQ(b->last_word, 5u);
  EXPECT_EQ(b->ignored, 1);
  EXPECT_EQ(b->position, 6u);
  EXPECT_EQ(b->token_type, TOKEN_TYPE_URL);
  EXPECT_EQ(b->case_class, 2u);
  EXPECT_EQ(b->sentence_end, 1u);
  EXPECT_EQ(b->hyphenated, 1u);
  EXPECT_EQ(b->spare, 77u);
  EXPECT_EQ(b->sentence_number, 8u);
  EXPECT_EQ(b->tag_list_count, 0u);   // kind-specific fields stay
  EXPECT_EQ(b->kind_work, nullptr);

  a->extra_count = 2;
  clear_tkzo_state(a);
  EXPECT_EQ(a->start, 0u);
  EXPECT_EQ(a->end, 0u);
  EXPECT_EQ(a->hyphenated, 0u);
  EXPECT_EQ(a->extra_count, 0u);
  // Clearing resets the offsets, the flag and the extra count but not the word numbers: first_word
  // keeps its 4.
  EXPECT_EQ(a->first_word, 4u);

  // The release is lax below a count of 2; above it only the owner counts down.
  b->owner = 5;
  // With count 2 and owner 5, key 4 changes nothing and key 5 brings the count to 1, at which any
  // key frees the state.
  b->ref_count = 2;
  release(b, 4);
  EXPECT_EQ(b->ref_count, 2u);
  release(b, 5);
  EXPECT_EQ(b->ref_count, 1u);
  release(b, 4);  // freed although another owner asks
  // A state released under a key other than its extras' keeps nothing behind.
  a->owner = 9;
  release(a, 9);
}

TEST(TkzoState, AccessorSlots) {
  tkzo_state* s = new_tkzo_state();
  set_d_string(s->text, "word");
  // The four setters get different values, so a getter that reads a neighbouring field is noticed.
  slot_fn<void (*)(tkzo_state*, uint32_t)>(3286)(s, 11);
  slot_fn<void (*)(tkzo_state*, uint32_t)>(3284)(s, 14);
  slot_fn<void (*)(tkzo_state*, uint32_t)>(3290)(s, 2);
  slot_fn<void (*)(tkzo_state*, uint32_t)>(3289)(s, 4);
  s->spare = 31;
  s->extra_count = 1;
  s->token_type = TOKEN_TYPE_NUM;
  EXPECT_EQ(slot_fn<d_string* (*)(tkzo_state*)>(3272)(s), s->text);
  EXPECT_EQ(slot_fn<uint32_t (*)(tkzo_state*)>(3273)(s), 14u);
  EXPECT_EQ(slot_fn<uint32_t (*)(tkzo_state*)>(3276)(s), 1u);
  EXPECT_EQ(slot_fn<uint32_t (*)(tkzo_state*)>(3277)(s), 31u);
  EXPECT_EQ(slot_fn<uint32_t (*)(tkzo_state*)>(3278)(s), 11u);
  EXPECT_EQ(slot_fn<uint32_t (*)(tkzo_state*)>(3279)(s), TOKEN_TYPE_NUM);
  EXPECT_EQ(std::string(slot_fn<const char* (*)(tkzo_state*)>(3280)(s)), "word");
  EXPECT_EQ(slot_fn<uint32_t (*)(tkzo_state*)>(3281)(s), 4u);
  EXPECT_EQ(slot_fn<uint32_t (*)(tkzo_state*)>(3283)(s), 2u);
  auto words = slot_fn<uint32_t (*)(tkzo_state*)>(3282);
  // The word count is last minus first plus one: 4 - 2 + 1 = 3, and 2 - 2 + 1 = 1 once last_word
  // is 2.
  EXPECT_EQ(words(s), 3u);
  s->last_word = 2;
  EXPECT_EQ(words(s), 1u);
  slot_fn<void (*)(tkzo_state*, uint32_t)>(3285)(s, 1);
  EXPECT_EQ(slot_fn<uint32_t (*)(tkzo_state*)>(3275)(s), 1u);
  EXPECT_EQ(words(s), 0u);

  // Reference counts are the first word of every counted record.
  auto add_ref = slot_fn<void (*)(void*)>(3274);
  EXPECT_EQ((void*)add_ref, (void*)slot_fn<void (*)(void*)>(1522));
  add_ref(s);
  add_ref(s);
  EXPECT_EQ(s->ref_count, 2u);
  add_ref(nullptr);
  // A release at count 2 leaves the record alive, so the count goes back to 0 before the free.
  s->ref_count = 0;
  free_tkzo_state(s, 0);
}

TEST(TkzoState, ExtraFieldsAndTypeNames) {
  tkzo_state* s = new_tkzo_state();
  // Both texts are stored before extra_count is raised; the count alone decides which indexes
  // answer, so 0 gives null until then and 2 stays null afterwards.
  set_d_strings(s->extras, 0, "lemma");
  set_d_strings(s->extras, 1, "tag");
  auto get_extra = slot_fn<const char* (*)(tkzo_state*, uint32_t)>(3287);
  EXPECT_EQ(get_extra(s, 0), nullptr);  // nothing valid yet
  s->extra_count = 2;
  EXPECT_EQ(std::string(s->get_extra(s, 0)), "lemma");
  EXPECT_EQ(std::string(get_extra(s, 1)), "tag");
  EXPECT_EQ(get_extra(s, 2), nullptr);
  EXPECT_EQ(get_extra(nullptr, 0), nullptr);
  free_tkzo_state(s, 0);

  auto name = slot_fn<const char* (*)(uint32_t)>(3291);
  const char* const names[] = {"UNKNOWN", "DEFAULT", "SIMPLE_WORD", "COMPOUND", "NUM", "PUNCT",
                               "NEWLINE", "FILE",    "URL",         "DATE",     "TIME"};
  for (uint32_t code = 0; code <= 10; code++) EXPECT_STREQ(name(code), names[code]);
  // 11 is the first code past the table, and -1 becomes the largest uint32_t, so the bound must
  // hold at both ends.
  EXPECT_STREQ(name(11), "UNKNOWN");
  EXPECT_STREQ(name((uint32_t)-1), "UNKNOWN");
}

}  // namespace
