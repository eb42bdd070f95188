/*
 * Exercises the integer hash table by two routes: direct calls, and numbered slots that slot_fn
 * turns into function pointers, so the slot numbers are checked along with the operations. Word
 * lists fed through read_words give forms that set_hash_long would not build, such as a key held
 * twice or a cut file. The text from printed serves to compare tables, for instance before and
 * after a write and read. Some checks walk the chains directly, stepping k->next->next from key
 * node to key node.
 */
#include "containers/hash/hash_long.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/pool/pool.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

hash_long* read_words(const std::vector<uint32_t>& words) {
  return read_from_bytes(le_words(words), read_hash_long);
}

std::string printed(hash_long* t) {
  FILE* f = tmpfile();
  slot_fn<void (*)(FILE*, hash_long*)>(596)(f, t);
  // The stream started empty, so the position after printing is the text's length. The rewind is
  // also what allows reading after writing on the same stream.
  long n = ftell(f);
  rewind(f);
  std::string out((size_t)n, 0);
  EXPECT_EQ(fread(out.data(), 1, out.size(), f), out.size());
  fclose(f);
  return out;
}

TEST(HashLong, HostBuildsPrintsWritesAndReadsThroughTheTable) {
  auto make = slot_fn<hash_long* (*)(uint32_t)>(594);
  auto set = slot_fn<uint32_t (*)(hash_long*, uint32_t, uint32_t)>(590);
  auto find = slot_fn<uint32_t (*)(uint32_t, hash_long*)>(595);
  auto size = slot_fn<uint32_t (*)(hash_long*)>(583);
  auto count = slot_fn<uint32_t (*)(void*)>(589);
  auto write = slot_fn<void (*)(FILE*, hash_long*)>(597);
  auto read = slot_fn<hash_long* (*)(FILE*)>(593);
  auto release = slot_fn<void (*)(hash_long*, int32_t)>(584);

  // The hint 100 is rounded up to the prime 109, which the bucket numbers below depend on.
  hash_long* t = make(100);
  EXPECT_EQ(size(t), 109u);
  EXPECT_EQ(size(nullptr), 0u);
  // Keys 1, 2, 4294967295 land in buckets 15, 30, 60 (the product wraps).
  struct {
    uint32_t key, bucket;
  } cases[] = {{1, 15}, {2, 30}, {4294967295u, 60}, {0, 0}};
  // For 4294967295 the product wraps to 4232624949, which is 60 mod 109; key 0 gives product 0 and
  // so bucket 0.
  for (auto& c : cases) EXPECT_EQ(bucket_of_hash_long(c.key, 109), c.bucket) << c.key;
  EXPECT_EQ(set(t, 1, 10), 1u);
  EXPECT_EQ(set(t, 2, 20), 2u);
  EXPECT_EQ(set(t, 4294967295u, 30), 3u);
  // Starts past the keys already used. The search ends at 115: its product wraps to 2874402609,
  // which is 15 mod 109.
  uint32_t neighbour = 3;
  while (bucket_of_hash_long(neighbour, 109) != 15) neighbour++;
  EXPECT_EQ(set(t, neighbour, 11), 4u);  // shares bucket 15 with key 1, at the head of the chain
  EXPECT_EQ(set(t, 2, 21), 4u);          // existing key: count unchanged
  EXPECT_EQ(t->buckets[15]->word, neighbour);
  EXPECT_EQ(find(1, t), 10u);
  EXPECT_EQ(find(2, t), 21u);
  EXPECT_EQ(find(3, t), ABSENT);
  EXPECT_EQ(count(t), 4u);

  std::string text = printed(t);
  // The expected lines come from the table's own chains, so this checks the format and the walking
  // order; the lookups above check the contents.
  std::string expected = "HASH_LONG\n4 elements.\n";
  for (uint32_t b = 0; b < 109; b++)
    for (hash_long_node* k = t->buckets[b]; k; k = k->next->next)
      expected += std::to_string((int32_t)k->word) + " :" + std::to_string((int32_t)k->next->word) + "\n";
  EXPECT_EQ(text, expected);
  EXPECT_NE(text.find("-1 :30\n"), std::string::npos);  // printed as signed

  FILE* f = tmpfile();
  write(f, t);
  rewind(f);
  hash_long* back = read(f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->bucket_count, 109u);
  EXPECT_EQ(printed(back), text);  // same entries, buckets and chain order
  release(t, 0);
  release(back, 0);
}

TEST(HashLong, OtherSlotsReachTheirOperations) {
  hash_long* t = slot_fn<hash_long* (*)(uint32_t)>(594)(0);
  EXPECT_EQ(t->bucket_count, 11u);
  // Thirty keys in 11 buckets force chains of several entries, so the walks below go past the
  // first one.
  for (uint32_t k = 0; k < 30; k++) set_hash_long(t, k * 7, k);
  EXPECT_EQ(slot_fn<int32_t (*)(hash_long*, uint32_t, uint32_t)>(591)(t, 14, 99), 1);
  EXPECT_EQ(find_hash_long(14, t), 99u);
  EXPECT_EQ(slot_fn<uint32_t (*)(hash_long*, uint32_t)>(592)(t, 14), 29u);
  // Made for one item, so storing 29 keys also needs the array to grow.
  int_array* keys = new_int_array(1);
  EXPECT_EQ(slot_fn<uint32_t (*)(int_array*, hash_long*)>(579)(keys, t), 29u);
  // Without an array the same walk just counts.
  EXPECT_EQ(slot_fn<uint32_t (*)(int_array*, hash_long*)>(579)(nullptr, t), 29u);
  EXPECT_GE(keys->size, 29u);
  uint32_t i = 0;
  for (uint32_t b = 0; b < t->bucket_count; b++)
    for (hash_long_node* k = t->buckets[b]; k; k = k->next->next) EXPECT_EQ((uint32_t)keys->items[i++], k->word);
  free_array(keys);
  testing::internal::CaptureStdout();
  slot_fn<void (*)(hash_long*)>(587)(t);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), printed(t));
  slot_fn<void (*)(hash_long*)>(586)(t);
  EXPECT_EQ(t->count, 0u);
  for (uint32_t b = 0; b < t->bucket_count; b++) ASSERT_EQ(t->buckets[b], nullptr);
  EXPECT_EQ(find_hash_long(7, t), ABSENT);
  // A count of 1 shows that the cleared table starts again from nothing and that its buckets can
  // be filled anew.
  EXPECT_EQ(set_hash_long(t, 7, 1), 1u);
  slot_fn<void (*)(hash_long*)>(588)(t);
}

TEST(HashLong, AbsentValueAndRemoval) {
  hash_long* t = new_hash_long(0);
  {
    capture_errors errors;
    EXPECT_EQ(set_hash_long(t, 5, ABSENT), 1u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("number is too big")));
  }
  // The entry exists and counts, yet a lookup cannot tell it from a missing key.
  EXPECT_EQ(find_hash_long(5, t), ABSENT);
  EXPECT_EQ(set_hash_long(t, 5, 3), 1u);  // overwrites, adds nothing
  EXPECT_EQ(find_hash_long(5, t), 3u);
  // Removing a key that is not there leaves the count alone.
  EXPECT_EQ(remove_hash_long(t, 6), 1u);
  EXPECT_EQ(remove_hash_long(t, 5), 0u);
  EXPECT_EQ(find_hash_long(5, t), ABSENT);
  free_hash_long(t);

  // A stored form may hold a key twice: update sets every entry, removal drops every one.
  uint32_t other = 1;
  while (bucket_of_hash_long(other, 11) != 0) other++;
  // Three entries in bucket 0 of 11: key 0 = 6, other = 4, key 0 = 7. other comes out as 11 and
  // sits between the two entries of key 0, so removal has to unlink on both sides of an entry that
  // stays.
  t = read_words({982738, 1, 3, 11, 0, 0, 6, other, 4, 0, 7, ABSENT, ABSENT});
  ASSERT_NE(t, nullptr);
  // The first entry of the key answers, so 6 and not 7.
  EXPECT_EQ(find_hash_long(0, t), 6u);
  EXPECT_EQ(update_hash_long(t, 0, 8), 1);
  // Five links from the first key node lead to the value node of the third entry, the second one
  // for key 0.
  EXPECT_EQ(t->buckets[0]->next->next->next->next->next->word, 8u);
  // Both entries of key 0 go, taking the count from 3 to 1.
  EXPECT_EQ(remove_hash_long(t, 0), 1u);
  EXPECT_EQ(find_hash_long(0, t), ABSENT);
  EXPECT_EQ(find_hash_long(other, t), 4u);
  // The read table listed its bucket: clear empties it.
  clear_hash_long(t);
  EXPECT_EQ(t->buckets[0], nullptr);
  free_hash_long(t);
}

TEST(HashLong, CopyHoldsEveryPairInItsOwnBuckets) {
  // Hint 3 gives 11 buckets and hint 40 gives 73, so the copy has to place the keys afresh.
  hash_long* t = new_hash_long(3);
  for (uint32_t k = 0; k < 40; k++) set_hash_long(t, k * 7, k);
  hash_long* c = copy_hash_long(t, 40);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->count, 40u);
  hash_long* sized = new_hash_long(40);  // the hint, not the source, sizes the copy
  EXPECT_EQ(c->bucket_count, sized->bucket_count);
  EXPECT_NE(c->bucket_count, t->bucket_count);
  free_hash_long(sized);
  for (uint32_t k = 0; k < 40; k++) EXPECT_EQ(find_hash_long(k * 7, c), k) << k;
  // The copy shares nothing with its source.
  set_hash_long(t, 0, 99);
  free_hash_long(t);
  // The source's nodes are gone by now; the old value 0 is found because the copy has nodes of its
  // own.
  EXPECT_EQ(find_hash_long(0, c), 0u);
  free_hash_long(c);
}

TEST(HashLong, ReleaseChecksTheOwner) {
  hash_long* t = new_hash_long(0);
  // Owner -1 also marks rebuilt tables, but this one has a used list, so the final release still
  // frees it piece by piece.
  t->owner = -1;
  release_hash_long(t, 0);  // no exemption for -1: another owner does nothing
  EXPECT_EQ(t->refcount, 0u);
  t->refcount = 2;
  release_hash_long(t, -1);
  EXPECT_EQ(t->refcount, 1u);
  // The refcount is 1 here, so this release frees the table.
  release_hash_long(t, -1);
}

TEST(HashLong, MalformedFilesFailWithoutLeaks) {
  hash_long* good = new_hash_long(0);
  set_hash_long(good, 1, 2);
  // 12 and 1 both fall in bucket 1 of 11, so the form is 11 words: four of header, the bucket
  // number, 12, 3, 1, 2 and two end marks.
  set_hash_long(good, 12, 3);
  FILE* f = tmpfile();
  write_hash_long(f, good);
  long n = ftell(f);
  rewind(f);
  std::vector<uint32_t> whole((size_t)n / 4);
  ASSERT_EQ(fread(whole.data(), 4, whole.size(), f), whole.size());
  fclose(f);
  free_hash_long(good);

  struct bad {
    const char* what;
    std::vector<uint32_t> words;
    std::string message;
  };
  std::vector<bad> cases = {
      {"wrong type", {982739, 1}, "Incorrect file type (982739)"},
      {"wrong version", {982738, 2}, "Unknown version (2)"},
      {"no buckets", {982738, 1, 0, 0, ABSENT}, "Incorrect file type (982738)"},
      {"bucket index 11 of 11", {982738, 1, 1, 11, 11, 1, 2, ABSENT, ABSENT}, "Incorrect file type (982738)"},
      {"bucket of three words", {982738, 1, 1, 11, 0, 1, 2, 3, ABSENT, ABSENT}, "Incorrect file type (982738)"},
      {"bucket count beyond any table", {982738, 1, 0, 0xFFFFFFFFu, ABSENT}, "Incorrect file type (982738)"},
  };
  // Cuts start at two words, because a shorter form would fail on its type or version with another
  // message. Each length up to one word short must be refused, even when just the final end mark
  // is missing.
  for (size_t k = 2; k < whole.size(); k++)
    cases.push_back({"cut", std::vector<uint32_t>(whole.begin(), whole.begin() + k), "Incorrect file type (982738)"});
  for (auto& c : cases) {
    capture_errors errors;
    EXPECT_EQ(read_words(c.words), nullptr) << c.what << " " << c.words.size();
    // Exactly one report per bad form, whichever check refused it.
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_EQ(errors[0], std::make_pair(0u, c.message)) << c.what;
  }
  hash_long* t = read_words(whole);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(find_hash_long(12, t), 3u);
  free_hash_long(t);
}

TEST(HashLong, PoolHandsOutFreeTables) {
  object_pool* pool = new_pool();
  hash_long* a = slot_fn<hash_long* (*)(object_pool*)>(580)(pool);
  hash_long* b = take_hash_long_pool(pool);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->bucket_count, 109u);
  set_hash_long(a, 1, 1);
  recycle_item_pool(pool, a);
  // a is the one table given back, so the pool hands it out again instead of making a third.
  EXPECT_EQ(take_hash_long_pool(pool), a);
  // The entry survives recycling: whoever takes a table must clear it if an empty one is needed.
  EXPECT_EQ(find_hash_long(1, a), 1u);
  pool->refcount = 2;
  // With a count of 2, owner 3 does not match and nothing changes; owner 0 then lowers the count
  // to 1.
  slot_fn<void (*)(object_pool*, int32_t)>(582)(pool, 3);
  EXPECT_EQ(pool->refcount, 2);
  free_hash_long_pool(pool, 0);
  EXPECT_EQ(pool->refcount, 1);
  // At count 1 the owner no longer matters, so this frees the pool and both tables.
  free_hash_long_pool(pool, 3);
}

}  // namespace
