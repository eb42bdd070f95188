/*
 * Checks tokenizer states and the two tokenizer records, partly by direct calls and partly through
 * numbered slots of the entry table. A small 16-bit kind defined here supplies the function
 * pointers: its first-token function rewinds the state, and each later call moves the cursor one
 * unit on until the NUL. UTF-8 text goes through the same path after a conversion that also fills
 * a position map, from which the start and end getters derive byte offsets. A state has to be made
 * and freed by its kind, because the kind hangs its own counter on the state.
 */
#include "unicode/u_tokenizer_o/u_tkzo_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/utf8/utf8.h"
#include "texts.h"

namespace {

// Reads up to the NUL and ignores the length field, so the string must be terminated.
std::u16string text_of(const d_ustring* s) { return std::u16string((const char16_t*)s->units); }

// A 16-bit test kind: one token per unit; tag "CJK" (extra text "zh") for
// units from 0x3000, "ASCII" (no extra text) below. Its kind extension counts
// the tokens of the state.
int free_state_calls = 0;

// Takes the unit at the cursor as the next token. At the NUL it returns null before touching
// anything, so the state still describes the last token. Only the cursor is kept between calls, so
// the caller must pass the same text each time.
u_tkzo_state* fill(u_tkzo_state* s, const uint16_t* text) {
  uint32_t at = s->cursor;
  if (!text[at]) return nullptr;
  // Both ends are inclusive: a one-unit token at index 1 has start 1 and end 1.
  s->start = s->end = at;
  s->length = 1;
  // Incremented before it is stored, so the first token is number 1.
  s->counter = s->counter2 = ++*(uint32_t*)s->kind_ext;
  s->cursor = at + 1;
  const uint16_t token[] = {text[at], 0};
  set_d_ustring(s->token_text, token);
  bool cjk = text[at] >= 0x3000;
  set_d_ustring(s->tag_text, cjk ? U(u"CJK") : U(u"ASCII"));
  s->extra_flag = cjk;
  set_d_ustring(s->extra_text, cjk ? U(u"zh") : U(u""));
  // The three UTF-8 strings exist only once test_first_utf8 has made them, and the flag says so.
  if (s->utf8_flag) {
    utf16_to_utf8_d_string(s->utf8_token, s->token_text->units);
    utf16_to_utf8_d_string(s->utf8_tag, s->tag_text->units);
    utf16_to_utf8_d_string(s->utf8_extra, s->extra_text->units);
  }
  return s;
}

// Rewinds the cursor and the token count, so one state can serve several texts in turn.
u_tkzo_state* test_first(u_tokenizer_o*, u_tkzo_state* s, const uint16_t* text) {
  s->cursor = 0;
  *(uint32_t*)s->kind_ext = 0;
  return fill(s, text);
}
u_tkzo_state* test_next(u_tokenizer_o*, u_tkzo_state* s, const uint16_t* text) { return fill(s, text); }
// The counter must exist before the first token is asked for, since test_first writes through
// kind_ext without a check.
u_tkzo_state* test_new_state(u_tokenizer_o*) {
  u_tkzo_state* s = new_u_tkzo_state();
  s->kind_ext = alloc_zeroed_mem(sizeof(uint32_t));
  return s;
}
// The extension goes first, because the release may free the record that points to it. Above a
// count of 1 the state lives on and still needs its counter. The owner is not looked at here, as a
// release at count 1 frees for whatever key.
void test_free_state(u_tokenizer_o*, u_tkzo_state* s, uint32_t owner) {
  free_state_calls++;
  if (s->ref_count <= 1) free_mem(s->kind_ext);
  release_u_tkzo_state(s, owner);
}

// How the kind takes UTF-8 input: converts it once into the state with its
// position map, then tokenizes the 16-bit copy.
u_tkzo_state* test_first_utf8(u_tokenizer_o* t, u_tkzo_state* s, const char* text) {
  // The buffers are made for the first UTF-8 text and reused for later ones; without the flag a
  // second text would replace the pointers and lose the old buffers.
  if (!s->utf8_flag) {
    s->utf16_input = new_d_ustring(100);
    s->pos_map = new_int_array(100);
    s->utf8_token = new_d_string(100);
    s->utf8_tag = new_d_string(100);
    s->utf8_extra = new_d_string(100);
    s->utf8_flag = 1;
  }
  // Later tokens must be fetched with utf16_input->units as the text, since the cursor counts
  // 16-bit units and not bytes.
  utf8_to_d_ustring_with_pos(s->utf16_input, s->pos_map, text);
  return test_first(t, s, s->utf16_input->units);
}

// The caller frees the record with free_mem, but only after its states, whose free function is
// reached through it.
u_tokenizer_o* new_test_kind() {
  u_tokenizer_o* t = new_u_tokenizer_o();
  t->kind = 4242;
  t->first_token = test_first;
  t->next_token = test_next;
  t->new_state = test_new_state;
  t->free_state = test_free_state;
  return t;
}

TEST(TokenizerRecords, NewRecordsAreEmpty) {
  tokenizer_o* t = new_tokenizer_o();
  // Also compared with a universal record further down, so that record must not be larger than a
  // tokenizer_o.
  std::vector<char> zero(sizeof(tokenizer_o), 0);
  EXPECT_EQ(memcmp(t, zero.data(), sizeof *t), 0);
  free_mem(t);
  t = new_tokenizer_o_with_plmr(nullptr);  // no region: from the heap
  EXPECT_EQ(memcmp(t, zero.data(), sizeof *t), 0);
  free_mem(t);
  plmr* region = new_plmr(64);
  // Fills region memory with a non-zero pattern before the reset, so a constructor that counted on
  // fresh zeroed memory would fail the comparison.
  uint8_t* dirty = (uint8_t*)plmr_alloc(region, 512);
  memset(dirty, 0xAB, 512);
  reset_plmr(region);
  t = new_tokenizer_o_with_plmr(region);
  EXPECT_EQ(memcmp(t, zero.data(), sizeof *t), 0);
  free_plmr(region);
  // A universal record differs from an empty one only in its record word, by
  // which the generic operations tell it from a byte tokenizer's.
  u_tokenizer_o* u = new_u_tokenizer_o();
  EXPECT_EQ(u->record, U_TOKENIZER_RECORD);
  EXPECT_EQ(as_u_tokenizer_o(u), u);
  tokenizer_o* b = new_tokenizer_o();
  EXPECT_EQ(as_u_tokenizer_o(b), nullptr);
  free_mem(b);
  u->record = 0;
  EXPECT_EQ(memcmp(u, zero.data(), sizeof *u), 0);
  free_mem(u);
}

// A byte kind's free_state, to reach through the tokenizer_o record.
int byte_kind_frees = 0;
void byte_free_state(tokenizer_o* t, tkzo_state* s, uint32_t owner) {
  byte_kind_frees++;
  EXPECT_EQ(owner, 9u);
  free_mem(s);
}

// The slots take untyped pointers, so the one function behind both has to choose the right
// free_state from the record itself.
TEST(TokenizerRecords, FreeStateReachesEitherRecordThroughTheEntryTable) {
  auto free_state_1532 = slot_fn<void (*)(void*, void*, uint32_t)>(1532);
  auto free_state_1960 = slot_fn<void (*)(void*, void*, uint32_t)>(1960);
  EXPECT_EQ(free_state_1532, free_state_1960);

  tokenizer_o* t = new_tokenizer_o();
  t->free_state = byte_free_state;
  // Eight plain bytes are enough for a state here, because byte_free_state frees the block without
  // reading it. The key 9 must arrive unchanged.
  free_state_1532(t, alloc_mem(8), 9);
  EXPECT_EQ(byte_kind_frees, 1);
  free_mem(t);

  u_tokenizer_o* u = new_test_kind();
  free_state_calls = 0;
  free_state_1532(u, u->new_state(u), 0);
  free_state_1960(u, u->new_state(u), 0);
  EXPECT_EQ(free_state_calls, 2);
  free_mem(u);
}

TEST(UTkzoState, NewStateAndRelease) {
  u_tkzo_state* s = new_u_tkzo_state();
  EXPECT_EQ(s->start, 0u);
  EXPECT_EQ(s->end, 0u);
  EXPECT_EQ(s->extra_flag, 0u);
  EXPECT_EQ(s->utf8_flag, 0u);
  EXPECT_EQ(s->token_type, 0u);
  EXPECT_EQ(s->kind_ext, nullptr);
  EXPECT_EQ(s->pos_map, nullptr);
  for (d_ustring* t : {s->token_text, s->tag_text, s->extra_text}) {
    EXPECT_EQ(t->length, 0u);
    EXPECT_EQ(t->capacity, 100u);
    EXPECT_EQ(t->units[0], 0);
  }
  EXPECT_EQ(get_utf8_token_u_tkzo_state(s), nullptr);
  // The count goes from 2, past a foreign key that leaves it, to 1 and then to freed memory, so s
  // must not be used after the third release.
  s->owner = 3;
  s->ref_count = 2;
  release_u_tkzo_state(s, 4);  // another owner at count 2: nothing
  EXPECT_EQ(s->ref_count, 2u);
  release_u_tkzo_state(s, 3);
  EXPECT_EQ(s->ref_count, 1u);
  release_u_tkzo_state(s, 4);  // count 1: freed whatever the owner
}

TEST(UTkzoState, CopyTakesTheTokenNotTheTags) {
  u_tkzo_state* a = new_u_tkzo_state();
  u_tkzo_state* b = new_u_tkzo_state();
  // Every field gets a different non-zero value, so one that is skipped or swapped by the copy
  // shows up below.
  a->start = 4, a->end = 6, a->length = 3, a->counter = 7, a->counter2 = 8, a->byte_flag = 9;
  a->cursor = 10, a->token_type = 2, a->kind_value1 = 11, a->kind_value2 = 12, a->extra_flag = 1;
  set_d_ustring(a->token_text, U(u"tok"));
  set_d_ustring(a->tag_text, U(u"TAG"));
  set_d_ustring(a->extra_text, U(u"x"));
  copy_u_tkzo_state(b, a);
  EXPECT_EQ(std::vector<uint32_t>({b->start, b->end, b->counter, b->counter2, b->byte_flag, b->cursor,
                                   b->kind_value1, b->kind_value2}),
            std::vector<uint32_t>({4, 6, 7, 8, 9, 10, 11, 12}));
  // The source held length 3, type 2 and flag 1; zeros here show that the copy left these at their
  // initial values.
  EXPECT_EQ(b->length, 0u);
  EXPECT_EQ(b->token_type, 0u);
  EXPECT_EQ(b->extra_flag, 0u);
  EXPECT_EQ(text_of(b->token_text), u"tok");
  EXPECT_EQ(text_of(b->tag_text), u"");
  EXPECT_EQ(text_of(b->extra_text), u"");
  release_u_tkzo_state(a, 0);
  release_u_tkzo_state(b, 0);
}

TEST(UTkzoState, Utf8InputGivesByteOffsetsThroughTheEntryTable) {
  auto start = slot_fn<uint32_t (*)(u_tkzo_state*)>(1973);
  auto end = slot_fn<uint32_t (*)(u_tkzo_state*)>(1967);
  auto utf8_token = slot_fn<char* (*)(u_tkzo_state*)>(1971);
  auto extra = slot_fn<int32_t (*)(d_ustring*, u_tkzo_state*)>(1865);
  u_tokenizer_o* t = new_test_kind();
  u_tkzo_state* s = t->new_state(t);

  // 16-bit input: unit indexes.
  ASSERT_EQ(t->first_token(t, s, U(u"xy")), s);
  // The second token is the one checked, as index 1 cannot be confused with a field still at 0.
  ASSERT_EQ(t->next_token(t, s, U(u"xy")), s);
  EXPECT_EQ(start(s), 1u);
  EXPECT_EQ(end(s), 1u);
  EXPECT_EQ(utf8_token(s), nullptr);

  // UTF-8 input: byte offsets of the characters.
  ASSERT_EQ(test_first_utf8(t, s, "\xE4\xB8\xAD" "a"), s);
  EXPECT_EQ(start(s), 0u);
  // The end offset names the first byte of the last character, so a single three-byte character
  // still ends at 0.
  EXPECT_EQ(end(s), 0u);
  EXPECT_STREQ(utf8_token(s), "\xE4\xB8\xAD");
  d_ustring* out = new_d_ustring(4);
  EXPECT_EQ(extra(out, s), 1);
  EXPECT_EQ(text_of(out), u"zh");
  ASSERT_EQ(t->next_token(t, s, s->utf16_input->units), s);
  // One unit, but three bytes, come before "a": unit index 1 maps to byte 3.
  EXPECT_EQ(start(s), 3u);
  EXPECT_EQ(end(s), 3u);
  EXPECT_STREQ(utf8_token(s), "a");
  EXPECT_EQ(extra(out, s), 0);  // no extra text: out untouched
  EXPECT_EQ(text_of(out), u"zh");
  EXPECT_EQ(t->next_token(t, s, s->utf16_input->units), nullptr);

  // A position the map does not hold reads as 0, never out of bounds.
  s->start = 1000000;
  s->end = 0xFFFFFFFF;
  EXPECT_EQ(start(s), 0u);
  EXPECT_EQ(end(s), 0u);
  free_d_ustring(out);
  // The state goes before the tokenizer, whose record holds the function being called.
  t->free_state(t, s, 0);
  free_mem(t);
}

TEST(UTkzoState, TokenizeToArraysThroughTheEntryTable) {
  auto to_arrays = slot_fn<uint32_t (*)(d_ustring*, int_array*, const uint16_t*, u_tokenizer_o*, u_tkzo_state*)>(1860);
  u_tokenizer_o* t = new_test_kind();
  u_tkzo_state* s = t->new_state(t);
  // Both outputs start too small for the result, so the call has to grow them.
  d_ustring* out = new_d_ustring(2);
  int_array* record = new_int_array(1);

  EXPECT_EQ(to_arrays(out, record, U(u"\u4E2Da"), t, s), 2u);
  std::vector<int32_t> got;
  for (uint32_t i = 0; i < 16; i++) got.push_back(get_int_array(record, i));
  // Eight numbers per token: start, end, then offset and length in out of the token, its tag and
  // its extra text. For the second token "a" these are 1, 1, then 6 and 1, then 7 and 5 for
  // "ASCII". Having no extra text, it gets offset 100000000 with length 0.
  EXPECT_EQ(got, (std::vector<int32_t>{0, 0, 0, 1, 1, 3, 4, 2, 1, 1, 6, 1, 7, 5, 100000000, 0}));
  EXPECT_EQ(text_of(out), u"\u4E2D" u"CJKzhaASCII");

  // An empty text also has to clear what the previous call left in out.
  EXPECT_EQ(to_arrays(out, record, U(u""), t, s), 0u);
  EXPECT_EQ(out->units[0], 0);

  free_array(record);
  free_d_ustring(out);
  t->free_state(t, s, 0);
  free_mem(t);
}

}  // namespace
