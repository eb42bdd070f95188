/*
 * Exercises three containers that chain entries per integer key: byte entries per id, fixed-size
 * records per key, and 32-bit value lists per key that can also go through a stream. The id_table
 * cases fetch creation, storing, get-all and freeing by number through slot_fn and call the
 * remaining functions directly. Entries are stored under interleaved keys, so a read has to follow
 * a key's chain instead of taking neighbours in the data. The list map is also written to a
 * temporary file and read back, and damaged images of it must be refused with one reported error.
 */
#include "base/static_tables/id_table.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/int_lists_map.h"
#include "base/static_tables/int_multimap.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using new_fn = id_table* (*)(int32_t);
using put_fn = int32_t (*)(id_table*, uint32_t, uint32_t, const void*);
using get_all_fn = uint32_t (*)(d_strings*, uint32_t, const id_table*, d_string*);
using free_fn = void (*)(id_table*);

// Takes the length from size and not from a NUL, so that an entry with a NUL inside it is compared
// whole.
std::string entry(d_string* out, uint32_t size) { return std::string(out->buf, size); }

TEST(IdTable, NewestFirstThroughTheEntryTable) {
  auto make = slot_fn<new_fn>(1149);
  auto put = slot_fn<put_fn>(1199);
  auto get_all = slot_fn<get_all_fn>(1107);
  auto release = slot_fn<free_fn>(1200);
  id_table* t = make(0);
  // Size 2 counts the literal's NUL, which is why the entry can be compared as a C string after it
  // is copied out.
  EXPECT_EQ(put(t, 3, 2, "A"), 1);
  EXPECT_EQ(put(t, 3, 2, "B"), 1);
  // The highest id stored is 3, so the id count is 4: ids 0 to 2 lie below it without entries, 4
  // is the first one past it and 99 is far past. Both kinds must count 0.
  for (uint32_t id : {0u, 1u, 2u, 4u, 99u}) EXPECT_EQ(get_count_id_table(id, t), 0u) << id;
  EXPECT_EQ(get_count_id_table(3, t), 2u);

  d_string* out = new_d_string(1);
  EXPECT_EQ(get_id_table(out, 3, 0, t), 2u);
  EXPECT_STREQ(out->buf, "B");
  EXPECT_EQ(get_id_table(out, 3, 1, t), 2u);
  EXPECT_STREQ(out->buf, "A");
  // Id 3 holds two entries, so k = 2 is the first index out of range. Id 2 is within the id count
  // but empty; id 7 lies beyond it.
  EXPECT_EQ(get_id_table(out, 3, 2, t), 0u);
  EXPECT_EQ(get_id_table(out, 2, 0, t), 0u);
  EXPECT_EQ(get_id_table(out, 7, 0, t), 0u);

  d_strings* list = new_d_strings(4);
  EXPECT_EQ(get_all(list, 3, t, nullptr), 2u);
  EXPECT_STREQ(get_d_strings(nullptr, list, 0), "B");
  EXPECT_STREQ(get_d_strings(nullptr, list, 1), "A");
  EXPECT_EQ(get_all(list, 1, t, nullptr), 0u);

  // A text ends at its first NUL within the entry, and never runs past an entry without one.
  put(t, 0, 5, "ab\0cd");
  // Size 3 leaves out XYZ and the literal's NUL, so only the stored size can end this text.
  put(t, 0, 3, "xyzXYZ");
  d_string* scratch = new_d_string(2);
  EXPECT_EQ(get_all(list, 0, t, scratch), 2u);
  EXPECT_STREQ(get_d_strings(nullptr, list, 0), "xyz");
  EXPECT_STREQ(get_d_strings(nullptr, list, 1), "ab");
  // k = 1 is the older entry of id 0. This getter returns all 5 bytes, where the list above kept
  // just the text before the NUL.
  EXPECT_EQ(get_id_table(out, 0, 1, t), 5u);
  EXPECT_EQ(entry(out, 5), std::string("ab\0cd", 5));

  // Many entries grow the data; each stays readable.
  for (uint32_t i = 0; i < 2000; i++) {
    std::string text = "entry " + std::to_string(i);
    // Ids 10 to 22 take turns, so the entries of one id lie 13 puts apart in the data.
    ASSERT_EQ(put(t, 10 + i % 13, (uint32_t)text.size() + 1, text.c_str()), 1);
  }
  // Id 22 takes i = 12, 25, ..., 1988, which is 153 entries, the same as 2000 / 13 rounded down.
  // Its newest entry is therefore 1988, and its oldest, at k = 152, is 12.
  EXPECT_EQ(get_count_id_table(22, t), 2000u / 13);
  EXPECT_GT(get_id_table(out, 22, 0, t), 0u);
  EXPECT_STREQ(out->buf, "entry 1988");
  EXPECT_GT(get_id_table(out, 22, 2000 / 13 - 1, t), 0u);
  EXPECT_STREQ(out->buf, "entry 12");

  // Id 3 must read as unknown after the reset, and the next entry stored must form a chain of one.
  reset_id_table(t);
  EXPECT_EQ(get_count_id_table(3, t), 0u);
  put(t, 1, 2, "C");
  EXPECT_EQ(get_id_table(out, 1, 0, t), 2u);
  EXPECT_STREQ(out->buf, "C");
  EXPECT_EQ(get_id_table(out, 1, 1, t), 0u);

  free_d_string(out);
  free_d_string(scratch);
  free_d_strings(list, 0);
  release(t);
  release(nullptr);
}

// The id's entries from its head along the next offsets, as users of chained tables read them.
std::vector<std::string> chain(const id_table* t, uint32_t id) {
  std::vector<std::string> out;
  d_string* s = new_d_string(4);
  int32_t pos = get_int_array(t->heads, id);
  // Chained data starts at offset 1, so a head of 0 means no entry. It is turned into the end mark
  // -1 here so that the loop below does not run.
  if (pos == 0) pos = -1;
  while (pos != -1) {
    // No entry in these tests is 99 bytes long, so a read that left size alone would show up as a
    // wrong text.
    uint32_t size = 99;
    pos = read_entry_id_table(s, &size, pos, t);
    out.emplace_back(s->buf, size);
  }
  free_d_string(s);
  return out;
}

TEST(IdTable, ChainedOrderReadsOldestFirst) {
  auto put = slot_fn<put_fn>(1199);
  id_table* t = slot_fn<new_fn>(1149)(1);
  // Byte 0 is already taken up in an empty chained table, which keeps offset 0 free to mean "no
  // entry".
  EXPECT_EQ(t->used, 1u);
  put(t, 2, 2, "a1");
  put(t, 0, 2, "b1");
  put(t, 2, 2, "a2");
  put(t, 2, 3, "a3!");
  EXPECT_EQ(chain(t, 2), (std::vector<std::string>{"a1", "a2", "a3!"}));
  EXPECT_EQ(chain(t, 0), (std::vector<std::string>{"b1"}));
  EXPECT_TRUE(chain(t, 1).empty());
  EXPECT_EQ(get_count_id_table(2, t), 3u);

  uint32_t size = 7;
  d_string* s = new_d_string(4);
  // The end mark and an offset outside the data are told apart by the result, 0 against -1. Both
  // must set size to 0, which the preset 7 brings to light.
  EXPECT_EQ(read_entry_id_table(s, &size, -1, t), 0);
  EXPECT_EQ(size, 0u);
  size = 7;
  EXPECT_EQ(read_entry_id_table(s, &size, (int32_t)t->used, t), -1);  // outside the data
  EXPECT_EQ(size, 0u);

  {
    capture_errors errors;
    d_strings* list = new_d_strings(4);
    // Both getters work newest first only, so each must return 0 and report once on a chained
    // table, which makes two errors. The text is compared without its closing newline.
    EXPECT_EQ(slot_fn<get_all_fn>(1107)(list, 2, t, nullptr), 0u);
    EXPECT_EQ(get_id_table(s, 2, 0, t), 0u);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "not implemented yet!"}));
    EXPECT_EQ(errors[1], (std::pair<uint32_t, std::string>{0, "not implemented yet!"}));
    free_d_strings(list, 0);
  }

  reset_id_table(t);
  // The reset goes back to 1 and not to 0; otherwise the next entry would land at offset 0 and
  // read as "none".
  EXPECT_EQ(t->used, 1u);
  EXPECT_TRUE(chain(t, 2).empty());
  put(t, 2, 2, "c1");
  put(t, 2, 2, "c2");
  EXPECT_EQ(chain(t, 2), (std::vector<std::string>{"c1", "c2"}));
  free_d_string(s);
  slot_fn<free_fn>(1200)(t);
}

// ---- int_multimap

TEST(IntMultimap, RecordsPerKeyNewestFirst) {
  // 8 bytes is the size of the two uint32_t values that rec builds. Its temporary vector lives
  // until the end of the call, which is enough because the map copies the record.
  int_multimap* m = new_int_multimap(8);
  auto rec = [](uint32_t a, uint32_t b) {
    std::vector<uint32_t> r{a, b};
    return r;
  };
  EXPECT_EQ(add_int_multimap(m, 2, rec(1, 2).data()), 1);
  EXPECT_EQ(add_int_multimap(m, 0, rec(3, 4).data()), 1);
  EXPECT_EQ(add_int_multimap(m, 2, rec(5, 6).data()), 1);
  d_string* out = new_d_string(1);
  EXPECT_EQ(get_values_int_multimap(out, 2, m, nullptr), 2u);
  std::vector<uint32_t> got(4);
  memcpy(got.data(), out->buf, 16);
  EXPECT_EQ(got, (std::vector<uint32_t>{5, 6, 1, 2}));
  EXPECT_EQ(get_values_int_multimap(out, 0, m, nullptr), 1u);
  // Key 1 lies below the key count of 3 but has no records; key 9 lies beyond it.
  EXPECT_EQ(get_values_int_multimap(out, 1, m, nullptr), 0u);
  EXPECT_EQ(get_values_int_multimap(out, 9, m, nullptr), 0u);

  for (uint32_t i = 0; i < 3000; i++) ASSERT_EQ(add_int_multimap(m, 500 + i % 3, rec(i, i * 2).data()), 1);
  // Key 501 takes i = 1, 4, ..., 2998, which is 1000 records. The newest comes first, and the
  // oldest, {1, 2}, is record 999 at byte 7992.
  EXPECT_EQ(get_values_int_multimap(out, 501, m, nullptr), 1000u);
  memcpy(got.data(), out->buf, 8);
  EXPECT_EQ(got[0], 2998u);
  memcpy(got.data(), out->buf + 8 * 999, 8);
  EXPECT_EQ(got[0], 1u);
  EXPECT_EQ(got[1], 2u);

  reset_int_multimap(m);
  EXPECT_EQ(get_values_int_multimap(out, 2, m, nullptr), 0u);
  add_int_multimap(m, 2, rec(7, 8).data());
  EXPECT_EQ(get_values_int_multimap(out, 2, m, nullptr), 1u);
  free_d_string(out);
  free_int_multimap(m);
}

// ---- int_lists_map

std::vector<int32_t> values_of(const int_lists_map* m, uint32_t key) {
  int_array* out = new_int_array(1);
  // The returned number tells how many items are values; the array itself may be larger.
  uint32_t n = get_values_int_lists_map(out, key, m);
  std::vector<int32_t> v(out->items, out->items + n);
  free_array(out);
  return v;
}

// Returns the stream at its start, ready for reading; the caller closes it.
FILE* written(const int_lists_map* m) {
  FILE* f = tmpfile();
  EXPECT_EQ(write_int_lists_map(f, m), 1);
  rewind(f);
  return f;
}

TEST(IntListsMap, OrderFileAndGrowth) {
  for (int32_t append : {1, 0}) {
    // Room for one key only, so that keys 1 and 300 both have to grow the arrays.
    int_lists_map* m = new_int_lists_map(1, append);
    EXPECT_EQ(add_int_lists_map(m, 1, 10), 1);
    add_int_lists_map(m, 1, 11);
    add_int_lists_map(m, 0, 5);
    add_int_lists_map(m, 1, 12);
    add_int_lists_map(m, 300, 7);
    std::vector<int32_t> key1 = append ? std::vector<int32_t>{10, 11, 12} : std::vector<int32_t>{12, 11, 10};
    EXPECT_EQ(values_of(m, 1), key1);
    EXPECT_EQ(values_of(m, 0), std::vector<int32_t>{5});
    EXPECT_TRUE(values_of(m, 2).empty());
    EXPECT_TRUE(values_of(m, 301).empty());
    EXPECT_EQ(values_of(m, 300), std::vector<int32_t>{7});

    FILE* f = written(m);
    fseek(f, 0, SEEK_END);
    // Three header words take 12 bytes, and 301 keys take 4 bytes each in heads, counts and tails.
    // Five pairs use 10 cells, or 11 in append order, where cell 0 is left out.
    EXPECT_EQ(ftell(f), (long)(12 + 301 * 12 + m->used * 4));
    rewind(f);
    int_lists_map* back = read_int_lists_map(f);
    fclose(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->append_order, append);
    EXPECT_EQ(values_of(back, 1), key1);
    EXPECT_EQ(back->heads->size, 2u * 301);
    // A map read back goes on growing its chains.
    add_int_lists_map(back, 1, 13);
    add_int_lists_map(back, 0, 6);
    std::vector<int32_t> more = append ? std::vector<int32_t>{10, 11, 12, 13} : std::vector<int32_t>{13, 12, 11, 10};
    EXPECT_EQ(values_of(back, 1), more);
    EXPECT_EQ(values_of(back, 0), (append ? std::vector<int32_t>{5, 6} : std::vector<int32_t>{6, 5}));
    free_int_lists_map(back);
    free_int_lists_map(m);
  }
}

TEST(IntListsMap, MalformedFilesAreRefused) {
  // Newest first, one key with values 20 then 21: cells (0, 20), (0, 21), head 2.
  std::vector<uint8_t> good = le_words({0, 1, 4, 2, 2, 0, 0, 20, 0, 21});
  {
    // The unaltered image must load, so that a refusal below can be put down to the altered word.
    FILE* f = stream_with(good);
    int_lists_map* m = read_int_lists_map(f);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(values_of(m, 0), (std::vector<int32_t>{21, 20}));
    free_int_lists_map(m);
    fclose(f);
  }
  struct row {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // With 4 cells used, a head of 6 or a next cell of 9 points outside, and a count of 3 exceeds
  // the 2 pairs that fit. The huge counts must be refused from the stream's length.
  std::vector<row> rows = {
      {"head beyond the cells used", le_words({0, 1, 4, 6, 2, 0, 0, 20, 0, 21})},
      {"next cell beyond the cells used", le_words({0, 1, 4, 2, 2, 0, 9, 20, 0, 21})},
      {"tail beyond the cells used", le_words({1, 1, 5, 1, 2, 8, 0, 3, 20, 0, 21})},
      {"count above the pairs", le_words({0, 1, 4, 2, 3, 0, 0, 20, 0, 21})},
      {"unknown order flag", le_words({2, 1, 4, 2, 2, 0, 0, 20, 0, 21})},
      {"huge key count", le_words({0, 0x20000000u, 4})},
      {"huge cell count", le_words({0, 1, 0xFFFFFFF0u, 2, 2, 0})},
      {"empty stream", {}},
  };
  // The 40-byte image is cut at 1, 5, ..., 37 bytes, so that each of its ten words is once the one
  // that breaks off after its first byte.
  for (size_t cut = 1; cut < good.size(); cut += 4)
    rows.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
  for (const row& r : rows) {
    capture_errors errors;
    FILE* f = stream_with(r.bytes);
    EXPECT_EQ(read_int_lists_map(f), nullptr) << r.what;
    ASSERT_EQ(errors.size(), 1u) << r.what;
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Incorrect file type"})) << r.what;
    fclose(f);
  }
}

}  // namespace
