/*
 * Exercises the frozen table from building to release, against the hash_long it was made from.
 * Small tables with known buckets pin the array layout and the file words; a larger one is
 * serialized into one buffer, copied to another and rebuilt there, so lookups must work through
 * relocated pointers. Hand-made or altered bytes then check the bounds of lookups and the errors
 * of the reader. Tables that are built or read have owner 0 and need a release with 0, while image
 * rebuilds own just their record, so the buffers under them must outlive them.
 */
#include "containers/static_hash/static_hash_long.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "containers/hash/hash_long.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Serves both as a failed lookup's answer and as the starts cell of an empty bucket.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t END = 100000001;

std::vector<uint8_t> written(static_hash_long* t) {
  return bytes_written([t](FILE* f) { write_static_hash_long(f, t); });
}

static_hash_long* read_back(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, read_static_hash_long);
}

// Keys come back in stored order, not sorted, so comparing two results also compares bucket and
// chain order.
std::vector<int32_t> keys_of(static_hash_long* t) {
  int_array* a = new_int_array(4);
  uint32_t n = get_keys_static_hash_long(a, t);
  std::vector<int32_t> out(a->items, a->items + n);
  free_array(a);
  return out;
}

TEST(StaticHashLong, KeepsTheSourceBucketsAndChains) {
  hash_long* src = new_hash_long(0);
  ASSERT_EQ(src->bucket_count, 11u);
  // 5 and 16 share a bucket when (k x 62342347) mod 11 agree; find such a pair.
  uint32_t a = 5, b = 6;
  while ((b * 62342347u) % 11 != (a * 62342347u) % 11) b++;
  // The search above stops at b = 16: 62342347 mod 11 is 1, so 5 and 16 both fall in bucket 5,
  // while 7 goes to bucket 7.
  set_hash_long(src, a, 50);
  set_hash_long(src, b, 60);
  set_hash_long(src, 7, 70);
  static_hash_long* t = new_static_hash_long(src);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 3u);
  // Two words for each of three pairs plus one end marker for each of the two buckets in use, 8 in
  // all.
  EXPECT_EQ(t->word_count, 2u * 3 + 2);
  uint32_t shared = (a * 62342347u) % 11;
  uint32_t i = t->starts[shared];
  // Guards the read below: had the bucket been left empty, i would be 100000000 and i + 4 far
  // outside the 8 words.
  ASSERT_LT(i + 4, t->word_count);
  EXPECT_EQ(t->words[i + 4], END);  // two pairs, then the end of the bucket
  uint32_t empty = 0;
  for (uint32_t k = 0; k < 11; k++) empty += t->starts[k] == ABSENT;
  EXPECT_EQ(empty, 9u);

  // The same answers are required of the built table and of one that went through the file form;
  // only the second is released inside the loop, since t is still needed below.
  for (static_hash_long* copy : {t, read_back(written(t))}) {
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(find_static_hash_long(a, copy), 50u);
    EXPECT_EQ(find_static_hash_long(b, copy), 60u);
    EXPECT_EQ(find_static_hash_long(7, copy), 70u);
    EXPECT_EQ(find_static_hash_long(8, copy), ABSENT);
    EXPECT_EQ(get_size_static_hash_long(copy), 11u);
    if (copy != t) release_static_hash_long(copy, 0);
  }
  int_array* from_source = new_int_array(4);
  uint32_t n = get_keys_hash_long(from_source, src);
  EXPECT_EQ(keys_of(t), std::vector<int32_t>(from_source->items, from_source->items + n));
  free_array(from_source);
  EXPECT_EQ(get_keys_static_hash_long(nullptr, t), 0u);
  EXPECT_EQ(get_size_static_hash_long(nullptr), 0u);

  // The file form word by word.
  std::vector<uint8_t> bytes = written(t);
  // Four leading words (tag, version, count, B), 11 starts, P and 8 entry words make 24 words, 96
  // bytes; P is therefore word 15.
  ASSERT_EQ(bytes.size(), 4u * (4 + 11 + 1 + 8));
  EXPECT_EQ(le_word_at(bytes, 0), 37937u);
  EXPECT_EQ(le_word_at(bytes, 1), 1u);
  EXPECT_EQ(le_word_at(bytes, 2), 3u);
  EXPECT_EQ(le_word_at(bytes, 3), 11u);
  EXPECT_EQ(le_word_at(bytes, 15), 8u);

  release_static_hash_long(t, 0);
  free_hash_long(src);
}

TEST(StaticHashLong, ImageRebuildAnswersInPlaceAndReleasesWithAnyOwner) {
  hash_long* src = new_hash_long(100);
  for (uint32_t k = 0; k < 300; k += 3) set_hash_long(src, k, k + 1);
  static_hash_long* t = new_static_hash_long(src);
  uint64_t size = size_serialized_static_hash_long(t);
  EXPECT_EQ(size, 40 + ((4 * (uint64_t)t->bucket_count + 7) & ~7ull) + ((4 * (uint64_t)t->word_count + 7) & ~7ull));
  // Cells of uint64_t give the image 8-byte alignment, and size / 8 loses nothing because the
  // record and both padded arrays are multiples of 8.
  std::vector<uint64_t> built(size / 8), moved(size / 8);
  EXPECT_EQ(serialize_static_hash_long(built.data(), t), size);
  memcpy(moved.data(), built.data(), size);
  ((static_hash_long*)moved.data())->refcount = 3;  // the writer's sharers are not the rebuild's
  // The copied record still holds addresses inside built, so the move is the distance from built
  // to moved. Both rebuilds below start from this same image and so rely on its stored pointers
  // staying unrelocated.
  image_move move = image_move_between(built.data(), moved.data());
  static_hash_long* m = offset_pointers_static_hash_long_with_plmr((static_hash_long*)moved.data(), move.magnitude,
                                                                   move.direction, nullptr);
  image_range range = {moved.data(), (uint8_t*)moved.data() + size};
  static_hash_long* c = offset_pointers_in_range_static_hash_long((static_hash_long*)moved.data(), move, nullptr, range);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(c, nullptr);
  // Wipes the first buffer so that a pointer still aimed at it would read zeros instead of the
  // entries.
  memset(built.data(), 0, size);
  // Runs one past the filled range: 300 is a multiple of 3 but was not stored, so it must be
  // absent.
  for (uint32_t k = 0; k < 301; k++) {
    uint32_t expected = k % 3 == 0 && k < 300 ? k + 1 : ABSENT;
    ASSERT_EQ(find_static_hash_long(k, m), expected) << k;
    ASSERT_EQ(find_static_hash_long(k, c), expected) << k;
  }
  EXPECT_EQ(keys_of(m), keys_of(t));
  EXPECT_EQ(m->owner, -1);
  EXPECT_EQ(m->refcount, 0u);  // one release frees each rebuild (LeakSanitizer checks)
  EXPECT_EQ(c->refcount, 0u);
  release_static_hash_long(m, 7);  // image-backed: any owner key frees the record
  release_static_hash_long(c, 0);

  // Out of range: the words beyond the mapping.
  ((static_hash_long*)moved.data())->word_count += 2;
  {
    // The words end the image, so two more pass its end by at least 4 bytes. A single extra word
    // could have fitted in the padding when P is odd.
    capture_errors errors;
    EXPECT_EQ(offset_pointers_in_range_static_hash_long((static_hash_long*)moved.data(), move, nullptr, range), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "Incorrect file type");
  }
  // A bucket start beyond the entry words answers absent.
  static_hash_long* bad = offset_pointers_static_hash_long_with_plmr((static_hash_long*)moved.data(), 0, 1, nullptr);
  // A delta of 0 leaves this record's arrays inside built, which is zeroed but still allocated.
  // Its word count was copied from the enlarged image, so the 2 is taken off again to match the
  // real array.
  bad->word_count -= 2;
  // Each start becomes 4294967280, far past P but not the empty mark, so the bounds check has to
  // stop the lookup and the listing.
  for (uint32_t b = 0; b < bad->bucket_count; b++) bad->starts[b] = 0xFFFFFFF0u;
  EXPECT_EQ(find_static_hash_long(3, bad), ABSENT);
  EXPECT_TRUE(keys_of(bad).empty());
  release_static_hash_long(bad, 0);

  release_static_hash_long(t, 0);
  free_hash_long(src);
}

TEST(StaticHashLong, ReleaseOfOwnedTableChecksTheOwner) {
  hash_long* src = new_hash_long(0);
  static_hash_long* t = new_static_hash_long(src);
  // The refcount is 0, so a matching owner would destroy the table here; the lookup that follows
  // needs it alive.
  release_static_hash_long(t, 5);  // another owner: kept
  EXPECT_EQ(find_static_hash_long(1, t), ABSENT);
  release_static_hash_long(t, 0);
  free_hash_long(src);
}

// Words without their end marker (the last pair even cut in half) are still read
// only within the array: a lookup past the stored pairs finds nothing.
TEST(StaticHashLong, WordsWithoutTheirEndMarkerBoundTheLookup) {
  std::vector<uint8_t> bytes = le_words({37937, 1, 1, 1, 0, 3, 1, 2, 9});  // B 1, starts {0}, P 3
  FILE* f = stream_with(bytes);
  static_hash_long* t = read_static_hash_long(f);
  fclose(f);
  ASSERT_NE(t, nullptr);
  // With B 1 each key hashes to bucket 0 and walks from word 0. Key 1 matches the pair (1, 2); 9
  // sits at index 2, but its value would be at index 3, outside P = 3.
  EXPECT_EQ(find_static_hash_long(1, t), 2u);
  EXPECT_EQ(find_static_hash_long(9, t), 100000000u);  // a key whose value is not stored
  EXPECT_EQ(find_static_hash_long(7, t), 100000000u);
  release_static_hash_long(t, 0);
}

TEST(StaticHashLong, MalformedFilesFailCleanly) {
  hash_long* src = new_hash_long(0);
  set_hash_long(src, 1, 2);
  static_hash_long* t = new_static_hash_long(src);
  std::vector<uint8_t> good = written(t);  // 37937 1 N B starts[11] P words[3]
  release_static_hash_long(t, 0);
  free_hash_long(src);
  // Patches one little-endian word in a copy, leaving good intact for the other cases.
  auto with = [&](size_t word, uint32_t w) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; i++) b[4 * word + i] = (uint8_t)(w >> (8 * i));
    return b;
  };
  struct bad {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // The good form is 19 words, 76 bytes. P = 4 asks for 16 bytes where 12 remain; a cut at 30
  // bytes ends within the fourth start, and one at 60 falls exactly between the starts and P.
  const bad cases[] = {
      {"wrong tag", with(0, 37938), "Unknown file type."},
      {"version 2", with(1, 2), "Unknown version."},
      {"empty", {}, "Unknown file type."},
      {"P beyond the file", with(15, 4), "Unknown file type."},
      {"huge P", with(15, 0xFFFFFFFFu), "Unknown file type."},
      {"huge B", with(3, 0x7FFFFFFFu), "Unknown file type."},
      {"cut inside the starts", std::vector<uint8_t>(good.begin(), good.begin() + 30), "Unknown file type."},
      {"cut before P", std::vector<uint8_t>(good.begin(), good.begin() + 60), "Unknown file type."},
  };
  for (const bad& c : cases) {
    capture_errors errors;
    FILE* f = stream_with(c.bytes);
    EXPECT_EQ(read_static_hash_long(f), nullptr) << c.name;
    fclose(f);
    // Exactly one report per failure, checked before errors[0] is read.
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(c.message))) << c.name;
  }
}

}  // namespace
