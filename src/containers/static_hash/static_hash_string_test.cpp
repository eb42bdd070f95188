/*
 * Tests freeze small hash_string tables into static_hash_string records and check the arrays, the
 * file bytes and the memory image against hand-computed values. Most tests follow one path: fill a
 * source table, freeze it, query the result, then release the frozen table with owner 0 and free
 * the source. The copies read from a file or rebuilt over an image must list and answer as the
 * table they came from. An image-backed table keeps using the buffer it was built over, so that
 * buffer must outlive it. Other tests feed damaged files and images, or place keys beside
 * unreadable pages so that a stray read faults.
 */
#include "containers/static_hash/static_hash_string.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_fastmod.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// The answer for "no such key" and also the start cell of an empty bucket. The file form uses the
// same number as its mark for "no string values".
constexpr uint32_t ABSENT = 100000000;
// Closes a bucket's chain in the entry words. It stands where the next key offset would be, so a
// chain of n entries takes 2 x n + 1 words.
constexpr uint32_t END = 100000001;

// Copies n cells into a vector, so that a whole array can be compared at once and a failure prints
// its contents.
std::vector<uint32_t> cells(const uint32_t* p, uint32_t n) { return std::vector<uint32_t>(p, p + n); }

// Collects the entries of one walk as "key=value" texts in visiting order. Comparing two listings
// therefore checks the order of buckets and chains as well as the contents.
struct listing {
  std::vector<std::string> items;
};

// Builds the text from the length passed in and not from the NUL, so a wrong length shows up in
// the listing.
int32_t list_visit(const char* key, uint32_t length, uint32_t value, void* user) {
  ((listing*)user)->items.push_back(std::string(key, length) + "=" + std::to_string(value));
  // A 0 here would end the walk after the first entry.
  return 1;
}

// The listing lives on this stack frame and is reached through the walk's user pointer, which is
// enough because the walk is over before the items are returned.
std::vector<std::string> list(static_hash_string* t) {
  listing l;
  for_each_static_hash_string(t, list_visit, &l);
  return l.items;
}

// The bytes depend on the compatibility date in force at the call: the same table gives version 3
// or version 2 without any change to the table.
std::vector<uint8_t> written(static_hash_string* t) {
  return bytes_written([t](FILE* f) { write_static_hash_string(f, t); });
}

// Returns null when the bytes are refused; otherwise the caller owns the new table and releases it
// with owner 0.
static_hash_string* read_back(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, read_static_hash_string);
}

// An 8-aligned buffer for memory images.
struct image_buffer {
  // Using 64-bit words gives the 8-byte alignment that the record's pointers need.
  std::vector<uint64_t> words;
  // Rounds up to whole words and adds a spare one: 168 bytes give 21 + 1 words. The nonzero fill
  // keeps a cell that was left unwritten from passing as a zero.
  explicit image_buffer(uint64_t bytes) : words((bytes + 7) / 8 + 1, 0xABABABABABABABABull) {}
  void* data() { return words.data(); }
};

// Gives the key of an id as text. On failure it gives the return code and whatever the string then
// holds, so "<100000000:unchanged>" proves both the code and that the string was left alone.
std::string key_of(static_hash_string* t, uint32_t id) {
  d_string* s = new_d_string(10);
  set_d_string(s, "unchanged");
  uint32_t r = get_key_static_hash_string(s, id, t);
  std::string out = r == 0 ? std::string(s->buf) : "<" + std::to_string(r) + ":" + s->buf + ">";
  free_d_string(s);
  return out;
}

// Puts the compatibility date back to 0 on every way out of a test. A failed ASSERT returns early,
// and a date left behind would change what later tests write.
struct date_guard {
  ~date_guard() { set_compatibility_date(0); }
};

// The two-key table of the host walk-through: "a" 0 and "b" 1 over 11 buckets.
TEST(StaticHashString, FreezesThroughTheEntryTableToTheFlatLayout) {
  date_guard dates;
  // The functions are fetched by slot number, so the signature spelled out here has to match the
  // function behind the slot.
  auto new_table = slot_fn<hash_string* (*)(uint32_t, int32_t)>(611);
  auto set = slot_fn<uint32_t (*)(hash_string*, const char*, uint32_t)>(603);
  auto freeze = slot_fn<static_hash_string* (*)(hash_string*)>(1093);
  hash_string* src = new_table(0, 0);
  // The expected positions below are worked out modulo 11 and hold for this bucket count alone.
  ASSERT_EQ(src->bucket_count, 11u);
  set(src, "a", 0);
  set(src, "b", 1);
  static_hash_string* t = freeze(src);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 2u);
  std::vector<uint32_t> starts(11, ABSENT);
  // "a" is byte 97 and 97 mod 11 = 9; "b" is 98 and falls in bucket 10. The chain of "a" takes
  // words 0 to 2 (key offset, value, end mark), so the chain of "b" starts at word 3.
  starts[9] = 0;
  starts[10] = 3;
  EXPECT_EQ(cells(t->starts, t->bucket_count), starts);
  // Two entries in two buckets give 2 x 2 + 2 = 6 words. The fourth word is 2 because "b" starts
  // after "a" and its NUL in the key text.
  EXPECT_EQ(cells(t->words, t->word_count), (std::vector<uint32_t>{0, 0, END, 2, 1, END}));
  ASSERT_EQ(t->key_length, 4u);
  EXPECT_EQ(memcmp(t->keys, "a\0b\0", 4), 0);
  // The source has no id table, so ids follow entry order: id 0 is the key at offset 0 and id 1
  // the key at offset 2.
  EXPECT_EQ(cells(t->ids, t->count), (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(t->svalues, nullptr);
  EXPECT_EQ(find_static_hash_string("a", t), 0u);
  EXPECT_EQ(find_static_hash_string("b", t), 1u);
  // "c" is 99 and 99 mod 11 = 0, an empty bucket, so the lookup ends at the start cell.
  EXPECT_EQ(find_static_hash_string("c", t), ABSENT);
  EXPECT_EQ(find_static_hash_string("", t), ABSENT);
  EXPECT_EQ(key_of(t, 1), "b");
  // With two entries the valid ids are 0 and 1, so 2 is the first one out of range.
  EXPECT_EQ(key_of(t, 2), "<100000000:unchanged>");

  // Version 3 at target date 0 and from 20120207 on; version 2 before.
  std::vector<uint8_t> v3 = le_words({2987832, 3, 2, 2, 0, 2, 11});
  for (uint32_t s : starts) append_le_words(v3, {s});
  // In order: the number of entry words, the six words themselves, then the key text's length in
  // bytes.
  append_le_words(v3, {6, 0, 0, END, 2, 1, END, 4});
  append_bytes(v3, "a\0b\0", 4);
  // The mark in the string values' place. A table that has them writes 1 here, followed by their
  // length and bytes.
  append_le_words(v3, {ABSENT});
  // 7 + 11 + 8 + 1 = 27 words would be 108 bytes, and the 4 bytes of key text bring the form to
  // 112.
  EXPECT_EQ(v3.size(), 112u);
  EXPECT_EQ(written(t), v3);
  set_compatibility_date(20120207);
  EXPECT_EQ(written(t), v3);
  set_compatibility_date(20120206);
  std::vector<uint8_t> v2 = written(t);
  // Version 2 drops the id mark and the two id words, three words in all: 112 - 12 = 100.
  EXPECT_EQ(v2.size(), 100u);
  EXPECT_EQ(le_word_at(v2, 1), 2u);
  set_compatibility_date(0);
  static_hash_string* old = read_back(v2);
  ASSERT_NE(old, nullptr);
  // Without an id table a key can still be looked up by its text, but an id can no longer be
  // turned into its key.
  EXPECT_EQ(old->ids, nullptr);
  EXPECT_EQ(key_of(old, 0), "<100000000:unchanged>");
  EXPECT_EQ(find_static_hash_string("b", old), 1u);
  EXPECT_EQ(size_serialized_static_hash_string(old), 80u + 48 + 24 + 8);  // no id table, no values
  release_static_hash_string(old, 0);

  // The image: built in one buffer, copied to another and rebuilt there.
  ASSERT_EQ(size_serialized_static_hash_string(t), 168u);
  // 168 is the 80-byte record, 44 bytes of starts rounded up to 48, 24 of entry words, 4 of key
  // text rounded up to 8, and 8 of ids.
  image_buffer built(168), moved(168);
  EXPECT_EQ(serialize_static_hash_string(built.data(), t), 168u);
  memcpy(moved.data(), built.data(), 168);
  // The pointers in the copied image still hold addresses inside the first buffer. The move is the
  // distance between the buffers and the direction in which to apply it.
  image_move move = image_move_between(built.data(), moved.data());
  static_hash_string* m = offset_pointers_static_hash_string_with_plmr((static_hash_string*)moved.data(),
                                                                       move.magnitude, move.direction, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->owner, -1);
  memset(built.data(), 0, 168);  // nothing may point back into the first buffer
  EXPECT_EQ(find_static_hash_string("a", m), 0u);
  EXPECT_EQ(find_static_hash_string("b", m), 1u);
  EXPECT_EQ(find_static_hash_string("c", m), ABSENT);
  EXPECT_EQ(key_of(m, 1), "b");
  EXPECT_EQ(list(m), list(t));
  release_static_hash_string(m, 0);  // another owner key: nothing (a free here would show below)
  EXPECT_EQ(find_static_hash_string("b", m), 1u);
  // Owner -1 matches, so the record is destroyed; its arrays stay, as they belong to the buffer.
  release_static_hash_string(m, -1);

  // The frozen table has its own copy of keys and values, and each of the two is released
  // separately.
  release_static_hash_string(t, 0);
  release_hash_string(src, 0);
}

TEST(StaticHashString, EmptySourceGivesEmptyArraysAndAbsentLookups) {
  hash_string* src = new_hash_string(0, 0);
  static_hash_string* t = new_static_hash_string(src);
  EXPECT_EQ(cells(t->starts, 11), std::vector<uint32_t>(11, ABSENT));
  EXPECT_EQ(t->word_count, 0u);
  EXPECT_EQ(t->key_length, 0u);
  for (const char* k : {"", "a", "zzz"}) EXPECT_EQ(find_static_hash_string(k, t), ABSENT) << k;
  EXPECT_TRUE(list(t).empty());
  // Only the starts are present: 11 cells of 4 bytes rounded up to 48. Empty arrays add nothing to
  // the image.
  EXPECT_EQ(size_serialized_static_hash_string(t), 80u + 48u);
  static_hash_string* r = read_back(written(t));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->count, 0u);
  EXPECT_EQ(find_static_hash_string("a", r), ABSENT);
  release_static_hash_string(r, 0);
  release_static_hash_string(t, 0);
  free_hash_string(src);
}

// The hash of a key without bytes stays at its initial 0, so the empty key lands in bucket 0 and
// its chain comes first in the entry words. "x" is 120 and 120 mod 11 = 10, far from it.
TEST(StaticHashString, EmptyKeyWithoutIdTableIsStoredInBucketZero) {
  hash_string* src = new_hash_string(0, 0);
  set_hash_string(src, "", 4);
  set_hash_string(src, "x", 5);
  static_hash_string* t = new_static_hash_string(src);
  EXPECT_EQ(t->starts[0], 0u);
  EXPECT_EQ(find_static_hash_string("", t), 4u);
  EXPECT_EQ(find_static_hash_string("x", t), 5u);
  release_static_hash_string(t, 0);
  free_hash_string(src);
}

TEST(StaticHashString, KeyWithAnEmbeddedNulIsCutThere) {
  hash_string* src = new_hash_string(0, 0);
  set_bytes_hash_string(src, "ab\0cd", 5, 3);
  static_hash_string* t = new_static_hash_string(src);
  // "ab" and its NUL. The bytes after the embedded NUL do not reach the key text.
  EXPECT_EQ(t->key_length, 3u);
  // The walk and the id lookup used here reach the key through its offset, without hashing it
  // again.
  EXPECT_EQ(list(t), (std::vector<std::string>{"ab=3"}));
  EXPECT_EQ(key_of(t, 0), "ab");
  release_static_hash_string(t, 0);
  free_hash_string(src);
}

// A deterministic table of n keys, with string values when asked.
hash_string* sample_source(uint32_t n, bool svalues) {
  // A hint of about a third of the keys (167 for 500) asks for few buckets, so that chains hold
  // several entries.
  hash_string* src = new_hash_string(n / 3 + 1, svalues ? 1 : 0);
  uint32_t x = 12345;
  for (uint32_t i = 0; i < n; i++) {
    // Unsigned arithmetic wraps by definition, so the keys are the same on every run and platform.
    x = x * 1103515245u + 12345u;
    // The counter at the end keeps keys distinct even when two values of x share a remainder.
    std::string key = "k" + std::to_string(x % 100000) + "_" + std::to_string(i);
    if (svalues)
      set_svalue_hash_string(src, key.c_str(), ("value of " + key).c_str());
    else
      set_hash_string(src, key.c_str(), i);
  }
  return src;
}

// Built, read back from its file and rebuilt over its image, a table answers the same.
TEST(StaticHashString, FileAndImageCopiesAnswerAsTheBuiltTable) {
  // Runs once with plain values and once with string values, since the second kind adds an array
  // to both the file and the image.
  for (bool svalues : {false, true}) {
    hash_string* src = sample_source(500, svalues);
    static_hash_string* t = new_static_hash_string(src);
    static_hash_string* r = read_back(written(t));
    ASSERT_NE(r, nullptr);
    uint64_t size = size_serialized_static_hash_string(t);
    image_buffer built(size), moved(size);
    ASSERT_EQ(serialize_static_hash_string(built.data(), t), size);
    memcpy(moved.data(), built.data(), size);
    image_move move = image_move_between(built.data(), moved.data());
    // The range covers exactly the image and leaves out the buffer's spare word.
    image_range range = {moved.data(), (uint8_t*)moved.data() + size};
    // The rebuilt record is taken from this region, so it must not be released by itself. The
    // region has to stay until the last use of m.
    plmr* region = new_plmr(1024);
    static_hash_string* m =
        offset_pointers_in_range_static_hash_string((static_hash_string*)moved.data(), move, region, range);
    ASSERT_NE(m, nullptr);

    std::vector<std::string> expected = list(t);
    // Guards the comparisons below: two empty listings would also be equal.
    EXPECT_EQ(expected.size(), 500u);
    d_string* a = new_d_string(10);
    d_string* b = new_d_string(10);
    for (static_hash_string* copy : {r, m}) {
      EXPECT_EQ(list(copy), expected);
      for (uint32_t id = 0; id < t->count; id++) {
        std::string key = key_of(t, id);
        ASSERT_EQ(key_of(copy, id), key);
        EXPECT_EQ(find_static_hash_string(key.c_str(), copy), find_static_hash_string(key.c_str(), t));
        // The frozen table has to agree with its source too, not just with its own copies.
        EXPECT_EQ(find_static_hash_string(key.c_str(), t), find_hash_string(key.c_str(), src));
        uint32_t got = get_svalue_static_hash_string(a, key.c_str(), copy);
        EXPECT_EQ(got, get_svalue_static_hash_string(b, key.c_str(), t));
        if (svalues) {
          EXPECT_NE(got, ABSENT);
          // The copy and the original write into separate strings, so this text can only come from
          // the copy under test.
          EXPECT_EQ(std::string(a->buf), "value of " + key);
        } else {
          EXPECT_EQ(got, ABSENT);
        }
      }
      EXPECT_EQ(find_static_hash_string("not there", copy), ABSENT);
    }
    free_d_string(a);
    free_d_string(b);
    free_plmr(region);  // the rebuilt record went with the region
    release_static_hash_string(r, 0);
    release_static_hash_string(t, 0);
    free_hash_string(src);
  }
}

TEST(StaticHashString, StringValuesThroughTheEntryTable) {
  auto get_svalue = slot_fn<uint32_t (*)(d_string*, const char*, static_hash_string*)>(1092);
  hash_string* src = new_hash_string(10, 1);
  set_svalue_hash_string(src, "colour", "red");
  set_svalue_hash_string(src, "shape", "round");
  static_hash_string* t = new_static_hash_string(src);
  d_string* out = new_d_string(10);
  uint32_t offset = get_svalue(out, "shape", t);
  // For a table with string values a plain lookup returns the offset of the text, the same number
  // that the text lookup returns.
  EXPECT_EQ(offset, find_static_hash_string("shape", t));
  EXPECT_STREQ(out->buf, "round");
  set_d_string(out, "kept");
  EXPECT_EQ(get_svalue(out, "size", t), ABSENT);
  EXPECT_STREQ(out->buf, "kept");

  hash_string* plain = new_hash_string(10, 0);
  set_hash_string(plain, "colour", 0);
  static_hash_string* p = new_static_hash_string(plain);
  // The key is present here, but the table has no string values, so its value 0 must not be taken
  // for an offset.
  EXPECT_EQ(get_svalue(out, "colour", p), ABSENT);
  EXPECT_STREQ(out->buf, "kept");
  free_d_string(out);
  release_static_hash_string(p, 0);
  release_static_hash_string(t, 0);
  free_hash_string(plain);
  free_hash_string(src);
}

// The ids of a table whose id table was turned on late and which lost keys
// are exactly what the scan of the source finds.
TEST(StaticHashString, IdsMatchTheSourceScan) {
  hash_string* src = new_hash_string(2000, 0);
  std::vector<std::string> keys;
  // 10007 is prime and i stays below it, so the products have 2000 different remainders and no key
  // occurs twice.
  for (uint32_t i = 0; i < 2000; i++) keys.push_back("word" + std::to_string(i * 7919 % 10007));
  for (uint32_t i = 0; i < 10; i++) set_hash_string(src, keys[i].c_str(), i);
  // Ten keys are already in the table when its ids are turned on. Key 3, one of these, is among
  // the five removed below.
  enable_ids_hash_string(src);
  for (uint32_t i = 10; i < 2000; i++) set_hash_string(src, keys[i].c_str(), i);
  for (uint32_t i : {3u, 10u, 500u, 1200u, 1999u}) remove_hash_string(src, keys[i].c_str());
  ASSERT_EQ(src->count, 1995u);

  static_hash_string* t = new_static_hash_string(src);
  ASSERT_EQ(t->count, 1995u);
  // Starts at 0 because the frozen id table holds 0 in cells that no entry writes.
  std::vector<uint32_t> expected(1995, 0);
  uint32_t with_id = 0;
  for (uint32_t i = 0; i < 2000; i++) {
    if (find_hash_string(keys[i].c_str(), src) == ABSENT) continue;
    uint32_t id = find_id_by_scan_hash_string(keys[i].c_str(), src);
    // A key without an id writes no cell, so it adds nothing to the expected table.
    if (id == ABSENT) continue;
    with_id++;
    // The key offset of the entry in the frozen table.
    for (uint32_t off = 0; off < t->key_length; off += (uint32_t)strlen(t->keys + off) + 1)
      if (keys[i] == t->keys + off) expected[id] = off;
  }
  // Makes sure that most keys had an id; otherwise the comparison below could pass on cells that
  // are nearly all 0.
  EXPECT_GT(with_id, 1900u);
  EXPECT_EQ(cells(t->ids, t->count), expected);
  release_static_hash_string(t, 0);
  free_hash_string(src);
}

TEST(StaticHashString, ReadsOlderVersionsAndOddMarks) {
  // One key "a" (value 5) in bucket 9 of 11.
  auto body = [](std::vector<uint8_t>& out) {
    append_le_words(out, {11});
    // Bucket 9 is where a lookup of "a" goes: 97 mod 11 = 9.
    for (uint32_t b = 0; b < 11; b++) append_le_words(out, {b == 9 ? 0u : ABSENT});
    append_le_words(out, {3, 0, 5, END, 2});
    append_bytes(out, "a\0", 2);
  };
  // Version 3 whose id mark (7) is not N (3): three id words all the same.
  std::vector<uint8_t> v3 = le_words({2987832, 3, 3, 7, 0, 0, 0});
  body(v3);
  append_le_words(v3, {1, 4});
  append_bytes(v3, "red\0", 4);
  FILE* f = stream_with(v3);
  static_hash_string* t = read_static_hash_string(f);
  ASSERT_NE(t, nullptr);
  // The reader must stop exactly at the end of the form, since a table may be followed by other
  // data in the same stream.
  EXPECT_EQ((uint64_t)ftell(f), v3.size());
  fclose(f);
  EXPECT_EQ(cells(t->ids, 3), (std::vector<uint32_t>{0, 0, 0}));
  // The third id cell holds offset 0, so id 2 also leads to "a".
  EXPECT_EQ(key_of(t, 2), "a");
  EXPECT_EQ(t->svalue_length, 4u);
  release_static_hash_string(t, 0);

  // Version 1 ends with the key text: the next word belongs to the caller.
  std::vector<uint8_t> v1 = le_words({2987832, 1, 1});
  body(v1);
  // In a later version a 1 here would announce string values. A reader that tried to consume it
  // would take a word that follows the table.
  append_le_words(v1, {1});
  f = stream_with(v1);
  t = read_static_hash_string(f);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(find_static_hash_string("a", t), 5u);
  EXPECT_EQ(t->svalues, nullptr);
  EXPECT_EQ(t->ids, nullptr);
  EXPECT_EQ(read_uint32_stream(f), 1u);
  fclose(f);
  release_static_hash_string(t, 0);
}

TEST(StaticHashString, MalformedFilesFailCleanly) {
  std::vector<uint8_t> good;
  {
    hash_string* src = new_hash_string(0, 1);
    set_svalue_hash_string(src, "a", "x");
    set_svalue_hash_string(src, "bb", "yy");
    static_hash_string* t = new_static_hash_string(src);
    good = written(t);
    release_static_hash_string(t, 0);
    free_hash_string(src);
  }
  // Layout: 2987832 3 N=2 mark ids[2] B=11 starts[11] P=6 words[6] K=5 "a\0bb\0" 1 S=5 "x\0yy\0"
  const size_t words_at = 4 * (4 + 2 + 1 + 11 + 1);
  // Skips 24 bytes of entry words and the key length: 76 + 24 + 4 = 104.
  const size_t keys_at = words_at + 4 * 6 + 4;
  ASSERT_EQ(good.size(), keys_at + 5 + 8 + 5);
  struct bad {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<bad> cases;
  // Returns a copy of the good form with one little-endian word replaced, so a case differs from a
  // readable file in that word alone.
  auto with = [&](size_t at, uint32_t w) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(w >> (8 * i));
    return b;
  };
  cases.push_back({"wrong tag", with(0, 2987833), "Unknown file type."});
  cases.push_back({"version 4", with(4, 4), "Unknown version."});
  cases.push_back({"version 0", with(4, 0), "Unknown version."});
  cases.push_back({"cut in the tag", std::vector<uint8_t>(good.begin(), good.begin() + 3), "Unknown file type."});
  // Ten bytes are two and a half words, so the cut falls inside a word and not between two.
  cases.push_back({"cut inside the entry words", std::vector<uint8_t>(good.begin(), good.begin() + words_at + 10),
                   "Unknown file type."});
  // The key text is complete here. Version 1 would end at this point, but version 3 still needs
  // the mark for string values.
  cases.push_back({"cut before the value mark", std::vector<uint8_t>(good.begin(), good.begin() + keys_at + 5),
                   "Unknown file type."});
  cases.push_back({"cut inside the string values", std::vector<uint8_t>(good.begin(), good.end() - 1),
                   "Unknown file type."});
  // Byte 24 is word 6, the bucket count, after four header words and two ids.
  cases.push_back({"huge bucket count", with(24, 0xFFFFFFF0u), "Unknown file type."});
  // 0x40000000 cells of 4 bytes make 2^32 bytes, a size that becomes 0 when computed in 32 bits.
  cases.push_back({"huge entry word count", with(words_at - 4, 0x40000000u), "Unknown file type."});
  cases.push_back({"huge key text", with(keys_at - 4, 0xFFFFFFFFu), "Unknown file type."});
  cases.push_back({"huge string values", with(keys_at + 5 + 4, 0x7FFFFFFFu), "Unknown file type."});
  // Byte 8 is the entry count, which is also the length of the id table.
  cases.push_back({"huge id table", with(8, 0x20000000u), "Unknown file type."});
  std::vector<uint8_t> no_nul = good;
  // Overwrites the fifth and last byte of the key text, the NUL that ends its last key.
  no_nul[keys_at + 4] = 'c';
  cases.push_back({"key text without its final NUL", no_nul, "Unknown file type."});
  std::vector<uint8_t> values_no_nul = good;
  values_no_nul.back() = 'z';
  cases.push_back({"string values without their final NUL", values_no_nul, "Unknown file type."});

  {
    // The unchanged form must be readable first, or the refusals below would prove nothing about
    // the single changes.
    static_hash_string* t = read_back(good);
    ASSERT_NE(t, nullptr);
    release_static_hash_string(t, 0);
  }
  for (const bad& c : cases) {
    capture_errors errors;
    EXPECT_EQ(read_back(c.bytes), nullptr) << c.name;
    // One failure reports one error: a second message for the same file would fail here as well.
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(c.message))) << c.name;
  }
}

TEST(StaticHashString, DamagedImagesAnswerAbsentOrAreRefused) {
  hash_string* src = new_hash_string(0, 1);
  set_svalue_hash_string(src, "a", "x");
  set_svalue_hash_string(src, "b", "y");
  static_hash_string* t = new_static_hash_string(src);
  uint64_t size = size_serialized_static_hash_string(t);
  image_buffer buf(size);
  serialize_static_hash_string(buf.data(), t);
  static_hash_string* image = (static_hash_string*)buf.data();
  // A move of 0 leaves the pointers as they are, so the record m works on the arrays inside buf
  // and writes through m change the image itself.
  static_hash_string* m = offset_pointers_static_hash_string_with_plmr(image, 0, 1, nullptr);
  d_string* out = new_d_string(10);

  // Bucket start beyond P, key offset beyond K, value offset beyond S, id offset beyond K.
  m->starts[9] = 1000;
  EXPECT_EQ(find_static_hash_string("a", m), ABSENT);
  m->starts[9] = m->word_count - 1;  // the last word: no room for a pair
  EXPECT_EQ(find_static_hash_string("a", m), ABSENT);
  // Damage in one bucket does not disturb another. "y" follows "x" and its NUL, so its offset is
  // 2, half of the 4 bytes.
  EXPECT_EQ(find_static_hash_string("b", m), t->svalue_length / 2);
  m->words[3] = 4000;
  EXPECT_EQ(find_static_hash_string("b", m), ABSENT);
  m->words[3] = 2;
  // The value is 77 but the string values have just 4 bytes. The key is still found; it is its
  // text that cannot be read.
  m->words[4] = 77;
  EXPECT_EQ(get_svalue_static_hash_string(out, "b", m), ABSENT);
  m->ids[1] = 9;
  EXPECT_EQ(key_of(m, 1), "<100000000:unchanged>");
  listing l;
  for_each_static_hash_string(m, list_visit, &l);
  // The walk skips "a", whose bucket start is still out of range, and passes on 77 as it stands,
  // since it does not read string values.
  EXPECT_EQ(l.items, (std::vector<std::string>{"b=77"}));
  release_static_hash_string(m, -1);

  // The checked rebuild refuses arrays outside the mapping and texts without their NUL.
  serialize_static_hash_string(buf.data(), t);
  image_range range = {buf.data(), (uint8_t*)buf.data() + size};
  image_move none = {0, 1};
  m = offset_pointers_in_range_static_hash_string(image, none, nullptr, range);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(find_static_hash_string("b", m), find_static_hash_string("b", t));
  release_static_hash_string(m, -1);
  struct tamper {
    const char* name;
    void (*apply)(static_hash_string* image);
  };
  // Each entry spoils one property of an otherwise good image. The null function marks the case in
  // which the range is changed and not the image.
  const tamper tampers[] = {
      {"words outside", [](static_hash_string* i) { i->words += 1000; }},
      {"too many entry words", [](static_hash_string* i) { i->word_count = 100000; }},
      {"key text outside", [](static_hash_string* i) { i->keys -= 4096; }},
      {"key text without its NUL", [](static_hash_string* i) { i->keys[i->key_length - 1] = 'q'; }},
      {"id table too long", [](static_hash_string* i) { i->count = 5000; }},
      {"string values too long", [](static_hash_string* i) { i->svalue_length = 100000; }},
      {"record outside", nullptr},
  };
  for (const tamper& c : tampers) {
    // Restores the image in each round, so that damage from one case does not carry over to the
    // next.
    serialize_static_hash_string(buf.data(), t);
    capture_errors errors;
    if (c.apply) {
      c.apply(image);
      EXPECT_EQ(offset_pointers_in_range_static_hash_string(image, none, nullptr, range), nullptr) << c.name;
    } else {
      // 40 bytes are less than the 80-byte record, so the refusal must come before any array
      // pointer is considered.
      image_range small = {buf.data(), (uint8_t*)buf.data() + 40};
      EXPECT_EQ(offset_pointers_in_range_static_hash_string(image, none, nullptr, small), nullptr) << c.name;
    }
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0].second, "Incorrect file type") << c.name;
  }
  free_d_string(out);
  release_static_hash_string(t, 0);
  free_hash_string(src);
}

TEST(StaticHashString, MergeKeepsNonEmptyKeysAndTheSecondValue) {
  hash_string* a = new_hash_string(10, 0);
  hash_string* b = new_hash_string(10, 0);
  for (uint32_t i = 0; i < 9; i++) set_hash_string(a, ("a" + std::to_string(i)).c_str(), i);
  // The empty key counts as an entry of the frozen table, which gives a 10 entries and b 20.
  set_hash_string(a, "", 99);
  for (uint32_t i = 0; i < 19; i++) set_hash_string(b, ("b" + std::to_string(i)).c_str(), 100 + i);
  set_hash_string(b, "a3", 555);
  static_hash_string* sa = new_static_hash_string(a);
  static_hash_string* sb = new_static_hash_string(b);
  ASSERT_EQ(sa->count + sb->count, 30u);
  hash_string* m = merge_static_hash_string(sa, sb);
  // The merged table's hint is 30 x 1.3 + 1 = 40, so a table made with that hint must have the
  // same bucket count.
  hash_string* sized = new_hash_string(40, 0);
  EXPECT_EQ(m->bucket_count, sized->bucket_count);
  EXPECT_EQ(m->count, 28u);  // 9 + 19, the empty key left out, "a3" once
  // Entries of b are set after those of a, so the 555 from b replaces the 3 from a.
  EXPECT_EQ(find_hash_string("a3", m), 555u);
  EXPECT_EQ(find_hash_string("a4", m), 4u);
  EXPECT_EQ(find_hash_string("b18", m), 118u);
  free_hash_string(sized);
  free_hash_string(m);
  release_static_hash_string(sa, 0);
  release_static_hash_string(sb, 0);
  free_hash_string(a);
  free_hash_string(b);
}

TEST(StaticHashString, KeyOfValueWalksTheIds) {
  hash_string* src = new_hash_string(0, 0);
  set_hash_string(src, "a", 0);
  set_hash_string(src, "b", 1);
  static_hash_string* t = new_static_hash_string(src);
  d_string* out = new_d_string(10);
  const char* k = find_key_of_value_static_hash_string(out, 1, t);
  ASSERT_NE(k, nullptr);
  EXPECT_STREQ(k, "b");
  // No id has the value 7, so the walk runs through both ids before it gives up.
  EXPECT_EQ(find_key_of_value_static_hash_string(out, 7, t), nullptr);
  EXPECT_EQ(find_key_of_value_static_hash_string(nullptr, 1, t), nullptr);
  // Without ids only the text already in the string is tried.
  free_mem(t->ids);
  // The id table was freed by hand just above, so the pointer has to be cleared before the release
  // at the end of the test.
  t->ids = nullptr;
  set_d_string(out, "a");
  // The text stays "a" for each id, and its value is 0, so no step gives 1.
  EXPECT_EQ(find_key_of_value_static_hash_string(out, 1, t), nullptr);
  EXPECT_EQ(find_key_of_value_static_hash_string(out, 0, t), out->buf);
  free_d_string(out);
  release_static_hash_string(t, 0);
  free_hash_string(src);
}

TEST(StaticHashString, ReleaseFollowsOwnerAndReferences) {
  hash_string* src = new_hash_string(0, 0);
  set_hash_string(src, "a", 0);
  static_hash_string* t = new_static_hash_string(src);
  // Set by hand to stand for two references; a new table starts at 0.
  t->refcount = 2;
  release_static_hash_string(t, 3);  // another owner: nothing
  EXPECT_EQ(t->refcount, 2u);
  release_static_hash_string(t, 0);
  // Counts of 2 and more are lowered by one. At 1, below 2, the next release destroys the table.
  EXPECT_EQ(t->refcount, 1u);
  release_static_hash_string(t, 0);  // freed (the sanitizer reports a leak otherwise)
  free_hash_string(src);
}

TEST(StaticHashString, AlphabetWrapperIsReadOnly) {
  hash_string* src = new_hash_string(0, 0);
  // Without this, ids would follow entry order: "y" is 121 and 121 mod 11 = 0, "x" is 120 in
  // bucket 10, so id 1 would be "x" while its value is 0.
  enable_ids_hash_string(src);  // ids in insertion order, as the values
  set_hash_string(src, "x", 0);
  set_hash_string(src, "y", 1);
  static_hash_string* t = new_static_hash_string(src);
  alph_o* a = new_alph_o_static_hash_string(t);
  ASSERT_NE(a, nullptr);
  // The wrapper adds a reference because the table's owner is 0; image-backed tables, with owner
  // -1, are not counted.
  EXPECT_EQ(t->refcount, 1u);
  EXPECT_EQ(get_type_alph_o(a), 2987832u);
  EXPECT_EQ(a->size(a), 2u);
  EXPECT_EQ(find_alph_o(a, "y"), 1u);
  EXPECT_EQ(find_alph_o(a, "z"), ABSENT);
  d_string* out = new_d_string(10);
  EXPECT_EQ(str_alph_o(a, out, 1), 0u);
  EXPECT_STREQ(out->buf, "y");
  // Filled: size, find, str, write, release, sizeSerialized, serialize; every
  // other cell after the implementation stays empty (no add, setOwner, free, clear).
  void** cell = (void**)a;
  // Reads the wrapper as an array of pointers: the implementation is cell 2 and the function cells
  // follow. Moving a member of alph_o would break the numbers below.
  EXPECT_EQ(cell[2], (void*)t);
  const std::set<int> filled = {3, 5, 7, 9, 19, 27, 28};
  for (int i = 3; i < 128; i++) EXPECT_EQ(cell[i] != nullptr, filled.count(i) == 1) << "cell " << i;
  EXPECT_EQ(a->size_serialized(a), size_serialized_static_hash_string(t));
  FILE* f = tmpfile();
  a->write(a, f);
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  EXPECT_EQ(le_word_at(bytes, 0), 106u);
  EXPECT_EQ(le_word_at(bytes, 1), 2987832u);
  // The wrapper's two header words take 8 bytes. After them comes the table's own file form, with
  // its own type tag.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.end()), written(t));
  free_d_string(out);
  release_alph_o(a, 0);  // last reference: the table goes with it
  free_hash_string(src);
}

// Lookups from every 16-byte placement of the key, with other bytes right
// after its NUL, in a table of few buckets: long chains of mixed lengths whose
// last keys lie within 32 bytes of the key text's end, where a lookup walks
// the rest of its chain by the byte compare.
TEST(StaticHashString, LookupsAgreeAtEveryKeyPlacementAndAlongLongChains) {
  capture_errors errors;
  std::map<std::string, uint32_t> want;
  hash_string* src = new_hash_string(0, 0);
  for (size_t n = 1; n <= 34; n++)
    for (size_t v = 0; v < 3; v++) {
      std::string k;
      // Lengths from 1 to 34 cross the 16-byte and 32-byte marks. The third variant uses bytes
      // from 0x80 to 0xF7, none of them a NUL, which would cut the key short.
      for (size_t i = 0; i < n; i++) k += (char)(v == 2 ? 0x80 + (i * 5 + n) % 120 : 'a' + (i * 7 + n + v) % 26);
      set_hash_string(src, k.c_str(), (uint32_t)want.size());
      // The size is read before the insertion, so the map stores the same number that the line
      // above gave to the table: 0 for the first key, 1 for the second.
      want.emplace(k, (uint32_t)want.size());
    }
  static_hash_string* t = new_static_hash_string(src);
  ASSERT_NE(t, nullptr);
  // 34 lengths in three variants make 102 keys, so at most 19 buckets means more than five entries
  // per bucket on average.
  ASSERT_LE(t->bucket_count, 19u);
  // The last bucket in use has several entries, its last key ends the key text.
  uint32_t last = t->bucket_count;
  while (last > 0 && t->starts[last - 1] == ABSENT) last--;
  // Keeps the index last - 1 below from wrapping around when no bucket is in use.
  ASSERT_GT(last, 0u);
  // The count moves in steps of two words, so the end mark is looked for only where a key offset
  // can stand.
  uint32_t at = t->starts[last - 1], entries = 0;
  while (t->words[at + 2 * entries] != END) entries++;
  ASSERT_GE(entries, 3u);
  std::vector<std::string> probes;
  for (const auto& [k, v] : want) {
    probes.push_back(k);
    probes.push_back(k.substr(0, k.size() - 1));                 // a prefix (absent unless stored)
    probes.push_back(k + "a");                                    // one byte longer
    probes.push_back(k.substr(0, k.size() - 1) + (char)0x7f);  // the last byte differs
  }
  alignas(64) char buffer[128];
  for (const std::string& p : probes) {
    auto it = want.find(p);
    // Taken from the map and not assumed, because a shortened or lengthened key may happen to be
    // another stored key.
    uint32_t expected = it == want.end() ? ABSENT : it->second;
    // Sixteen offsets in an aligned buffer give every position in a 16-byte block. The longest
    // probe has 35 bytes and a NUL, so at most 15 + 36 = 51 of the 128 bytes are used.
    for (size_t off = 0; off < 16; off++) {
      memset(buffer, 'a', sizeof buffer);  // bytes after the NUL that would extend the key
      memcpy(buffer + off, p.c_str(), p.size() + 1);
      ASSERT_EQ(find_static_hash_string(buffer + off, t), expected) << p << " at " << off;
    }
  }
  EXPECT_TRUE(errors.empty());
  release_static_hash_string(t, 0);
  free_hash_string(src);
}

// Pages with an unreadable page on each side: a read outside them faults.
struct fenced_pages {
  // Declared before size because members are initialised in declaration order and size is computed
  // from page.
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  size_t size;
  char* base = nullptr;  // the first readable byte
  // Rounds up to whole pages: with 4096-byte pages, 9 bytes give one page and 5000 give two. If a
  // system call fails, base stays null, and the caller has to check it.
  explicit fenced_pages(size_t bytes) : size((bytes + page - 1) / page * page) {
    // The whole stretch starts out unreadable, with one page more at either end. Opening just the
    // middle leaves the two fences in place.
    void* p = mmap(nullptr, size + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    if (mprotect((char*)p + page, size, PROT_READ | PROT_WRITE) != 0) {
      munmap(p, size + 2 * page);
      return;
    }
    base = (char*)p + page;
  }
  ~fenced_pages() {
    // The mapping begins one page before base. When base is null there is nothing to unmap, since
    // a failed constructor has already undone its mapping.
    if (base) munmap(base - page, size + 2 * page);
  }
};

// A lookup compares each stored key at the query's place in its 16-byte
// block, reading bytes before and after the stored key: every such read must
// stay inside the key text. The key text is copied to start right after an
// unreadable page, then to end right before one, and every key (and keys one
// byte longer or with a changed last byte) is looked up from every placement
// in its block and from the end of a readable page. A table whose whole key
// text is shorter than one such read answers too.
TEST(StaticHashString, LookupsReadOnlyTheKeyTextWhereverItLies) {
  capture_errors errors;
  struct table_case {
    const char* name;
    size_t keys;
    const char* bytes;  // the bytes keys are made of
  } cases[] = {{"long chains", 120, "abcdefghijklmnopqrstuvwxyz"},
               {"bytes with the top bit set", 120, "\xff\xfe\x80\xc3\x7f\x01"},
               {"key text under 32 bytes", 3, "ab"}};
  for (const table_case& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::map<std::string, uint32_t> want;
    hash_string* src = new_hash_string(0, 0);
    size_t spread = strlen(tc.bytes);
    for (size_t j = 0; j < tc.keys; j++) {
      std::string k;
      // With three keys the lengths are 1, 2 and 3, giving "a", "bb" and "aba". Otherwise they run
      // from 0 to 36 and start again.
      for (size_t i = 0; i < (tc.keys > 3 ? j % 37 : j + 1); i++) k += tc.bytes[(i * 7 + j + i * i * j) % spread];
      // A repeated key is skipped because setting it again would change the table's value while
      // emplace keeps the first one in the map.
      if (k.empty() || want.count(k)) continue;
      set_hash_string(src, k.c_str(), (uint32_t)j);
      want.emplace(k, (uint32_t)j);
    }
    static_hash_string* t = new_static_hash_string(src);
    ASSERT_NE(t, nullptr);
    // The small case has 6 key bytes and 3 NULs, 9 in all. The check keeps the cases on their
    // intended sides of 32 bytes.
    ASSERT_EQ(t->key_length < 32, tc.keys == 3);
    std::vector<std::string> probes;
    for (const auto& [k, v] : want) {
      probes.push_back(k);
      probes.push_back(k + "a");
      // "#" is in none of the three byte sets, so this probe is absent while it shares all but its
      // last byte with a stored key.
      probes.push_back(k.substr(0, k.size() - 1) + "#");
    }
    fenced_pages text(t->key_length), query(64);
    ASSERT_NE(text.base, nullptr);
    ASSERT_NE(query.base, nullptr);
    // The bucket a staged lookup prefetches is the one the general hash gives.
    for (const std::string& p : probes)
      for (size_t off = 0; off < 16; off++) {
        alignas(16) char buffer[64];
        memset(buffer, 'a', sizeof buffer);
        memcpy(buffer + off, p.c_str(), p.size() + 1);
        uint32_t length;
        // Holds for absent probes too, since the bucket depends on the key's bytes and the bucket
        // count, not on what is stored.
        ASSERT_EQ(bucket_of_static_hash_string(buffer + off, t), string_hasher(t->bucket_count).text(p.c_str(), &length))
            << p << " at " << off;
      }
    // A copy of the record alone: it shares all arrays with t, and only its key pointer is changed
    // below. It must not be released, as t still owns the arrays.
    static_hash_string moved = *t;
    // The first place puts the first key byte right after the lower fence, the second puts the
    // last NUL right before the upper one.
    for (char* place : {text.base, text.base + text.size - t->key_length}) {
      memcpy(place, t->keys, t->key_length);
      moved.keys = place;
      alignas(16) char buffer[96];
      for (const std::string& p : probes) {
        auto it = want.find(p);
        uint32_t expected = it == want.end() ? ABSENT : it->second;
        for (size_t off = 0; off < 16; off++) {
          memset(buffer, 'a', sizeof buffer);
          memcpy(buffer + off, p.c_str(), p.size() + 1);
          ASSERT_EQ(find_static_hash_string(buffer + off, &moved), expected) << p << " at " << off;
        }
        // Puts the probe's NUL on the last readable byte, so a lookup that reads on into the next
        // block faults.
        char* q = query.base + query.size - p.size() - 1;
        memcpy(q, p.c_str(), p.size() + 1);
        ASSERT_EQ(find_static_hash_string(q, &moved), expected) << p << " at a page's end";
      }
    }
    EXPECT_TRUE(errors.empty());
    release_static_hash_string(t, 0);
    free_hash_string(src);
  }
}

// Lookups that alternate between tables of different bucket counts each
// answer from their own table.
TEST(StaticHashString, AlternatingTablesOfDifferentSizesAnswerApart) {
  capture_errors errors;
  // The same 300 keys go into tables of different sizes, so a bucket number worked out for one
  // table is generally wrong for another.
  const uint32_t hints[3] = {0, 5000, 12};
  hash_string* src[3];
  static_hash_string* t[3];
  for (int j = 0; j < 3; j++) {
    src[j] = new_hash_string(hints[j], 0);
    // The value tells the table as well as the key: "key5" is 15, 16 or 17, so an answer from the
    // wrong table cannot pass.
    for (uint32_t i = 0; i < 300; i++) set_hash_string(src[j], ("key" + std::to_string(i)).c_str(), i * 3 + (uint32_t)j);
    t[j] = new_static_hash_string(src[j]);
    ASSERT_NE(t[j], nullptr);
  }
  // The test has a point only if the bucket counts differ, so all three pairs are checked before
  // the lookups.
  ASSERT_NE(t[0]->bucket_count, t[1]->bucket_count);
  ASSERT_NE(t[0]->bucket_count, t[2]->bucket_count);
  ASSERT_NE(t[1]->bucket_count, t[2]->bucket_count);
  for (uint32_t i = 0; i < 300; i++) {
    std::string k = "key" + std::to_string(i);
    // This order makes five of the six changes between two tables. The sixth, from table 2 to
    // table 0, happens after the absent lookup below has used table 2.
    for (int j : {0, 1, 2, 1, 0, 2})
      ASSERT_EQ(find_static_hash_string(k.c_str(), t[j]), i * 3 + (uint32_t)j) << k << " in " << j;
    ASSERT_EQ(find_static_hash_string((k + "x").c_str(), t[i % 3]), ABSENT) << k;
  }
  EXPECT_TRUE(errors.empty());
  for (int j = 0; j < 3; j++) {
    release_static_hash_string(t[j], 0);
    free_hash_string(src[j]);
  }
}

}  // namespace
