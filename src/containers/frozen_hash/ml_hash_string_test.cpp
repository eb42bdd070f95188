/*
 * Checks the level hash table by comparing what it returns, its public fields and its written
 * bytes with values worked out from its growth rules. Three tests reach the functions through
 * numbered slots and the other three call them directly. The file-form tests turn a table into a
 * byte vector, read it back, and either compare the result or damage the bytes first and expect
 * null. No table passes from one test to another.
 */
#include "containers/frozen_hash/ml_hash_string.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "stream_bytes.h"

namespace {

// The pointer types come from the header's own declarations, so a changed signature there carries
// over here without an edit; the slot numbers are plain literals and do not.
struct ml_slots {
  decltype(&new_ml_hash_string) make = slot_fn<decltype(&new_ml_hash_string)>(2023);
  decltype(&read_ml_hash_string) read = slot_fn<decltype(&read_ml_hash_string)>(2024);
  decltype(&free_ml_hash_string) free = slot_fn<decltype(&free_ml_hash_string)>(2058);
  decltype(&write_ml_hash_string) write = slot_fn<decltype(&write_ml_hash_string)>(2059);
  decltype(&remove_ml_hash_string) remove = slot_fn<decltype(&remove_ml_hash_string)>(2060);
  decltype(&find_ml_hash_string) find = slot_fn<decltype(&find_ml_hash_string)>(2061);
  decltype(&add_ml_hash_string) add = slot_fn<decltype(&add_ml_hash_string)>(2062);
};

std::string key(uint32_t i) { return "key-" + std::to_string(i); }

// The entry array and the levels grow at different keys: entry 0 counts towards the array's
// capacity but not towards a level's count.
TEST(MlHashString, LevelsAndBuffersGrowAtTheirThresholds) {
  ml_slots s;
  ml_hash_string* t = s.make();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->current_level, 10u);
  EXPECT_EQ(t->entry_capacity, 1024u);
  EXPECT_EQ(t->entry_count, 1u);
  // No level exists until the first add, which allocates level 10.
  EXPECT_EQ(t->levels[10], nullptr);
  for (uint32_t i = 1; i <= 2047; i++) {
    ASSERT_EQ(s.add(t, key(i).c_str(), i, 0), i);
    // The count starts at 1, so after 1023 adds it equals the capacity of 1024 and nothing has
    // grown. The next add finds 1024 >= 1024 and doubles the array.
    if (i == 1023) {
      EXPECT_EQ(t->entry_capacity, 1024u);
    }
    if (i == 1024) {
      EXPECT_EQ(t->entry_capacity, 2048u);
    }
  }
  EXPECT_EQ(t->level_counts[10], 2047u);
  EXPECT_EQ(t->levels[11], nullptr);
  EXPECT_EQ(t->current_level, 10u);
  // Level 10 has 2^11 - 1 = 2047 cells and now holds 2047 entries, so this add moves on to level
  // 11 and allocates it.
  s.add(t, key(2048).c_str(), 2048, 0);
  ASSERT_NE(t->levels[11], nullptr);
  EXPECT_EQ(t->current_level, 11u);
  EXPECT_EQ(t->level_counts[11], 1u);
  for (uint32_t i = 1; i <= 2048; i++) ASSERT_EQ(s.find(t, key(i).c_str()), i) << i;
  EXPECT_EQ(s.find(t, "absent"), 0u);
  s.free(t);
}

TEST(MlHashString, ReplaceFlagAndRemoval) {
  ml_slots s;
  ml_hash_string* t = s.make();
  EXPECT_EQ(s.add(t, "k", 5, 0), 5u);
  // A found key with a non-zero value ignores the new value unless replace is set, and add returns
  // the stored 5, not the 6 passed in.
  EXPECT_EQ(s.add(t, "k", 6, 0), 5u);  // kept
  EXPECT_EQ(s.find(t, "k"), 5u);
  EXPECT_EQ(s.add(t, "k", 7, 1), 7u);  // replaced
  EXPECT_EQ(s.find(t, "k"), 7u);
  EXPECT_EQ(s.remove(t, "k"), 0u);
  EXPECT_EQ(s.find(t, "k"), 0u);
  EXPECT_EQ(s.add(t, "k", 8, 0), 8u);  // a zero value takes the new one
  EXPECT_EQ(t->entry_count, 2u);       // still the one entry
  EXPECT_EQ(s.remove(t, "missing"), 0u);
  s.free(t);
}

TEST(MlHashString, LongKeyIsStoredWhole) {
  ml_hash_string* t = new_ml_hash_string();
  add_ml_hash_string(t, "short", 1, 0);
  std::string big(5000, 'x');
  big[4999] = 'y';
  EXPECT_EQ(add_ml_hash_string(t, big.c_str(), 2, 0), 2u);
  // "short" and its NUL take 6 bytes, so this key needs 6 + 5000 + 1 = 5007. One call doubles 1024
  // through 2048 and 4096 to 8192.
  EXPECT_EQ(t->key_capacity, 8192u);
  EXPECT_EQ(find_ml_hash_string(t, big.c_str()), 2u);
  // A key that is only a prefix of a stored one must not match, since the comparison runs to the
  // NUL.
  EXPECT_EQ(find_ml_hash_string(t, big.substr(0, 4999).c_str()), 0u);
  EXPECT_EQ(find_ml_hash_string(t, "short"), 1u);
  free_ml_hash_string(t);
}

std::vector<uint8_t> written(ml_hash_string* t) {
  return bytes_written([t](FILE* f) { write_ml_hash_string(t, f); });
}

ml_hash_string* read_back(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, read_ml_hash_string);
}

TEST(MlHashString, WriteThenReadKeepsEverything) {
  ml_slots s;
  ml_hash_string* t = s.make();
  // 2100 keys put 2047 entries in level 10 and 53 in level 11, so the file carries two levels.
  // Adding 1000 keeps a value from being equal to its entry index.
  for (uint32_t i = 1; i <= 2100; i++) s.add(t, key(i).c_str(), 1000 + i, 0);
  // Removal only zeroes the value: the entry is still written and still counts in the expected
  // size.
  s.remove(t, key(7).c_str());
  std::vector<uint8_t> bytes = written(t);
  // Header, counts, entries, key text, 46 level flags, levels 10 and 11.
  EXPECT_EQ(bytes.size(), 8 * (7 + 56 + 3 * t->entry_count) + t->key_used + 4 * 46 + 8 * (2047 + 4095));
  FILE* f = stream_with(bytes);
  ml_hash_string* r = s.read(f);
  fclose(f);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->current_level, t->current_level);
  EXPECT_EQ(r->entry_count, t->entry_count);
  EXPECT_EQ(r->entry_capacity, t->entry_capacity);
  EXPECT_EQ(r->key_used, t->key_used);
  EXPECT_EQ(r->key_capacity, t->key_capacity);
  EXPECT_EQ(memcmp(r->level_counts, t->level_counts, sizeof t->level_counts), 0);
  for (uint32_t i = 1; i <= 2100; i++) ASSERT_EQ(s.find(r, key(i).c_str()), s.find(t, key(i).c_str())) << i;
  EXPECT_EQ(s.find(r, key(7).c_str()), 0u);
  // The copy keeps growing as the original would.
  EXPECT_EQ(s.add(r, "later", 9, 0), 9u);
  EXPECT_EQ(s.find(r, "later"), 9u);
  s.free(r);
  s.free(t);
}

TEST(MlHashString, ClearEmptiesInPlaceAndTheTableStaysSound) {
  // Two levels and grown buffers, so that the kept storage is more than a
  // fresh table's; the second round refills past the first level again.
  ml_hash_string* t = new_ml_hash_string();
  ASSERT_NE(t, nullptr);
  for (uint32_t round = 0; round < 2; round++) {
    for (uint32_t i = 1; i <= 2100; i++) ASSERT_EQ(add_ml_hash_string(t, key(i).c_str(), i, 0), i);
    ASSERT_NE(t->levels[11], nullptr);
    // The pointers are taken after the fill, because growth during it replaces the entry and key
    // buffers.
    uint64_t* level10 = t->levels[10];
    ml_hash_entry* entries = t->entries;
    char* keys = t->keys;
    {
      counting_hooks_scope counted;
      clear_ml_hash_string(t);
      EXPECT_EQ(counting_hooks::calls(), 0u) << "round " << round;
    }
    EXPECT_EQ(t->levels[10], level10);
    EXPECT_EQ(t->entries, entries);
    EXPECT_EQ(t->keys, keys);
    EXPECT_EQ(t->entry_count, 1u);
    EXPECT_EQ(t->key_used, 0u);
    EXPECT_EQ(t->current_level, 10u);
    for (uint32_t k = 0; k < ML_HASH_LEVELS; k++) ASSERT_EQ(t->level_counts[k], 0u) << k;
    for (uint32_t i = 1; i <= 2100; i += 97) ASSERT_EQ(find_ml_hash_string(t, key(i).c_str()), 0u) << i;
    // A cell left non-zero would chain new entries to an index from before the clear. Clearing
    // visits both levels for each key, whichever level holds its entry.
    for (uint64_t c = 0; c < 2047; c++) ASSERT_EQ(t->levels[10][c], 0u) << c;
    for (uint64_t c = 0; c < 4095; c++) ASSERT_EQ(t->levels[11][c], 0u) << c;
  }
  // Refilled with a few keys, no allocation, and the file form is that of
  // a fresh table with the same keys: it reads back and writes the same bytes.
  ml_hash_string* fresh = new_ml_hash_string();
  {
    counting_hooks_scope counted;
    for (const char* k : {"title", "body", "abstract"}) add_ml_hash_string(t, k, 1, 0);
    EXPECT_EQ(counting_hooks::calls(), 0u);
  }
  for (const char* k : {"title", "body", "abstract"}) add_ml_hash_string(fresh, k, 1, 0);
  EXPECT_EQ(find_ml_hash_string(t, "body"), 1u);
  EXPECT_EQ(find_ml_hash_string(t, key(5).c_str()), 0u);
  std::vector<uint8_t> bytes = written(t);
  // The refilled table still has grown buffers and level 11. The bytes match because the writer
  // lowers both capacities to 1024 for so few entries and writes flag 0 for levels above the
  // current one.
  EXPECT_EQ(bytes, written(fresh));
  ml_hash_string* r = read_back(bytes);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(written(r), bytes);
  EXPECT_EQ(find_ml_hash_string(r, "abstract"), 1u);
  free_ml_hash_string(r);
  // Emptied and written: the form of an empty fresh table.
  clear_ml_hash_string(t);
  ml_hash_string* empty = new_ml_hash_string();
  // With no entries, even the kept level 10 is written as absent, just as in a table that never
  // had one.
  EXPECT_EQ(written(t), written(empty));
  r = read_back(written(t));
  ASSERT_NE(r, nullptr);
  free_ml_hash_string(r);
  free_ml_hash_string(empty);
  free_ml_hash_string(fresh);
  free_ml_hash_string(t);
}

TEST(MlHashString, MalformedFilesGiveNull) {
  ml_hash_string* t = new_ml_hash_string();
  add_ml_hash_string(t, "a", 1, 0);
  add_ml_hash_string(t, "b", 2, 0);
  std::vector<uint8_t> good = written(t);
  free_ml_hash_string(t);
  // The undamaged bytes must read back first; otherwise a null below would say nothing about the
  // damage.
  ml_hash_string* fine = read_back(good);
  ASSERT_NE(fine, nullptr) << "the good form";
  free_ml_hash_string(fine);
  // Offsets: words 0 tag, 1 version, 2 level, 3 entry count, 4 key used, 5 entry
  // capacity, 6 key capacity, 7..62 level counts, 63.. entries (3 words each).
  const size_t entries_at = 8 * 63;
  // Three entries of 3 words, entry 0 included, make 72 bytes; the text "a", NUL, "b", NUL is the
  // 4 bytes added next.
  const size_t text_at = entries_at + 8 * 9;
  const size_t flags_at = text_at + 4;
  // Overwrites one 64-bit word, low byte first, in a copy, so the cases do not affect one another.
  auto with = [&](size_t at, uint64_t v) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 8; i++) b[at + i] = (uint8_t)(v >> (8 * i));
    return b;
  };
  // The key text and the flags are 4 bytes wide here, and a 64-bit write would spill into the
  // field after them.
  auto with32 = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
    return b;
  };
  std::vector<uint8_t> cell_out = good;
  cell_out[flags_at + 4 + 8 * 5] = 9;  // a level-10 cell naming entry 9 of 3
  struct bad {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Each case should trip a check in the reader. With entry count 3, level counts summing to 3
  // fail because they must sum to 2. Entry 2 with next 2 would loop on itself. Key offset 4 equals
  // the text length, one past its last byte. The text word 0x62620061 gives bytes 61 00 62 62, so
  // the last is not NUL. Level 30's flag lies 19 flags after level 11's, which follows the 2047
  // cells of level 10.
  const bad cases[] = {
      {"wrong tag", with(0, 232495846)},
      {"version 2", with(8, 2)},
      {"empty", {}},
      {"current level 9", with(16, 9)},
      {"current level 30", with(16, 30)},
      {"current level 29 without its level", with(16, 29)},
      {"level counts above the entries", with(8 * 7 + 8 * 10, 3)},
      {"a count on a level that does not exist", with(8 * 7 + 8 * 11, 1)},
      {"a count below level 10", with(8 * 7 + 8 * 3, 1)},
      {"entry count above capacity", with(24, 2000)},
      {"entry count 0", with(24, 0)},
      {"key text used above capacity", with(32, 5000)},
      {"huge entry capacity", with(40, 1ull << 40)},
      {"huge key capacity", with(48, 1ull << 40)},
      {"next not below its entry", with(entries_at + 24 * 2, 2)},
      {"key offset beyond the text", with(entries_at + 24 * 1 + 16, 4)},
      {"key text without its NUL", with32(text_at, 0x62620061)},
      {"level flag 2", with32(flags_at, 2)},
      {"level 30 present", with32(flags_at + 4 + 8 * 2047 + 4 * 19, 1)},
      {"cell out of range", cell_out},
      {"cut inside a level", std::vector<uint8_t>(good.begin(), good.begin() + flags_at + 100)},
      {"cut inside the entries", std::vector<uint8_t>(good.begin(), good.begin() + entries_at + 20)},
  };
  for (const bad& c : cases) EXPECT_EQ(read_back(c.bytes), nullptr) << c.name;

  // A fresh table (no level yet) reads back and grows normally.
  ml_hash_string* fresh = new_ml_hash_string();
  // A missing current level is accepted only when there are no entries and the level is 10; the
  // add below then allocates it.
  ml_hash_string* r = read_back(written(fresh));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(add_ml_hash_string(r, "x", 3, 0), 3u);
  free_ml_hash_string(r);
  free_ml_hash_string(fresh);
}

}  // namespace
