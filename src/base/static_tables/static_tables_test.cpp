/*
 * Checks the packed text table and the integer list table against exact words and bytes: building,
 * lookup, file form, image, release and refusal of malformed input. Helpers turn literal rows,
 * texts and words into tables and streams, and capture_errors collects reports so that a test can
 * tell a reported refusal from a silent one. Image tests serialize into vectors of 64-bit words,
 * which gives the 8-byte alignment the images need, and then rebuild with a move and often a
 * range. Built and read tables are released as owner 0, rebuilt ones as owner -1.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/int_lists_map.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

constexpr uint32_t E = QB_LIST_END;

// Little-endian words followed by raw bytes.
std::vector<uint8_t> form(std::vector<uint32_t> words, std::string tail = "") {
  // The tail is a std::string so that it can hold NUL bytes; callers pass its length explicitly.
  std::vector<uint8_t> out = le_words(words);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Empty texts are not set at all, so the tables built from this list also exercise the rule that a
// text the list lacks is stored empty.
d_strings* list_of(std::vector<std::string> texts) {
  d_strings* l = new_d_strings(10);
  for (size_t i = 0; i < texts.size(); i++)
    if (!texts[i].empty()) set_d_strings(l, (uint32_t)i, texts[i].c_str());
  return l;
}

// ---- static_d_strings

TEST(StaticDStrings, PacksTextsWithOffsetsAndRoundTripsItsFile) {
  d_strings* l = list_of({"a", "", "bc"});
  static_d_strings* t = new_static_d_strings(3, l);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 3u);
  // "a" with its NUL takes bytes 0 and 1, the empty text is the single NUL at 2, and "bc" starts
  // at 3 and ends with its NUL at 5, six bytes in all.
  EXPECT_EQ(std::vector<uint32_t>(t->offsets, t->offsets + 3), (std::vector<uint32_t>{0, 2, 3}));
  EXPECT_EQ(std::string(t->bytes, t->byte_count), std::string("a\0\0bc\0", 6));
  EXPECT_STREQ(get_static_d_strings(1, t), "");
  EXPECT_STREQ(get_static_d_strings(2, t), "bc");
  EXPECT_EQ(get_static_d_strings(3, t), nullptr);

  FILE* f = tmpfile();
  write_static_d_strings(f, t);
  std::vector<uint8_t> bytes = stream_contents(f);
  // The words are tag, version, count 3, the three offsets and the byte count 6, followed by the
  // raw bytes.
  EXPECT_EQ(bytes, form({9234323, 1, 3, 0, 2, 3, 6}, std::string("a\0\0bc\0", 6)));
  rewind(f);
  static_d_strings* back = read_static_d_strings(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->count, 3u);
  EXPECT_EQ(back->byte_count, 6u);
  EXPECT_EQ(memcmp(back->offsets, t->offsets, 12), 0);
  EXPECT_EQ(memcmp(back->bytes, t->bytes, 6), 0);
  fclose(f);

  // Texts beyond the list are stored empty; no table for n = 0.
  static_d_strings* longer = new_static_d_strings(5, l);
  // Five texts from a list of three add two empty ones, each a single NUL: 6 + 2 = 8 bytes.
  EXPECT_STREQ(get_static_d_strings(4, longer), "");
  EXPECT_EQ(longer->byte_count, 8u);
  EXPECT_EQ(new_static_d_strings(0, l), nullptr);

  // An empty table writes and reads back empty.
  static_d_strings* empty = new_empty_static_d_strings();
  f = tmpfile();
  write_static_d_strings(f, empty);
  // Just four words: with no texts, the count and the byte count are both 0 and nothing follows
  // either.
  EXPECT_EQ(stream_contents(f), form({9234323, 1, 0, 0}));
  rewind(f);
  static_d_strings* empty_back = read_static_d_strings(f);
  ASSERT_NE(empty_back, nullptr);
  // Index 0 is not below a count of 0, so the answer is null and not an empty text.
  EXPECT_EQ(get_static_d_strings(0, empty_back), nullptr);
  fclose(f);

  for (static_d_strings* x : {t, back, longer, empty, empty_back}) free_static_d_strings(x, 0);
  free_d_strings(l, 0);
}

TEST(StaticDStrings, MalformedFilesAreRefused) {
  // The explicit length 6 matters: built from the literal alone, the string would stop at the
  // first NUL.
  const std::string b("a\0\0bc\0", 6);
  struct row {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* text;
  };
  // The form announces 6 bytes of text, but only 4 remain after the cut.
  std::vector<uint8_t> cut = form({9234323, 1, 3, 0, 2, 3, 6}, b);
  cut.resize(cut.size() - 2);
  // Each row changes one thing in a form and names the exact report expected. The number in a type
  // report is the tag read, hence 9238746 for another table's tag and 0 for an empty stream; a
  // version report shows the version. An offset of 6 with 6 bytes is refused because not even a
  // NUL is left there.
  const row rows[] = {
      {"offset past the bytes", form({9234323, 1, 3, 0, 2, 7, 6}, b), "Incorrect file type (9234323)"},
      {"offset at the byte count, not last", form({9234323, 1, 3, 0, 6, 3, 6}, b),
       "Incorrect file type (9234323)"},
      {"cut inside the bytes", cut, "Incorrect file type (9234323)"},
      {"cut inside the offsets", form({9234323, 1, 3, 0, 2}), "Incorrect file type (9234323)"},
      {"huge count", form({9234323, 1, 0xFFFFFFF0u, 0}), "Incorrect file type (9234323)"},
      {"huge byte count", form({9234323, 1, 1, 0, 0x7FFFFFFFu}, "x"), "Incorrect file type (9234323)"},
      {"last byte not NUL", form({9234323, 1, 1, 0, 2}, "ab"), "Incorrect file type (9234323)"},
      {"offsets without bytes", form({9234323, 1, 1, 0, 0}), "Incorrect file type (9234323)"},
      {"version 2", form({9234323, 2, 3, 0, 2, 3, 6}, b), "Unknown version (2)"},
      {"wrong tag", form({9238746, 1, 0, 0}), "Incorrect file type (9238746)"},
      {"empty stream", {}, "Incorrect file type (0)"},
  };
  for (const row& r : rows) {
    // Created anew for each row, so the count of one below belongs to this form alone.
    capture_errors errors;
    FILE* f = stream_with(r.bytes);
    EXPECT_EQ(read_static_d_strings(f), nullptr) << r.what;
    ASSERT_EQ(errors.size(), 1u) << r.what;
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_EQ(errors[0].second, r.text) << r.what;
    fclose(f);
  }
}

TEST(StaticDStrings, ImageAndRelease) {
  d_strings* l = list_of({"a", "", "bc"});
  static_d_strings* t = new_static_d_strings(3, l);
  uint64_t size = get_serialized_size_static_d_strings(t);
  // The record takes 40 bytes, three offsets take 12 rounded up to 16, and six text bytes are
  // rounded up to 8.
  EXPECT_EQ(size, 40u + 16u + 8u);
  std::vector<uint64_t> buf(size / 8);
  EXPECT_EQ(serialize_static_d_strings(buf.data(), t), size);
  const static_d_strings* image = (const static_d_strings*)buf.data();
  // The offsets follow the 40-byte record directly and the texts start at 40 + 16 = 56. The
  // pointers hold addresses in this buffer, so the image can be used in place.
  EXPECT_EQ((const char*)image->offsets, (const char*)buf.data() + 40);
  EXPECT_EQ(image->bytes, (const char*)buf.data() + 56);
  EXPECT_STREQ(get_static_d_strings(2, image), "bc");
  // The texts fill bytes 56 to 61, which leaves 62 and 63 as padding.
  EXPECT_EQ(memcmp((const char*)buf.data() + 62, "\0\0", 2), 0);  // padding is zero

  // Two holders under owner 5: the wrong owner changes nothing, the first right release lowers the
  // count to 1 and the second frees the table.
  t->refcount = 2;
  t->owner = 5;
  free_static_d_strings(t, 0);  // another owner: nothing
  EXPECT_EQ(t->refcount, 2u);
  free_static_d_strings(t, 5);
  EXPECT_EQ(t->refcount, 1u);
  free_static_d_strings(t, 5);  // frees (ASan checks)
  free_d_strings(l, 0);
}

TEST(StaticDStrings, ImageRebuildChecksEveryOffset) {
  d_strings* l = list_of({"a", "", "bc", "d"});
  static_d_strings* t = new_static_d_strings(4, l);  // offsets 0 2 3 6, 8 bytes
  const uint64_t size = get_serialized_size_static_d_strings(t);
  struct row {
    const char* what;
    uint32_t index;  // the offset changed
    uint32_t offset;
    bool kept;
  };
  // The 8 text bytes have indices 0 to 7. Offset 7 is the final NUL, which reads as an empty text
  // and is accepted; offset 8 is one past it and is refused wherever in the table it sits.
  const row rows[] = {
      {"as written", 1, 2, true},
      {"last byte of the texts", 3, 7, true},
      {"at the byte count, in the middle", 1, 8, false},
      {"far past the bytes, first", 0, 0xFFFFFFFFu, false},
      {"at the byte count, last", 3, 8, false},
  };
  for (const row& r : rows) {
    // A fresh image for each row, so one changed offset does not carry over to the next.
    std::vector<uint64_t> buf(size / 8);
    serialize_static_d_strings(buf.data(), t);
    static_d_strings* image = (static_d_strings*)buf.data();
    image->offsets[r.index] = r.offset;
    capture_errors errors;
    image_range range{buf.data(), (const uint8_t*)buf.data() + size};
    // The move has distance 0 because the image is used where it was written; what differs between
    // rows is the changed offset alone.
    static_d_strings* back = offset_pointers_in_range_static_d_strings(image, image_move{0, 1}, nullptr, range);
    EXPECT_EQ(back != nullptr, r.kept) << r.what;
    if (back) {
      // The kept rows alter index 1 or 3, so text 2 must still read as before.
      EXPECT_STREQ(get_static_d_strings(2, back), "bc") << r.what;
      // Releases the rebuilt record; the offsets and texts belong to buf.
      free_static_d_strings(back, -1);
    } else {
      ASSERT_EQ(errors.size(), 1u) << r.what;
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type"))) << r.what;
    }
  }
  free_static_d_strings(t, 0);
  free_d_strings(l, 0);
}

// ---- static_int_lists

array_2d* rows_of(std::vector<std::vector<uint32_t>> rows, std::vector<bool> missing = {}) {
  array_2d* t = new_array_2d((uint32_t)rows.size());
  for (size_t r = 0; r < rows.size(); r++) {
    // The slot is left unset, which makes this a missing row and not an empty one.
    if (r < missing.size() && missing[r]) continue;
    int_array* a = new_int_array((uint32_t)rows[r].size());
    // Set to 0 so that the size afterwards reflects the cells stored below, not the room asked
    // for.
    a->size = 0;
    for (size_t c = 0; c < rows[r].size(); c++) set_int_array(a, (uint32_t)c, (int32_t)rows[r][c]);
    set_ptr_array(t->rows, (uint32_t)r, a);
  }
  t->top = (int32_t)rows.size();
  return t;
}

void free_rows(array_2d* t) {
  // The rows go first, since their pointers are held in the array freed next.
  for (uint32_t r = 0; r < t->rows->size; r++) free_array(get_ptr_array(t->rows, r));
  free_array(t->rows);
  free_mem(t);
}

std::vector<uint32_t> values_of(const static_int_lists* t) {
  return std::vector<uint32_t>(t->values, t->values + t->value_count);
}

// The lookups of the table built from rows (5, 7, end) and (end).
void expect_two_lists(const static_int_lists* t) {
  // Fits tables made either way, because lookups go by length: index 2 of list 0 must be absent
  // even in a table made from rows, where the end marker is stored at that place.
  EXPECT_EQ(t->list_count, 2u);
  EXPECT_EQ(get_length_static_int_lists(t, 0), 2u);
  EXPECT_EQ(get_length_static_int_lists(t, 1), 0u);
  EXPECT_EQ(get_length_static_int_lists(t, 2), 0u);
  EXPECT_EQ(get_static_int_lists(t, 0, 0), 5u);
  EXPECT_EQ(get_static_int_lists(t, 0, 1), 7u);
  EXPECT_EQ(get_static_int_lists(t, 0, 2), QB_ABSENT);
  EXPECT_EQ(get_static_int_lists(t, 1, 0), QB_ABSENT);
  EXPECT_EQ(get_static_int_lists(t, 2, 0), QB_ABSENT);
}

TEST(StaticIntLists, BuiltFromRowsKeepsEndMarkers) {
  array_2d* rows = rows_of({{5, 7, E}, {E}});
  static_int_lists* t = new_static_int_lists(rows, 2);
  ASSERT_NE(t, nullptr);
  expect_two_lists(t);
  // List 1 starts at 3 because list 0 takes its two values and a marker.
  EXPECT_EQ(std::vector<uint32_t>(t->offsets, t->offsets + 2), (std::vector<uint32_t>{0, 3}));
  EXPECT_EQ(values_of(t), (std::vector<uint32_t>{5, 7, E, E}));
  free_static_int_lists(t, 0);
  free_rows(rows);

  // Rows without a marker end with their entries; missing rows are empty lists;
  // cells after a marker are not copied.
  rows = rows_of({{1, 2}, {}, {3, E, 9}}, {false, true, false});
  // Four rows are asked for and three given, so the last list is empty like the missing row 1.
  t = new_static_int_lists(rows, 4);
  EXPECT_EQ(t->list_count, 4u);
  // Row by row: 1, 2 and an added marker; a marker alone for the missing row; 3 and its own
  // marker, with the 9 behind it dropped; a marker for the row beyond the end.
  EXPECT_EQ(values_of(t), (std::vector<uint32_t>{1, 2, E, E, 3, E, E}));
  EXPECT_EQ(get_length_static_int_lists(t, 0), 2u);
  EXPECT_EQ(get_length_static_int_lists(t, 2), 1u);
  EXPECT_EQ(get_static_int_lists(t, 2, 0), 3u);
  free_static_int_lists(t, 0);
  free_rows(rows);
}

TEST(StaticIntLists, BuilderGivesTheSameListsWithoutMarkers) {
  // Room for one list is requested and two are added, so the starting size does not act as a
  // limit.
  static_int_lists* t = new_builder_static_int_lists(1);
  const uint32_t first[] = {5, 7};
  EXPECT_EQ(add_list_static_int_lists(t, first, 2), 1);
  EXPECT_EQ(add_list_static_int_lists(t, nullptr, 0), 1);
  EXPECT_EQ(get_static_int_lists(t, 0, 0), QB_ABSENT);  // not finished yet
  EXPECT_EQ(finish_static_int_lists(t), 1);
  expect_two_lists(t);
  // Unlike the table made from rows, the values hold no markers, yet the lookups above give the
  // same answers.
  EXPECT_EQ(values_of(t), (std::vector<uint32_t>{5, 7}));
  EXPECT_EQ(t->build_lengths, nullptr);
  EXPECT_EQ(add_list_static_int_lists(t, first, 2), 0);  // finished tables take no lists
  free_static_int_lists(t, 0);

  // Many lists grow the builder arrays.
  t = new_builder_static_int_lists(2);
  std::vector<uint32_t> v;
  // v gains a value before each add and so holds i + 1 of them, at least the i % 7 that are taken.
  // The lists hold 1494 values together, far above the starting room of 6.
  for (uint32_t i = 0; i < 500; i++) {
    v.push_back(i);
    ASSERT_EQ(add_list_static_int_lists(t, v.data(), i % 7), 1);
  }
  finish_static_int_lists(t);
  EXPECT_EQ(t->list_count, 500u);
  // 499 = 71 * 7 + 2, so the last list holds v[0] and v[1], which are 0 and 1.
  EXPECT_EQ(get_length_static_int_lists(t, 499), 499u % 7);
  EXPECT_EQ(get_static_int_lists(t, 499, 1), 1u);
  free_static_int_lists(t, 0);
}

TEST(StaticIntLists, FileRoundTripAndMalformedFiles) {
  array_2d* rows = rows_of({{5, 7, E}, {E}});
  static_int_lists* t = new_static_int_lists(rows, 2);
  FILE* f = tmpfile();
  write_static_int_lists(f, t);
  // After tag and version come 2 lists and 4 values, then lengths 2, 0, offsets 0, 3 and the
  // values with both markers.
  std::vector<uint8_t> good = form({9238746, 1, 2, 4, 2, 0, 0, 3, 5, 7, E, E});
  EXPECT_EQ(stream_contents(f), good);
  rewind(f);
  static_int_lists* back = read_static_int_lists(f);
  ASSERT_NE(back, nullptr);
  expect_two_lists(back);
  EXPECT_EQ(values_of(back), values_of(t));
  fclose(f);

  // A table still building is written as if finished.
  static_int_lists* b = new_builder_static_int_lists(4);
  const uint32_t first[] = {5, 7};
  add_list_static_int_lists(b, first, 2);
  add_list_static_int_lists(b, nullptr, 0);
  f = tmpfile();
  write_static_int_lists(f, b);
  // Without markers there are 2 values, and the empty list starts at 2, where the values end.
  EXPECT_EQ(stream_contents(f), form({9238746, 1, 2, 2, 2, 0, 0, 2, 5, 7}));
  fclose(f);

  // Malformed forms give null without a report.
  capture_errors errors;
  // The two forms with changed list words keep a valid size, so it is the check of the lists that
  // refuses them: in one, list 1 has length 3 at offset 3 where one value is left; in the other,
  // an empty list has an offset far past the values. The huge counts announce more than the stream
  // holds.
  std::vector<std::vector<uint8_t>> bad = {
      form({9238747, 1, 2, 4, 2, 0, 0, 3, 5, 7, E, E}),  // tag
      form({9238746, 2, 2, 4, 2, 0, 0, 3, 5, 7, E, E}),  // version
      form({9238746, 1, 2, 4, 2, 0, 0, 3, 5, 7, E}),     // cut
      form({9238746, 1, 2, 4, 2, 3, 0, 3, 5, 7, E, E}),  // list 0 runs past the values
      form({9238746, 1, 2, 4, 2, 0, 0, 0xFFFFFFFFu, 5, 7, E, E}),
      form({9238746, 1, 0x40000000u, 4}),  // huge counts
      form({9238746, 1, 1, 0xFFFFFFFFu, 0, 0}),
  };
  // The good form is 48 bytes long, so steps of 3 give 16 cuts, from the empty stream up to 45
  // bytes, some inside a word and some between words.
  for (size_t cut = 0; cut < good.size(); cut += 3) bad.emplace_back(good.begin(), good.begin() + cut);
  for (size_t i = 0; i < bad.size(); i++) {
    FILE* g = stream_with(bad[i]);
    EXPECT_EQ(read_static_int_lists(g), nullptr) << i;
    fclose(g);
  }
  // This reader refuses silently, while the text table's reader reports each refusal.
  EXPECT_TRUE(errors.empty());
  for (static_int_lists* x : {t, back, b}) free_static_int_lists(x, 0);
  free_rows(rows);
}

// Every list must lie inside the values, checked over the whole table: a list that
// ends exactly at the end fits, one word more does not, an offset plus a length that
// wraps past 2^32 does not, and one bad list among many is found wherever it sits.
TEST(StaticIntLists, ListsFitTheValuesExactly) {
  struct row {
    const char* name;
    std::vector<uint32_t> lengths, offsets;
    uint32_t values;
    bool fits;
  };
  // 37 lists of one value at offsets 0 to 36. Over 37 values they fit exactly; over 36 the last
  // one starts at the end and has no value left. As 37 is odd, a check that takes several lists
  // per step also has some left over.
  std::vector<uint32_t> many_lengths(37, 1), many_offsets(37);
  for (uint32_t i = 0; i < 37; i++) many_offsets[i] = i;
  const std::vector<row> rows = {
      {"lists ending at the last value", {2, 2}, {0, 2}, 4, true},
      {"an empty list at the end", {0}, {4}, 4, true},
      {"one value past the end", {1}, {4}, 4, false},
      {"an empty list past the end", {0}, {5}, 4, false},
      {"a length that wraps past 2^32", {0xFFFFFFFFu}, {2}, 4, false},
      {"an offset that wraps past 2^32", {3}, {0xFFFFFFFEu}, 4, false},
      {"37 lists over 37 values", many_lengths, many_offsets, 37, true},
      {"the last of 37 lists one past", many_lengths, many_offsets, 36, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint32_t> words = {9238746, 1, (uint32_t)r.lengths.size(), r.values};
    words.insert(words.end(), r.lengths.begin(), r.lengths.end());
    words.insert(words.end(), r.offsets.begin(), r.offsets.end());
    // Supplies as many values as the form announces, so the read itself succeeds and the outcome
    // rests on whether the lists fit.
    words.resize(words.size() + r.values, 1);
    FILE* g = stream_with(form(words));
    static_int_lists* t = read_static_int_lists(g);
    fclose(g);
    EXPECT_EQ(t != nullptr, r.fits);
    if (t) free_static_int_lists(t, 0);
  }
}

// Serializes t, then copies the image to another 8-aligned place, away from the first.
std::vector<uint64_t> moved_image(const static_int_lists* t, std::vector<uint64_t>* built) {
  uint64_t size = get_serialized_size_static_int_lists(t);
  // The pointers written into the image refer to this vector's storage. It stays alive next to the
  // returned copy, so the two have different addresses and the rebuild has a real distance to
  // cover.
  built->assign(size / 8, 0);
  EXPECT_EQ(serialize_static_int_lists(built->data(), t), size);
  return std::vector<uint64_t>(built->begin(), built->end());
}

TEST(StaticIntLists, ImageRebuiltAtAnotherAddress) {
  array_2d* rows = rows_of({{5, 7, E}, {E}});
  static_int_lists* t = new_static_int_lists(rows, 2);
  std::vector<uint64_t> built;
  std::vector<uint64_t> moved = moved_image(t, &built);
  // Two lengths and two offsets take 8 bytes each and four values take 16, after the 80-byte
  // record.
  EXPECT_EQ(built.size() * 8, 80u + 8u + 8u + 16u);
  image_move move = image_move_between(built.data(), moved.data());
  // Same size, so the storage stays where it is and its address can still be used below. A pointer
  // left unmoved would now find this pattern instead of the lists.
  built.assign(built.size(), 0xABABABABABABABABull);  // the rebuilt table must not look there

  static_int_lists* c = copy_static_int_lists_with_plmr(moved.data(), move.magnitude, move.direction, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->owner, (uint32_t)-1);
  expect_two_lists(c);
  // The values lie at 80 + 8 + 8 = 96 in the moved image, which shows that they were left there
  // and not copied.
  EXPECT_EQ(c->values, (uint32_t*)((char*)moved.data() + 96));
  free_static_int_lists(c, 0);   // another owner: nothing
  free_static_int_lists(c, -1);  // only the record (ASan checks)

  // In a region, checked against the mapping.
  plmr* region = new_plmr(4096);
  image_range range{moved.data(), (char*)moved.data() + moved.size() * 8};
  c = copy_static_int_lists_in_range(moved.data(), move, region, range);
  ASSERT_NE(c, nullptr);
  expect_two_lists(c);
  free_static_int_lists(c, -1);  // nothing: the region owns it
  free_plmr(region);

  // Checked copies refuse an image that points or reaches outside the mapping.
  {
    capture_errors errors;
    // The range ends at byte 104, while the values occupy 96 to 111. The record, lengths and
    // offsets still fit, so the values are what fails.
    image_range short_range{moved.data(), (char*)moved.data() + moved.size() * 8 - 8};
    EXPECT_EQ(copy_static_int_lists_in_range(moved.data(), move, nullptr, short_range), nullptr);
    std::vector<uint64_t> corrupt = moved;
    ((static_int_lists*)corrupt.data())->value_count = 1;  // list 0 now runs past the values
    // The pointers in the copy still hold the built addresses.
    image_move total = image_move_between(built.data(), corrupt.data());
    image_range cr{corrupt.data(), (char*)corrupt.data() + corrupt.size() * 8};
    EXPECT_EQ(copy_static_int_lists_in_range(corrupt.data(), total, nullptr, cr), nullptr);
    // One report for each of the two refused copies.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].second, "Incorrect file type");
    EXPECT_EQ(errors[1].second, "Incorrect file type");
  }
  free_static_int_lists(t, 0);
  free_rows(rows);
}

TEST(StaticIntLists, ImageOfATableStillBuilding) {
  static_int_lists* b = new_builder_static_int_lists(2);
  const uint32_t first[] = {5, 7};
  add_list_static_int_lists(b, first, 2);
  std::vector<uint64_t> built;
  std::vector<uint64_t> moved = moved_image(b, &built);
  image_move move = image_move_between(built.data(), moved.data());
  image_range range{moved.data(), (char*)moved.data() + moved.size() * 8};
  // The plain arrays are null in this image, so the lists are checked in the rebuilt builder
  // arrays.
  static_int_lists* c = copy_static_int_lists_in_range(moved.data(), move, nullptr, range);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->build_values, nullptr);
  EXPECT_EQ(c->running_total, 2u);
  EXPECT_EQ(get_int_array(c->build_values, 1), 7);
  EXPECT_EQ(get_int_array(c->build_lengths, 0), 2);
  // The items of the rebuilt array point into the image; only its record is new.
  EXPECT_GE((const char*)c->build_values->items, (const char*)moved.data());
  free_static_int_lists(c, -1);  // the record and the three rebuilt array records
  // Counts past what the builders hold would have the writer read past them.
  struct change {
    size_t at;
    uint32_t value;
  };
  // Each change raises one counter in the record and leaves the builder arrays as they are: 1000
  // lists where one was added, then 100000 values where two were.
  for (change k : {change{offsetof(static_int_lists, list_count), 1000},
                   change{offsetof(static_int_lists, running_total), 100000}}) {
    std::vector<uint64_t> bad(moved);
    memcpy((char*)bad.data() + k.at, &k.value, 4);
    image_range bad_range{bad.data(), (char*)bad.data() + bad.size() * 8};
    capture_errors errors;
    EXPECT_EQ(copy_static_int_lists_in_range(bad.data(), image_move_between(built.data(), bad.data()), nullptr,
                                             bad_range),
              nullptr)
        << k.at;
    // The builder arrays themselves rebuild without trouble here, so the single report comes from
    // the table's own check.
    EXPECT_EQ(errors.size(), 1u);
  }
  free_static_int_lists(b, 0);
}

}  // namespace

namespace {

// A stream of unknown length holding bytes: the readers cannot ask how much is left.
FILE* pipe_of(const std::vector<uint8_t>& bytes) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // All bytes are written before anyone reads, so they must fit in the pipe's buffer; the forms
  // used here are a few words long.
  EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
  // With the write end closed the reader meets the end of the stream after the last byte;
  // otherwise it would wait for more.
  close(fds[1]);
  return fdopen(fds[0], "rb");
}

TEST(StaticTables, HugeCountsOnPipesFailAtTheEnd) {
  capture_errors errors;
  // 0x3FFFFFFF offsets would take just under 4 GiB, yet two words follow. The length of a pipe
  // cannot be asked, so the refusal has to come from the read running out.
  FILE* f = pipe_of(form({9234323, 1, 0x3FFFFFFFu, 0, 0}));
  EXPECT_EQ(read_static_d_strings(f), nullptr);
  fclose(f);
  f = pipe_of(form({9238746, 1, 0x3FFFFFFFu, 0x3FFFFFFFu, 1, 2}));
  EXPECT_EQ(read_static_int_lists(f), nullptr);
  fclose(f);
  f = pipe_of(form({0, 0x3FFFFFFFu, 0x3FFFFFFFu, 0, 0}));
  EXPECT_EQ(read_int_lists_map(f), nullptr);
  fclose(f);
  // Three refusals but two reports: the integer list reader stays silent, so the second report is
  // from the map reader, whose text carries no tag.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].second, "Incorrect file type (9234323)");
  EXPECT_EQ(errors[1].second, "Incorrect file type");
}

}  // namespace
