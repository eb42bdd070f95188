/*
 * Checks how string lists and on-demand string arrays store, move and release text, looking at
 * offsets and byte counts as well as the texts read back. Some calls go through numbered slots
 * fetched with slot_fn and others name the function directly; both work on the same records.
 * Expected byte counts start from the single leading NUL and add length plus one for each stored
 * non-empty text, dead ones included until a repack. One test swaps the process-wide memory error
 * handler and must put it back before it ends.
 */
#include "base/dstrings/d_strings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "texts.h"

namespace {

// Each helper looks its slot up when called, not while globals are initialised. That is why uses
// have two pairs of parentheses: new_l()(2) fetches the function, then calls it with 2.
auto new_l = [] { return slot_fn<d_strings* (*)(uint32_t)>(1152); };
auto append_l = [] { return slot_fn<uint32_t (*)(d_strings*, const char*)>(1114); };
auto set_l = [] { return slot_fn<int32_t (*)(d_strings*, uint32_t, const char*)>(1112); };
auto get_l = [] { return slot_fn<const char* (*)(d_string*, const d_strings*, uint32_t)>(1121); };
auto free_l = [] { return slot_fn<void (*)(d_strings*, int32_t)>(1116); };

TEST(DStrings, SetAppendGetThroughTheEntryTable) {
  d_strings* l = new_l()(2);
  EXPECT_EQ(l->count, 0u);
  EXPECT_EQ(l->bytes_used, 1u);
  EXPECT_EQ(slot_fn<uint32_t (*)(void*)>(1123)(l), 0u);  // the shared count accessor

  // Storing at index 3 of an empty list also brings entries 0 to 2 into being, so the count goes
  // from 0 to 4.
  EXPECT_EQ(set_l()(l, 3, ""), 1);
  EXPECT_EQ(l->count, 4u);
  EXPECT_EQ(l->max_index, 3u);
  // Empty entries take no characters of their own: all four offsets point at the shared NUL at 0.
  for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(get_int_array(l->offsets, i), 0);

  // The old text is empty and so shorter, which means the new one is appended: offset 1, and bytes
  // used go from 1 to 7.
  EXPECT_EQ(set_l()(l, 1, "fives"), 1);
  uint32_t off = (uint32_t)get_int_array(l->offsets, 1);
  uint32_t used = l->bytes_used;
  EXPECT_EQ(set_l()(l, 1, "abc"), 1);  // shorter: in place
  EXPECT_EQ((uint32_t)get_int_array(l->offsets, 1), off);
  EXPECT_EQ(l->bytes_used, used);
  // The explicit length of 6 carries the comparison past the NUL, where the "s" of "fives" is
  // still stored.
  EXPECT_EQ(std::string(l->chars->buf + off, 6), std::string("abc\0s\0", 6));  // the old tail stays
  EXPECT_EQ(set_l()(l, 1, "longer"), 1);  // longer: appended, old bytes dead
  EXPECT_EQ((uint32_t)get_int_array(l->offsets, 1), used);
  EXPECT_EQ(l->bytes_used, used + 7);

  // The return value is the new highest index: four entries exist, so this one is 4 and the next
  // 5.
  EXPECT_EQ(append_l()(l, "tail"), 4u);
  EXPECT_EQ(slot_fn<uint32_t (*)(d_strings*, const char*, uint32_t)>(1115)(l, "xy", 2), 5u);
  EXPECT_EQ(texts_of(l), (std::vector<std::string>{"", "longer", "", "", "tail", "xy"}));

  d_string* out = new_d_string(4);
  set_d_string(out, "zzz");
  EXPECT_STREQ(get_l()(out, l, 4), "tail");
  EXPECT_STREQ(out->buf, "tail");
  set_d_string(out, "zzz");
  // Index 9 is past the highest index, 5, so the caller gets "" and out is only cut at its first
  // byte.
  EXPECT_STREQ(get_l()(out, l, 9), "");
  EXPECT_EQ(out->buf[0], 0);
  EXPECT_EQ(out->buf[1], 'z');  // only the first byte is touched
  // This index lies far beyond the offsets array itself, so the getter has to check the index
  // before it reads an offset.
  EXPECT_STREQ(get_d_strings(nullptr, l, 100000), "");

  slot_fn<void (*)(d_strings*, uint32_t, uint32_t)>(1113)(l, 1, 4);
  EXPECT_STREQ(get_d_strings(nullptr, l, 1), "tail");
  slot_fn<void (*)(d_strings*, uint32_t, uint32_t)>(1113)(l, 1, 40);  // nothing beyond the max index
  EXPECT_STREQ(get_d_strings(nullptr, l, 1), "tail");
  slot_fn<void (*)(d_strings*)>(1104)(l);
  EXPECT_EQ(l->count, 0u);
  EXPECT_EQ(l->bytes_used, 1u);
  EXPECT_EQ(l->max_index, 0u);
  free_d_string(out);
  free_l()(l, 0);
}

TEST(DStrings, GrowthOfTheCharactersAndTextsFromTheListItself) {
  d_strings* l = new_d_strings(0);
  // Each "word" takes 5 bytes, so 200 of them with the leading NUL use 1001 bytes, starting from a
  // list made with no room asked for.
  for (int i = 0; i < 200; i++) append_d_strings(l, "word");
  EXPECT_EQ(l->count, 200u);
  EXPECT_GE(l->chars->capacity, (uint64_t)l->bytes_used + 10);
  // A text taken from the list itself survives the growth it causes.
  for (int i = 0; i < 50; i++) append_d_strings(l, get_d_strings(nullptr, l, (uint32_t)i));
  // Entry 249 is the last of the 50 copies and was taken from entry 49.
  EXPECT_STREQ(get_d_strings(nullptr, l, 249), "word");
  // Source and target are both 4 characters long, so this copy is made in place and moves nothing.
  set_d_strings(l, 3, get_d_strings(nullptr, l, 0));
  EXPECT_STREQ(get_d_strings(nullptr, l, 3), "word");
  free_d_strings(l, 0);
}

TEST(DStrings, RemoveCompactAndConcat) {
  d_strings* l = new_d_strings(4);
  // The bytes used are 1 + 2 + 3 + 4 + 3 = 13; removing "dd" gives back its 3 and leaves 10.
  for (const char* t : {"a", "bb", "ccc", "dd"}) append_d_strings(l, t);
  uint32_t used = l->bytes_used;
  slot_fn<void (*)(d_strings*, uint32_t)>(1110)(l, 3);  // the last text: its bytes are given back
  EXPECT_EQ(l->bytes_used, used - 3);
  slot_fn<void (*)(d_strings*, uint32_t)>(1110)(l, 0);  // not last: left dead
  EXPECT_EQ(texts_of(l), (std::vector<std::string>{"bb", "ccc"}));
  EXPECT_EQ(l->max_index, 1u);
  // The slot freed by the shift is set to 0, so an entry that later appears there reads as empty,
  // not as a stale text.
  EXPECT_EQ(get_int_array(l->offsets, 2), 0);
  // Removing "bb" leaves one live text. The repack also drops the bytes of "a", dead since the
  // earlier removal.
  slot_fn<void (*)(d_strings*, uint32_t)>(1109)(l, 0);
  EXPECT_EQ(texts_of(l), (std::vector<std::string>{"ccc"}));
  EXPECT_EQ(l->bytes_used, 5u);  // repacked: the NUL, then "ccc"
  EXPECT_EQ(get_int_array(l->offsets, 0), 1);

  // Compacting set: repacks before growing.
  d_strings* c = new_d_strings(0);
  set_d_strings(c, 0, "0123456789");
  set_d_strings(c, 0, "012345678901234567890");  // the first text is now dead
  uint64_t cap = c->chars->capacity;
  // A text of cap characters cannot fit beside the leading NUL and its own terminator, so the
  // buffer has to grow. Those two bytes are the 2 in cap + 2; neither earlier text of entry 0 may
  // still be counted.
  slot_fn<int32_t (*)(d_strings*, uint32_t, const char*)>(1111)(c, 0, std::string(cap, 'q').c_str());
  EXPECT_EQ(strlen(get_d_strings(nullptr, c, 0)), cap);
  EXPECT_EQ(c->bytes_used, cap + 2);  // nothing dead left behind

  d_strings* src = new_d_strings(4);
  append_d_strings(src, "x");
  append_d_strings(src, "");
  append_d_strings(src, "yz");
  EXPECT_EQ(slot_fn<int32_t (*)(d_strings*, const d_strings*)>(1105)(l, src), 1);
  EXPECT_EQ(texts_of(l), (std::vector<std::string>{"ccc", "x", "", "yz"}));
  // src uses 1 + 2 + 3 = 6 bytes, its empty entry none. Its leading NUL is not copied, so the sum
  // is 5 + 6 - 1 = 10.
  EXPECT_EQ(l->bytes_used, 5u + src->bytes_used - 1);
  EXPECT_EQ(concat_d_strings(l, l), 1);  // with itself
  EXPECT_EQ(texts_of(l), (std::vector<std::string>{"ccc", "x", "", "yz", "ccc", "x", "", "yz"}));

  d_strings* k = slot_fn<d_strings* (*)(const d_strings*)>(1129)(l);
  EXPECT_EQ(k->refcount, 0);
  EXPECT_EQ(texts_of(k), texts_of(l));
  // An append to the clone must not show in l, which proves that the two share no record or
  // buffer.
  append_d_strings(k, "only in the clone");
  EXPECT_EQ(l->count, 8u);

  d_string* out = new_d_string(10);
  auto join = slot_fn<void (*)(const d_strings*, d_string*, char, int32_t)>(1106);
  join(src, out, ',', 0);
  // Without the flag the texts run together and only the last is followed by the separator.
  EXPECT_STREQ(out->buf, "xyz,");
  join(src, out, ',', 1);
  // With the flag the empty entry also gets its comma, and the closing 0 byte is counted in the
  // length: 2 + 1 + 3 + 1 = 7. The result replaces the earlier "xyz,".
  EXPECT_EQ(std::string(out->buf, out->len), std::string("x,,yz,\0", 7));
  join(src, out, 0, 1);  // no separator: nothing happens
  EXPECT_EQ(out->len, 7u);
  free_d_string(out);
  free_d_strings(k, 0);
  free_d_strings(src, 0);
  free_d_strings(c, 0);
  free_d_strings(l, 0);
}

TEST(DStrings, ReferenceCountsAndOwners) {
  d_strings* l = new_d_strings(1);
  l->owner = 7;
  l->refcount = 2;
  free_d_strings(l, 3);  // another owner: nothing
  EXPECT_EQ(l->refcount, 2);
  // The first matching release lowers the count from 2 to 1. The next finds 1 and frees the list,
  // so l must not be read after it.
  free_d_strings(l, 7);
  EXPECT_EQ(l->refcount, 1);
  free_d_strings(l, 7);  // freed (ASan checks)
}

TEST(DStrings, BinaryForms) {
  d_strings* l = new_d_strings(1);
  FILE* f = tmpfile();
  write_d_strings(f, l);
  // An empty list takes 17 bytes: three header words (0, 0 and 1 byte used), one closing offset of
  // 0 and the leading NUL.
  EXPECT_EQ(stream_contents(f), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  fclose(f);
  append_d_strings(l, "ab");
  append_d_strings(l, "");
  append_d_strings(l, "c");
  f = tmpfile();
  write_d_strings(f, l);
  std::vector<uint8_t> block = stream_contents(f);
  FILE* g = tmpfile();
  write_le_d_strings(l, g);
  EXPECT_EQ(stream_contents(g), block);
  // Count 3, highest index 2 and 6 bytes used come first. Offsets 1, 0 and 4 follow with the
  // closing 0, then the characters: the shared NUL, "ab" and "c", each text with its NUL.
  EXPECT_EQ(block, (std::vector<uint8_t>{3, 0, 0, 0, 2, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0,
                                         0, 0, 0, 0, 0, 'a', 'b', 0, 'c', 0}));
  rewind(f);
  d_strings* back = read_le_d_strings(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(texts_of(back), (std::vector<std::string>{"ab", "", "c"}));
  // Reading leaves room to append: 13 offsets are 10 more than the 3 entries, and 16 characters
  // are 10 more than the 6 bytes used.
  EXPECT_EQ(back->offsets->size, 13u);
  EXPECT_GE(back->chars->capacity, 16u);
  rewind(g);
  d_strings* into = new_d_strings(1);
  append_d_strings(into, "old");
  // A given list is refilled and returned itself, so "old" is gone and there is no second list to
  // free.
  EXPECT_EQ(read_into_d_strings(into, g), into);
  EXPECT_EQ(texts_of(into), (std::vector<std::string>{"ab", "", "c"}));
  fclose(f);
  fclose(g);
  free_d_strings(into, 0);
  free_d_strings(back, 0);
  free_d_strings(l, 0);
}

TEST(DStrings, PoolsHandOutClearedLists) {
  object_pool* pool = new_pool();
  auto take = slot_fn<d_strings* (*)(object_pool*)>(1130);
  d_strings* a = take(pool);
  // The first list is still in use, so the pool has to make another.
  d_strings* b = take(pool);
  EXPECT_NE(a, b);
  append_d_strings(a, "used");
  recycle_item_pool(pool, a);
  // Once recycled, a is the first list not in use and is handed out again, this time emptied.
  EXPECT_EQ(take(pool), a);
  EXPECT_EQ(a->count, 0u);
  pool->refcount = 2;
  pool->owner = 4;
  // At a count of 2 the owner must match: 5 is not 4, so nothing changes.
  slot_fn<void (*)(object_pool*, int32_t)>(1132)(pool, 5);
  EXPECT_EQ(pool->refcount, 2);
  free_d_strings_pool(pool, 4);
  EXPECT_EQ(pool->refcount, 1);
  free_d_strings_pool(pool, 9);  // the last release frees, whatever the owner

  object_pool* upool = new_pool();
  d_ustring* u = take_d_ustring_pool(upool);
  append_chars_d_ustring(u, "kept");
  recycle_item_pool(upool, u);
  EXPECT_EQ(take_d_ustring_pool(upool), u);
  EXPECT_EQ(u->length, 4u);  // returned with its old contents
  free_d_ustring_pool(upool, 0);
}

TEST(DStringArray, EntriesOnDemand) {
  d_string_array* a = new_d_string_array(2);
  EXPECT_EQ(get_d_string_array(a, 5), nullptr);
  // The entry is made for 5 + 10 = 15 characters and shows a capacity of 16. The 30-character text
  // stored next has to grow it.
  d_string* e = set_d_string_array(a, 5, "hello");
  EXPECT_EQ(e->capacity, 16u);
  EXPECT_EQ(a->highest, 5u);
  EXPECT_STREQ(get_d_string_array(a, 5), "hello");
  set_d_string_array(a, 5, "a much longer text than before");
  EXPECT_STREQ(get_d_string_array(a, 5), "a much longer text than before");
  set_d_string_array(a, 1, "x");
  // Filling a lower index leaves the highest index alone.
  EXPECT_EQ(a->highest, 5u);
  clear_d_string_array(a);
  // Clearing keeps the entry and empties its text, so the result is "" and not the null of a
  // missing entry.
  EXPECT_STREQ(get_d_string_array(a, 5), "");
  a->owner = 2;
  free_d_string_array(a, 1);  // another owner: nothing
  free_d_string_array(a, 2);
}

}  // namespace

namespace {

TEST(DStrings, CharactersThatCannotGrowLeaveTheListUnchanged) {
  d_strings* l = new_d_strings(4);
  append_d_strings(l, "a");
  d_strings* src = new_d_strings(0);
  append_d_strings(src, "a text long enough to need room");
  capture_errors errors;
  // The writers can only return a failure value if the handler returns; abort_on_error_mem is put
  // back once the failing calls are done.
  set_error_handler_mem(capture_errors::handler);  // a memory handler that returns
  uint64_t cap = l->chars->capacity;
  // As long as the whole capacity, this text cannot fit beside the leading NUL and a terminator,
  // so each writer given it must ask for memory.
  std::string big(cap, 'w');
  {
    // The scope ends before the list is inspected, so only the five writers run under the failing
    // hooks.
    counting_hooks_scope failing(true);
    EXPECT_EQ(append_d_strings(l, big.c_str()), QB_ABSENT);
    EXPECT_EQ(append_n_d_strings(l, big.c_str(), (uint32_t)cap), QB_ABSENT);
    EXPECT_EQ(set_d_strings(l, 0, big.c_str()), 0);
    EXPECT_EQ(set_compact_d_strings(l, 0, big.c_str()), 0);
    EXPECT_EQ(concat_d_strings(l, src), 0);
  }
  set_error_handler_mem(abort_on_error_mem);
  EXPECT_EQ(texts_of(l), (std::vector<std::string>{"a"}));
  // Still the leading NUL, "a" and its terminator: no failed call left a partial text.
  EXPECT_EQ(l->bytes_used, 3u);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].first, 2u);
  free_d_strings(src, 0);
  free_d_strings(l, 0);
}

}  // namespace

namespace {

TEST(DStrings, ClearGivesBackTheBufferOfALongList) {
  d_strings* l = new_d_strings(4);
  std::string word(999, 'k');
  // Each text takes 1000 bytes with its NUL, giving 1,001,001 bytes used, just past the million
  // checked below.
  for (int i = 0; i < 1001; i++) append_d_strings(l, word.c_str());
  EXPECT_GE(l->bytes_used, 1000000u);
  clear_d_strings(l);
  EXPECT_EQ(l->chars->capacity, 1u);
  EXPECT_EQ(l->bytes_used, 1u);
  // After the clear the buffer holds just the leading NUL, so this append shows that the list can
  // grow again from there.
  append_d_strings(l, "again");
  EXPECT_STREQ(get_d_strings(nullptr, l, 0), "again");
  free_d_strings(l, 0);
}

}  // namespace
