#include "containers/hash/hash_string.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/pool/pool.h"
#include "base/stream/stream.h"
#include "hash_string_layout.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// Every entry as "key=value" in bucket and chain order (text keys without their NUL).
std::vector<std::string> entries(hash_string* t) {
  std::vector<std::string> out;
  foreach_hash_string(
      t,
      [](const uint8_t* key, uint32_t length, uint32_t value, void* user) -> int32_t {
        std::string k((const char*)key, length);
        if (!k.empty() && k.back() == 0) k.pop_back();
        ((std::vector<std::string>*)user)->push_back(k + "=" + std::to_string(value));
        return 1;
      },
      &out);
  return out;
}

std::string key_of(hash_string* t, uint32_t id) {
  d_string* s = new_d_string(8);
  uint32_t r = get_key_hash_string(s, id, t);
  std::string out = r == 1 ? std::string(s->buf) : "<" + std::to_string(r) + ">";
  free_d_string(s);
  return out;
}

TEST(HashString, HostInternsWritesAndReadsThroughTheTable) {
  auto make = slot_fn<hash_string* (*)(uint32_t, int32_t)>(611);
  auto find_or_add = slot_fn<uint32_t (*)(const char*, hash_string*)>(613);
  auto find = slot_fn<uint32_t (*)(const char*, hash_string*)>(612);
  auto write = slot_fn<void (*)(FILE*, hash_string*)>(615);
  auto read = slot_fn<hash_string* (*)(FILE*)>(610);
  auto release = slot_fn<void (*)(hash_string*, int32_t)>(609);

  hash_string* t = make(0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->bucket_count, 11u);
  EXPECT_EQ(find_or_add("ab", t), 0u);
  EXPECT_EQ(find_or_add("cd", t), 1u);
  EXPECT_EQ(find_or_add("ab", t), 0u);
  EXPECT_EQ(find("cd", t), 1u);
  EXPECT_EQ(find("", t), ABSENT);
  release(t, 0);

  hash_string* one = make(0, 0);
  find_or_add("ab", one);
  FILE* f = tmpfile();
  write(f, one);
  std::vector<uint8_t> expected = le_words({8389273, 3, 1, 11, 7, 3});
  append_bytes(expected, "ab", 3);
  append_le_words(expected, {0, ABSENT, ABSENT, 0});
  EXPECT_EQ(stream_contents(f), expected);
  EXPECT_EQ(expected.size(), 43u);
  rewind(f);
  hash_string* back = read(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->bucket_count, 11u);
  ASSERT_NE(back->buckets[7], nullptr);
  EXPECT_EQ(back->buckets[7]->length, 3u);
  EXPECT_EQ(entries(back), entries(one));
  EXPECT_EQ(find("ab", back), 0u);
  fclose(f);
  release(one, 0);
  release(back, 0);
}

TEST(HashString, OtherSlotsReachTheirOperations) {
  hash_string* t = slot_fn<hash_string* (*)(uint32_t, int32_t)>(611)(0, 1);
  EXPECT_EQ(slot_fn<uint32_t (*)(hash_string*, const char*, uint32_t)>(603)(t, "a", 5), 1u);
  EXPECT_EQ(slot_fn<int32_t (*)(hash_string*, const char*, uint32_t)>(604)(t, "a", 6), 1);
  EXPECT_EQ(slot_fn<uint32_t (*)(hash_string*, const void*, uint32_t, uint32_t)>(607)(t, "xy", 2, 9), 2u);
  EXPECT_EQ(slot_fn<uint32_t (*)(const void*, uint32_t, hash_string*)>(614)("xy", 2, t), 9u);
  EXPECT_EQ(slot_fn<uint32_t (*)(hash_string*, uint32_t, const char*, uint32_t)>(608)(t, 4, "n", 3), 3u);
  EXPECT_EQ(slot_fn<uint32_t (*)(uint32_t, const char*, hash_string*)>(616)(4, "n", t), 3u);
  EXPECT_EQ(slot_fn<uint32_t (*)(hash_string*, const void*, uint32_t)>(606)(t, "xy", 2), 2u);
  EXPECT_EQ(slot_fn<uint32_t (*)(hash_string*, const char*)>(605)(t, "a"), 1u);
  EXPECT_EQ(slot_fn<uint32_t (*)(hash_string*, const char*, const char*)>(602)(t, "s", "text"), 2u);
  d_string* out = new_d_string(4);
  EXPECT_EQ(slot_fn<uint32_t (*)(d_string*, const char*, hash_string*)>(598)(out, "s", t), 0u);
  EXPECT_STREQ(out->buf, "text");
  uint32_t visited = 0;
  EXPECT_EQ(slot_fn<uint32_t (*)(hash_string*, hash_string_visit_fn, void*)>(599)(
                t, [](const uint8_t*, uint32_t, uint32_t, void* n) -> int32_t { return ++*(uint32_t*)n, 1; },
                &visited),
            11u);
  EXPECT_EQ(visited, 2u);
  slot_fn<void (*)(hash_string*)>(600)(t);
  EXPECT_EQ(t->count, 0u);
  EXPECT_EQ(find_num_hash_string(4, "n", t), ABSENT);
  slot_fn<void (*)(hash_string*)>(601)(t);
  free_d_string(out);
}

TEST(HashString, BucketsFollowTheStringHash) {
  struct {
    const char* text;
    uint32_t n;
    uint32_t bucket;
  } cases[] = {
      {"", 11, 0},
      {"ab", 11, 7},                  // (97 x 128 + 98) mod 11
      {"\xff", 11, 255 % 11},         // bytes count unsigned
      {"abcdef", 76916461, 0},        // filled below from a 64-bit reference
  };
  // Reference with explicit wrapping: h x 128 overflows 32 bits once B exceeds 2^25.
  uint32_t h = 0;
  for (const char* p = "abcdef"; *p; p++) h = (uint32_t)(h * 128u + (uint8_t)*p) % 76916461u;
  cases[3].bucket = h;
  for (auto& c : cases) EXPECT_EQ(bucket_of_hash_string(c.text, c.n), c.bucket) << c.text;

  // A (number, text) key starts from number mod B; the number's bytes do not enter the hash.
  hash_string* t = new_hash_string(0, 0);
  set_num_hash_string(t, 25, "", 1);  // 25 mod 11 = 3
  set_num_hash_string(t, 3, "a", 2);  // (3 x 128 + 97) mod 11
  EXPECT_NE(t->buckets[3], nullptr);
  EXPECT_EQ(t->buckets[3]->length, 5u);
  EXPECT_NE(t->buckets[(3 * 128 + 97) % 11], nullptr);
  free_hash_string(t);
}

// The hash one byte at a time on wrapping 32-bit values, as files and frozen forms rely on it.
uint32_t reference_hash(const uint8_t* p, size_t n, uint32_t h, uint32_t b) {
  for (size_t i = 0; i < n; i++) h = (uint32_t)(h * 128u + p[i]) % b;
  return h;
}

TEST(HashString, FastHashMatchesTheBytewiseDefinition) {
  std::mt19937 rng(42);
  std::vector<std::string> texts = {"", "a", "abcde", "abcdef", std::string(40, '\xff')};
  for (int i = 0; i < 300; i++) {
    std::string s(rng() % 41, 'x');
    for (auto& c : s) c = (char)(1 + rng() % 255);
    texts.push_back(s);
  }
  // Both sides of the size where h x 128 + 255 starts to wrap, and the table's primes.
  for (uint32_t b : {1u, 2u, 11u, 4177u, 2734867u, 32451169u, 33554431u, 33554432u, 49978001u, 76916461u,
                     4294967291u}) {
    for (const std::string& s : texts)
      ASSERT_EQ(bucket_of_hash_string(s.c_str(), b), reference_hash((const uint8_t*)s.data(), s.size(), 0, b))
          << b << " " << s.size();
  }
  // Byte keys (NULs included) and (number, text) keys land where the definition puts them.
  hash_string* t = new_hash_string(2000000, 0);
  for (int i = 0; i < 200; i++) {
    std::string s(rng() % 30, 0);
    for (auto& c : s) c = (char)(rng() % 256);
    set_bytes_hash_string(t, s.data(), (uint32_t)s.size(), 1);
    ASSERT_NE(t->buckets[reference_hash((const uint8_t*)s.data(), s.size(), 0, t->bucket_count)], nullptr);
    uint32_t number = (uint32_t)rng();
    std::string text = s.substr(0, s.find('\0'));
    set_num_hash_string(t, number, text.c_str(), 2);
    ASSERT_NE(t->buckets[reference_hash((const uint8_t*)text.data(), text.size(), number % t->bucket_count,
                                        t->bucket_count)],
              nullptr);
    ASSERT_EQ(find_num_hash_string(number, text.c_str(), t), 2u);
  }
  free_hash_string(t);
}

// Keys of up to 31 bytes and longer ones take different paths through the
// lookups; both must intern and find the same way from any placement.
TEST(HashString, InternAndFindAgreeForShortAndLongKeys) {
  hash_string* t = new_hash_string(50, 0);
  std::vector<std::string> keys;
  for (size_t n = 1; n <= 70; n++) keys.push_back(std::string(n, (char)('a' + n % 26)) + "z");
  std::vector<char> buffer(200, 0);
  for (int round = 0; round < 2; round++) {
    for (size_t i = 0; i < keys.size(); i++) {
      // Copied to a varying offset, with a NUL before it and bytes after its end.
      size_t at = 1 + (i * 7 + round) % 16;
      buffer.assign(buffer.size(), 'q');
      buffer[at - 1] = 0;
      memcpy(&buffer[at], keys[i].c_str(), keys[i].size() + 1);
      // A new key takes the count, an interned one answers its value.
      EXPECT_EQ(find_or_add_hash_string(&buffer[at], t), (uint32_t)i) << keys[i].size();
    }
  }
  EXPECT_EQ(t->count, keys.size());
  for (size_t i = 0; i < keys.size(); i++) {
    EXPECT_EQ(find_hash_string(keys[i].c_str(), t), (uint32_t)i) << keys[i].size();
    EXPECT_EQ(find_hash_string((keys[i] + "z").c_str(), t), ABSENT) << keys[i].size();
    EXPECT_EQ(find_hash_string(keys[i].substr(0, keys[i].size() - 1).c_str(), t), ABSENT) << keys[i].size();
  }
  free_hash_string(t);
}

TEST(HashString, KeyKindsAreDistinct) {
  hash_string* t = new_hash_string(0, 0);
  EXPECT_EQ(set_hash_string(t, "ab", 1), 1u);
  EXPECT_EQ(find_bytes_hash_string("ab", 2, t), ABSENT);
  EXPECT_EQ(find_bytes_hash_string("ab", 3, t), ABSENT);  // same bytes, but the NUL enters the hash
  EXPECT_EQ(set_bytes_hash_string(t, "ab", 2, 2), 2u);
  EXPECT_EQ(find_hash_string("ab", t), 1u);
  EXPECT_EQ(set_num_hash_string(t, 7, "ab", 3), 3u);
  EXPECT_EQ(find_num_hash_string(7, "ab", t), 3u);
  EXPECT_EQ(find_num_hash_string(8, "ab", t), ABSENT);
  EXPECT_EQ(find_num_hash_string(7 + 11, "ab", t), ABSENT);  // same bucket, other bytes
  // Setting an existing key keeps the count; a new one raises it.
  EXPECT_EQ(set_hash_string(t, "ab", 4), 3u);
  EXPECT_EQ(find_hash_string("ab", t), 4u);
  free_hash_string(t);
}

TEST(HashString, AbsentValueIsReportedStoredAndLooksAbsent) {
  hash_string* t = new_hash_string(0, 0);
  {
    capture_errors errors;
    EXPECT_EQ(set_hash_string(t, "k", ABSENT), 1u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("number is too big")));
  }
  EXPECT_EQ(find_hash_string("k", t), ABSENT);
  EXPECT_EQ(find_or_add_hash_string("k", t), 1u);  // the count, no new entry
  EXPECT_EQ(t->count, 1u);
  EXPECT_EQ(find_hash_string("k", t), 1u);
  {
    capture_errors errors;
    EXPECT_EQ(update_hash_string(t, "k", 200000000), 1);
    EXPECT_EQ(errors.size(), 1u);
  }
  EXPECT_EQ(find_hash_string("k", t), 200000000u);
  free_hash_string(t);
}

TEST(HashString, EmptyTextIsAKeyThatLookupsNeverFind) {
  hash_string* t = new_hash_string(0, 0);
  find_or_add_hash_string("a", t);
  EXPECT_EQ(find_or_add_hash_string("", t), 1u);
  EXPECT_EQ(t->count, 2u);
  EXPECT_EQ(find_or_add_hash_string("", t), 2u);  // re-set to the count each call
  EXPECT_EQ(t->count, 2u);
  EXPECT_EQ(find_hash_string("", t), ABSENT);
  EXPECT_EQ(find_hash_string(nullptr, t), ABSENT);
  EXPECT_EQ(find_bytes_hash_string("", 1, t), 2u);
  EXPECT_EQ(t->buckets[0]->length, 1u);
  free_hash_string(t);
}

TEST(HashString, RemovalAndUpdate) {
  hash_string* t = new_hash_string(0, 0);
  enable_ids_hash_string(t);
  // Keys 11 apart in their last byte share a bucket of 11.
  set_hash_string(t, "a", 0);
  set_hash_string(t, "l", 1);
  set_hash_string(t, "w", 2);
  EXPECT_EQ(remove_hash_string(t, "zz"), 3u);
  EXPECT_EQ(remove_hash_string(t, "l"), 2u);
  EXPECT_EQ(find_hash_string("l", t), ABSENT);
  EXPECT_EQ(find_hash_string("a", t), 0u);
  EXPECT_EQ(find_hash_string("w", t), 2u);
  EXPECT_EQ(key_of(t, 1), "l");  // the id text stays
  EXPECT_EQ(set_hash_string(t, "l", 5), 3u);
  free_hash_string(t);
}

TEST(HashString, DuplicateKeysOfAFile) {
  // A stored form may hold one key twice in a chain: "x" bytes (bucket 120 mod 11 = 10)
  // and the text "y" (bucket 121 mod 11 = 0), each twice.
  std::vector<uint8_t> bytes = le_words({8389273, 3, 4, 11, 10});
  for (uint32_t v : {1u, 2u}) {
    append_le_words(bytes, {1});
    append_bytes(bytes, "x", 1);
    append_le_words(bytes, {v});
  }
  append_le_words(bytes, {ABSENT, 0});
  for (uint32_t v : {ABSENT, 3u}) {
    append_le_words(bytes, {2});
    append_bytes(bytes, "y", 2);
    append_le_words(bytes, {v});
  }
  append_le_words(bytes, {ABSENT, ABSENT, 0});
  FILE* f = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  hash_string* t = read_hash_string(f);
  fclose(f);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(find_bytes_hash_string("x", 1, t), 1u);
  EXPECT_EQ(find_hash_string("y", t), 3u);  // the absent-valued first match is passed over
  EXPECT_EQ(update_hash_string(t, "y", 4), 1);  // every entry of the key
  EXPECT_EQ(remove_hash_string(t, "y"), 3u);  // the first entry only
  EXPECT_EQ(find_hash_string("y", t), 4u);
  EXPECT_EQ(remove_bytes_hash_string(t, "x", 1), 1u);  // every entry
  EXPECT_EQ(find_bytes_hash_string("x", 1, t), ABSENT);
  free_hash_string(t);
}

TEST(HashString, StringValues) {
  hash_string* t = new_hash_string(0, 1);
  d_string* out = new_d_string(4);
  EXPECT_EQ(set_svalue_hash_string(t, "k", "long value"), 1u);
  EXPECT_EQ(get_svalue_hash_string(out, "k", t), 0u);
  EXPECT_STREQ(out->buf, "long value");
  EXPECT_EQ(set_svalue_hash_string(t, "j", "x"), 2u);
  EXPECT_EQ(get_svalue_hash_string(out, "j", t), 11u);
  EXPECT_EQ(set_svalue_hash_string(t, "k", "short"), 2u);  // fits: rewritten in place
  EXPECT_EQ(get_svalue_hash_string(out, "k", t), 0u);
  EXPECT_STREQ(out->buf, "short");
  EXPECT_EQ(set_svalue_hash_string(t, "j", "longer"), 2u);  // does not fit: moves to the end
  EXPECT_EQ(get_svalue_hash_string(out, "j", t), 13u);
  EXPECT_STREQ(out->buf, "longer");
  // Many values grow the buffer past its first 32 x B bytes.
  std::string big(400, 'v');
  for (int i = 0; i < 10; i++) set_svalue_hash_string(t, ("m" + std::to_string(i)).c_str(), big.c_str());
  EXPECT_EQ(get_svalue_hash_string(out, "m9", t), 20u + 9 * 401);
  EXPECT_EQ(std::string(out->buf), big);
  EXPECT_EQ(get_svalue_hash_string(out, "absent", t), ABSENT);
  EXPECT_STREQ(out->buf, "");
  EXPECT_EQ(get_svalue_hash_string(out, "", t), ABSENT);
  free_d_string(out);
  free_hash_string(t);
}

TEST(HashString, IdTable) {
  hash_string* t = new_hash_string(0, 0);
  find_or_add_hash_string("before", t);
  EXPECT_EQ(key_of(t, 0), "<100000000>");  // no id table yet
  enable_ids_hash_string(t);
  enable_ids_hash_string(t);
  find_or_add_hash_string("x", t);
  find_or_add_hash_string("yy", t);
  set_bytes_hash_string(t, "zz", 2, 3);  // byte keys get no id text
  EXPECT_EQ(key_of(t, 1), "x");
  EXPECT_EQ(key_of(t, 2), "yy");
  EXPECT_EQ(key_of(t, 4), "<100000000>");
  EXPECT_EQ(find_id_by_scan_hash_string("yy", t), 2u);
  EXPECT_EQ(find_id_by_scan_hash_string("zz", t), ABSENT);
  EXPECT_EQ(find_id_by_scan_hash_string("", t), ABSENT);
  // Enough keys to grow both parts of the id table.
  for (int i = 0; i < 2000; i++) find_or_add_hash_string(("key" + std::to_string(i)).c_str(), t);
  EXPECT_EQ(key_of(t, 4 + 1999), "key1999");
  free_hash_string(t);
}

// A key whose id cannot be recorded (no memory for the id table) is not added:
// the count, the lookups and the ids of later keys stay in step.
TEST(HashString, KeyWhoseIdCannotBeRecordedIsNotAdded) {
  hash_string* t = new_hash_string(20000, 0);  // regions and used list with room to spare
  enable_ids_hash_string(t);
  int i = 0;
  // Fill the id texts up to their capacity, so that the next key must grow them.
  while (t->id_text_used + 8 < t->id_text->capacity) find_or_add_hash_string(("k" + std::to_string(i++)).c_str(), t);
  uint32_t count = t->count;
  std::string key = "a key longer than the room left";
  {
    capture_errors errors;
    set_error_handler_mem([](uint32_t, const char*) {});
    counting_hooks_scope no_memory(true);
    EXPECT_EQ(find_or_add_hash_string(key.c_str(), t), ABSENT);  // not the count: nothing was added
    EXPECT_EQ(set_hash_string(t, key.c_str(), 7), count);
    set_error_handler_mem(abort_on_error_mem);
  }
  EXPECT_EQ(t->count, count);
  EXPECT_EQ(find_hash_string(key.c_str(), t), ABSENT);
  EXPECT_EQ(find_or_add_hash_string(key.c_str(), t), count);  // with memory again: the next id
  EXPECT_EQ(key_of(t, count), key);
  EXPECT_EQ(find_id_by_scan_hash_string(key.c_str(), t), count);
  free_hash_string(t);
}

TEST(HashString, CopyUnionAssign) {
  hash_string* a = new_hash_string(0, 1);
  hash_string* b = new_hash_string(0, 0);
  set_hash_string(a, "x", 0);
  set_hash_string(a, "both", 1);
  set_hash_string(b, "both", 0);
  set_hash_string(b, "y", 1);

  hash_string* c = copy_hash_string(a);
  EXPECT_EQ(c->bucket_count, 11u);
  EXPECT_NE(c->svalues, nullptr);
  EXPECT_EQ(find_hash_string("both", c), 1u);

  hash_string* u = union_hash_string(a, b);
  EXPECT_EQ(u->bucket_count, 11u);  // next prime above 2 + 2 + 1
  EXPECT_EQ(u->count, 3u);
  EXPECT_EQ(find_hash_string("x", u), 0u);
  EXPECT_EQ(find_hash_string("both", u), 2u);  // the second table's value + 2
  EXPECT_EQ(find_hash_string("y", u), 3u);

  set_svalue_hash_string(c, "s", "text");
  assign_hash_string(c, b);
  EXPECT_EQ(c->count, 2u);
  EXPECT_EQ(c->svalues_used, 0u);
  EXPECT_EQ(find_hash_string("x", c), ABSENT);
  EXPECT_EQ(find_hash_string("y", c), 1u);
  for (hash_string* t : {a, b, c, u}) free_hash_string(t);
}

TEST(HashString, ClearEmptiesOnlyWhatWasUsedAndResetsRegions) {
  hash_string* t = new_hash_string(100, 1);
  enable_ids_hash_string(t);
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 500; i++) EXPECT_EQ(find_or_add_hash_string(std::to_string(i).c_str(), t), (uint32_t)i);
    EXPECT_EQ(key_of(t, 499), "499");
    clear_hash_string(t);
    EXPECT_EQ(t->count, 0u);
    EXPECT_EQ(*t->used, 100000001u);
    for (uint32_t b = 0; b < t->bucket_count; b++) ASSERT_EQ(t->buckets[b], nullptr);
    EXPECT_EQ(find_hash_string("7", t), ABSENT);
  }
  free_hash_string(t);
}

TEST(HashString, ReleaseFollowsOwnerAndCount) {
  hash_string* t = new_hash_string(0, 0);
  t->owner = 5;
  t->refcount = 2;
  release_hash_string(t, 4);  // other owner: nothing
  EXPECT_EQ(t->refcount, 2u);
  release_hash_string(t, 5);
  EXPECT_EQ(t->refcount, 1u);
  release_hash_string(t, 5);  // last reference: freed (ASan checks)
}

// ---- binary form

std::vector<uint8_t> written(hash_string* t) {
  return bytes_written([t](FILE* f) { write_hash_string(f, t); });
}

hash_string* read_bytes(const std::vector<uint8_t>& bytes) { return read_from_bytes(bytes, read_hash_string); }

TEST(HashString, FileRoundTripKeepsChainsValuesAndIds) {
  hash_string* t = new_hash_string(0, 1);
  enable_ids_hash_string(t);
  for (const char* k : {"a", "l", "w", "hello", "x"}) find_or_add_hash_string(k, t);
  set_bytes_hash_string(t, "\0\1", 2, 7);
  set_svalue_hash_string(t, "sv", "not kept");
  remove_hash_string(t, "x");
  hash_string* back = read_bytes(written(t));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->count, t->count);
  EXPECT_EQ(back->bucket_count, t->bucket_count);
  EXPECT_EQ(entries(back), entries(t));
  EXPECT_EQ(back->svalues, nullptr);
  EXPECT_EQ(key_of(back, 2), "w");
  EXPECT_EQ(key_of(back, 4), "x");  // the removed key's id text stays
  EXPECT_EQ(find_bytes_hash_string("\0\1", 2, back), 7u);
  // A read table lists the buckets it filled, so clear empties them.
  clear_hash_string(back);
  for (uint32_t b = 0; b < back->bucket_count; b++) ASSERT_EQ(back->buckets[b], nullptr);
  EXPECT_EQ(find_or_add_hash_string("new", back), 0u);
  free_hash_string(back);
  free_hash_string(t);
}

TEST(HashString, VersionTwoReadsTheNulAfterEachKey) {
  std::vector<uint8_t> v2 = le_words({8389273, 2, 1, 11, 7, 2});
  append_bytes(v2, "ab", 3);
  append_le_words(v2, {5, ABSENT, ABSENT, 0});
  hash_string* t = read_bytes(v2);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->buckets[7]->length, 2u);
  EXPECT_EQ(find_bytes_hash_string("ab", 2, t), 5u);
  free_hash_string(t);
}

TEST(HashString, MalformedFilesFailWithoutLeaks) {
  hash_string* good = new_hash_string(0, 0);
  enable_ids_hash_string(good);
  find_or_add_hash_string("ab", good);
  find_or_add_hash_string("cd", good);
  std::vector<uint8_t> whole = written(good);
  free_hash_string(good);

  struct bad {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<bad> cases;
  cases.push_back({"wrong type", le_words({8389274, 3}), "Incorrect file type"});
  cases.push_back({"wrong version", le_words({8389273, 4}), "Unknown version"});
  cases.push_back({"no buckets", le_words({8389273, 3, 0, 0, ABSENT, 0}), "Incorrect file type"});
  cases.push_back({"bucket count beyond any table", le_words({8389273, 3, 0, 0xFFFFFFFF, ABSENT, 0}),
                   "Incorrect file type"});
  cases.push_back({"bucket index 11 of 11", le_words({8389273, 3, 1, 11, 11, 1, 'a', 0, ABSENT, ABSENT, 0}),
                   "Incorrect file type"});
  cases.push_back({"key longer than the file", le_words({8389273, 3, 1, 11, 7, 1000000, 0, 0}),
                   "Incorrect file type"});
  std::vector<uint8_t> id_beyond = le_words({8389273, 3, 1, 11, ABSENT, 1, 9, 3});
  append_bytes(id_beyond, "ab", 3);
  cases.push_back({"id offset above the id text", id_beyond, "Incorrect file type"});
  cases.push_back({"id count beyond the file", le_words({8389273, 3, 1000000, 11, ABSENT, 1, 0}),
                   "Incorrect file type"});
  // Every cut of a valid file, down to the header.
  for (size_t n = 8; n < whole.size(); n++)
    cases.push_back({"cut", std::vector<uint8_t>(whole.begin(), whole.begin() + n), "Incorrect file type"});

  for (auto& c : cases) {
    capture_errors errors;
    EXPECT_EQ(read_bytes(c.bytes), nullptr) << c.what << " " << c.bytes.size();
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(c.message))) << c.what;
  }
  hash_string* t = read_bytes(whole);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(key_of(t, 1), "cd");
  free_hash_string(t);

  // On a stream of unknown length (a pipe, a memory stream) stored lengths are
  // honoured only as the bytes arrive: a key, id offsets or id text of nearly 4 GiB
  // allocate little before the reader fails.
  std::vector<std::vector<uint8_t>> piped = {le_words({8389273, 3, 1, 1, 0, 0xFFFFFFF0u}),
                                             le_words({8389273, 3, 0x3FFFFFF0u, 1, ABSENT, 1, 1, 2}),
                                             le_words({8389273, 3, 0, 1, ABSENT, 1, 0xFFFFFFF0u, 'a'})};
  for (size_t i = 0; i < piped.size(); i++) {
    std::vector<uint8_t>& bytes = piped[i];
    FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(f, nullptr);
    capture_errors errors;
    counting_hooks_scope hooks;
    EXPECT_EQ(read_hash_string(f), nullptr) << i;
    EXPECT_LT(counting_hooks::largest, 4u << 20) << i;
    fclose(f);
    ASSERT_EQ(errors.size(), 1u) << i;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type"))) << i;
  }
}

// ---- text files

TEST(HashString, MembershipFromTextFile) {
  char path[] = "/tmp/rvqb_hash_lines_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const char text[] = "a\r\n\nb\na\nlast";
  ASSERT_EQ(write(fd, text, sizeof text - 1), (ssize_t)(sizeof text - 1));
  close(fd);
  hash_string* t = build_membership_from_file_hash_string(path);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->bucket_count, 21089u);
  EXPECT_EQ(t->count, 4u);  // "a", "", "b", "last"
  EXPECT_EQ(find_hash_string("a", t), 1u);
  EXPECT_EQ(find_hash_string("last", t), 1u);
  EXPECT_EQ(find_bytes_hash_string("", 1, t), 1u);
  set_hash_string(t, "b", 9);
  add_from_file_hash_string(t, path);  // present keys keep their values
  EXPECT_EQ(find_hash_string("b", t), 9u);
  EXPECT_EQ(t->count, 4u);
  free_hash_string(t);
  unlink(path);

  capture_errors errors;
  EXPECT_EQ(build_membership_from_file_hash_string("/nonexistent/rvqb/x"), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Unable to open /nonexistent/rvqb/x.")));
}

// ---- memory images

TEST(HashString, ImageRebuildRelocatesAndChecksTheRange) {
  hash_string* t = new_hash_string(0, 0);
  enable_ids_hash_string(t);
  for (const char* k : {"a", "l", "w", "zeta"}) find_or_add_hash_string(k, t);
  std::vector<uint64_t> written_at(4096);  // 8-aligned room where the "writer" built the image
  std::vector<uint8_t> image = lay_out(t, (uint8_t*)written_at.data(), written_at.size() * 8);
  std::vector<uint64_t> mapped(written_at.size());
  memcpy(mapped.data(), image.data(), image.size());
  uint8_t* base = (uint8_t*)mapped.data();
  image_move move = image_move_between(written_at.data(), base);
  image_range range{base, base + image.size()};

  for (plmr* region : {(plmr*)nullptr, new_plmr(1024)}) {
    hash_string* r = offset_pointers_in_range_hash_string((hash_string*)base, move, region, range);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->owner, -1);
    EXPECT_EQ(entries(r), entries(t));
    EXPECT_EQ(find_hash_string("zeta", r), 3u);
    EXPECT_EQ(find_hash_string("nope", r), ABSENT);
    EXPECT_EQ(key_of(r, 1), "l");
    release_hash_string(r, 0);  // frees only what the rebuild made
    if (region) free_plmr(region);
  }
  // The slot form relocates without a range.
  hash_string* r = offset_pointers_hash_string_with_plmr((hash_string*)base, move.magnitude, move.direction, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(find_hash_string("w", r), 2u);
  free_hash_string(r);

  // Corruptions: an entry pointer outside the image, a chain that loops, a short range.
  hash_string* rec = (hash_string*)base;
  hash_string_entry** heads = (hash_string_entry**)offset_pointer(rec->buckets, move.magnitude, move.direction);
  uint32_t b = bucket_of_hash_string("zeta", 11);
  hash_string_entry* saved = heads[b];
  hash_string_entry* e = (hash_string_entry*)offset_pointer(saved, move.magnitude, move.direction);
  struct corruption {
    const char* what;
    void (*apply)(hash_string_entry** head, hash_string_entry* entry, hash_string_entry* stored);
  } corruptions[] = {
      {"entry outside", [](hash_string_entry** h, hash_string_entry*, hash_string_entry*) {
         *h = (hash_string_entry*)((uint8_t*)*h + (1 << 20));
       }},
      {"loop", [](hash_string_entry**, hash_string_entry* en, hash_string_entry* st) { en->next = st; }},
      {"key outside", [](hash_string_entry**, hash_string_entry* en, hash_string_entry*) { en->length = 1 << 20; }},
  };
  for (auto& c : corruptions) {
    std::vector<uint8_t> keep(image.size());
    memcpy(keep.data(), base, image.size());
    c.apply(&heads[b], e, saved);
    capture_errors errors;
    EXPECT_EQ(offset_pointers_in_range_hash_string(rec, move, nullptr, range), nullptr) << c.what;
    EXPECT_FALSE(errors.empty());
    memcpy(base, keep.data(), image.size());
  }
  {
    // An id whose text would start past the id texts: a stored table could not hold it.
    int_array* ids = (int_array*)offset_pointer(rec->id_offsets, move.magnitude, move.direction);
    int32_t* items = (int32_t*)offset_pointer(ids->items, move.magnitude, move.direction);
    int32_t kept = items[1];
    items[1] = (int32_t)rec->id_text_used + 1;
    capture_errors errors;
    EXPECT_EQ(offset_pointers_in_range_hash_string(rec, move, nullptr, range), nullptr);
    EXPECT_EQ(errors.size(), 1u);
    items[1] = kept;
  }
  capture_errors errors;
  EXPECT_EQ(offset_pointers_in_range_hash_string(rec, move, nullptr, image_range{base, base + 100}), nullptr);
  free_hash_string(t);
}

// ---- pool

TEST(HashString, PoolHandsOutFreeTables) {
  object_pool* pool = new_pool();
  hash_string* a = take_hash_string_pool(pool);
  hash_string* b = take_hash_string_pool(pool);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->bucket_count, 4177u);  // next prime above 2777
  EXPECT_NE(a->svalues, nullptr);
  set_hash_string(a, "kept", 1);
  recycle_item_pool(pool, a);
  EXPECT_EQ(take_hash_string_pool(pool), a);
  EXPECT_EQ(find_hash_string("kept", a), 1u);  // given back as it was
  EXPECT_EQ(pool->count, 2u);
  pool->refcount = 2;
  free_hash_string_pool(pool, 1);  // other owner: nothing
  EXPECT_EQ(pool->refcount, 2);
  free_hash_string_pool(pool, 0);
  EXPECT_EQ(pool->refcount, 1);
  free_hash_string_pool(pool, 7);  // last reference: everything goes whatever the owner
}

}  // namespace
