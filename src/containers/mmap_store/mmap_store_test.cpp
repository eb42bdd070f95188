/*
 * Exercises the three mapped stores against real files: the hash, the record array and the value
 * table. Many tests create a store in a scratch directory, change it through its calls, then
 * compare header words and file sizes with numbers worked out by hand, and some close and reopen
 * it to show the state lives in the file. Others write damaged images and expect the open to
 * refuse them with the bytes intact, or lower the process's file size limit so that growth fails.
 * Since growth may move a mapping, the helpers take offsets and read the base pointer afresh.
 */
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/mmap_store/mapped_value_table.h"
#include "containers/mmap_store/mmap_hash.h"
#include "containers/mmap_store/mmap_record_array.h"
#include "containers/mmap_store/store_file.h"
#include "memory/mem/mem.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {


uint64_t file_size(const std::string& p) { return std::filesystem::file_size(p); }

// Builds a file image from 64-bit words in memory order, which is file order because the stores
// require a little-endian machine. The size only pads with zeros and never cuts: words({1, 528},
// 529) is 16 bytes of words and 513 zero bytes.
std::string words(std::initializer_list<uint64_t> ws, size_t size = 0) {
  std::string s;
  for (uint64_t w : ws) s.append((const char*)&w, 8);
  if (s.size() < size) s.resize(size, '\0');
  return s;
}

// Goes through h->base at the time of the call, so offsets kept by a test stay usable after a set
// or add has remapped the file.
uint64_t word(const mmap_hash* h, uint64_t at) { return load_word(h->base, at); }
// A level takes 24 bytes in the table: where its buckets start, its entry count at +8 and its
// bucket count at +16.
uint64_t level_entries(const mmap_hash* h, int j) { return word(h, MMAP_HASH_LEVEL_TABLE_AT + 24 * j + 8); }
uint64_t level_buckets(const mmap_hash* h, int j) { return word(h, MMAP_HASH_LEVEL_TABLE_AT + 24 * j + 16); }
// Heads follow the allocation end word, so class 6 (64-byte blocks) has its head at 8 + 48 = 56.
uint64_t free_head(const mmap_hash* h, int k) { return word(h, 8 + 8 * k); }

// Ties the handle to a scope. Closing comes before freeing because the close still reads the
// handle, and it also has to cope with a handle whose open was refused.
struct hash_handle {
  mmap_hash* h;
  explicit hash_handle(uint64_t buckets) : h(new_mmap_hash(buckets)) {}
  ~hash_handle() {
    close_mmap_hash(h);
    free_mem(h);
  }
};

// Gives value i of key, or 12345 when there is none, since the get leaves its output alone then;
// tests using this should not store 12345.
uint64_t get1(mmap_hash* h, const std::string& key, uint64_t i = 0) {
  uint64_t v = 12345;
  get_mmap_hash(h, key.data(), key.size(), i, &v);
  return v;
}

// Pins the size of a new file and the point where a second level opens. A level takes new keys
// until half its bucket count is reached, and the next level has twice the buckets.
TEST(MmapHash, NewFileLevelsAndGrowth) {
  scratch_dir d;
  hash_handle hh(1000);
  mmap_hash* h = hh.h;
  ASSERT_EQ(open_mmap_hash(h, d.file("h").c_str(), 0), 0);
  // 2064 header bytes plus 1000 buckets of 8 bytes; the allocation end starts at the same place,
  // as no entry exists yet.
  EXPECT_EQ(file_size(d.file("h")), 10064u);
  EXPECT_EQ(word(h, 0), 10064u);
  EXPECT_EQ(word(h, MMAP_HASH_LEVELS_AT), 1u);
  for (int i = 0; i < 500; i++) {
    std::string k = "key" + std::to_string(i);
    set_mmap_hash(h, k.data(), k.size(), i);
  }
  EXPECT_EQ(word(h, MMAP_HASH_LEVELS_AT), 1u);
  EXPECT_EQ(level_entries(h, 0), 500u);
  // Level 0 already holds 500 entries for 1000 buckets, so this key is the first one of level 1.
  set_mmap_hash(h, "key500", 6, 500);
  EXPECT_EQ(word(h, MMAP_HASH_LEVELS_AT), 2u);
  EXPECT_EQ(level_buckets(h, 1), 2000u);
  EXPECT_EQ(level_entries(h, 1), 1u);
  // Keys 0 to 499 sit in level 0 and key 500 in level 1, so the lookups have to search both.
  for (int i = 0; i <= 500; i++) {
    std::string k = "key" + std::to_string(i);
    uint64_t v = 0;
    ASSERT_EQ(get_mmap_hash(h, k.data(), k.size(), 0, &v), 1u) << k;
    EXPECT_EQ(v, (uint64_t)i);
  }
  // The file grows to twice the allocation end, never to less than it.
  EXPECT_GE(file_size(d.file("h")), word(h, 0));
}

// An entry needs 32 bytes of header, its key and 8 bytes per value, rounded up to a power of two.
// The key lengths here sit on both sides of such a boundary.
TEST(MmapHash, BlockClassesAndReuse) {
  scratch_dir d;
  hash_handle hh(1000);
  mmap_hash* h = hh.h;
  ASSERT_EQ(open_mmap_hash(h, d.file("h").c_str(), 0), 0);
  std::string k24(24, 'a'), k25(25, 'b');
  uint64_t end = word(h, 0);
  // 32 + 24 + 8 is exactly 64, so the block is of class 6; one more key byte makes 65 and takes a
  // 128-byte block below.
  set_mmap_hash(h, k24.data(), 24, 1);
  EXPECT_EQ(word(h, 0), end + 64);
  EXPECT_EQ(word(h, end), 6u);  // class word of the block
  set_mmap_hash(h, k25.data(), 25, 2);
  EXPECT_EQ(word(h, 0), end + 64 + 128);

  // Adding a second value to the 64-byte entry moves it; the next class-6 key
  // takes the freed block.
  add_mmap_hash(h, k24.data(), 24, 3);
  // Two values need 32 + 24 + 16 = 72 bytes, so the entry went to a 128-byte block and its old
  // block, cut at end, now heads the class 6 list.
  EXPECT_EQ(free_head(h, 6), end);
  EXPECT_EQ(get_mmap_hash(h, k24.data(), 24, 0, nullptr), 2u);
  EXPECT_EQ(get1(h, k24, 0), 1u);
  EXPECT_EQ(get1(h, k24, 1), 3u);
  uint64_t end_before = word(h, 0);
  set_mmap_hash(h, "newkey", 6, 9);
  // The new entry needs 46 bytes and fits the freed 64-byte block, so the allocation end must not
  // move and the list is empty again.
  EXPECT_EQ(word(h, 0), end_before);
  EXPECT_EQ(free_head(h, 6), 0u);
  EXPECT_EQ(get1(h, "newkey"), 9u);

  // Five values put an 8-byte key in a 128-byte block; set brings it back to 64.
  for (uint64_t v = 0; v < 5; v++) add_mmap_hash(h, "eightkey", 8, 100 + v);
  EXPECT_EQ(get_mmap_hash(h, "eightkey", 8, 0, nullptr), 5u);
  EXPECT_EQ(get1(h, "eightkey", 4), 104u);
  uint64_t before7 = free_head(h, 7);
  // One value needs only 32 + 8 + 8 = 48 bytes, so the entry moves to a smaller block and the
  // 128-byte one is pushed on the class 7 list, changing its head.
  set_mmap_hash(h, "eightkey", 8, 7);
  EXPECT_NE(free_head(h, 7), before7);
  EXPECT_EQ(get_mmap_hash(h, "eightkey", 8, 0, nullptr), 1u);
  EXPECT_EQ(get1(h, "eightkey"), 7u);
  // A 24-byte key in a 128-byte block stays: 2^6 <= 40 + 24.
  std::string c24(24, 'c');
  for (uint64_t v = 0; v < 3; v++) add_mmap_hash(h, c24.data(), 24, v);
  uint64_t free7 = free_head(h, 7);
  // The entry needs exactly 64 bytes now, yet it is not moved down, so the class 7 head stays the
  // same.
  set_mmap_hash(h, c24.data(), 24, 8);
  EXPECT_EQ(free_head(h, 7), free7);
  EXPECT_EQ(get_mmap_hash(h, c24.data(), 24, 0, nullptr), 1u);
}

// Two keys are forced into one bucket to check the order of its chain and unlinking from it.
// Starting the search at 4 buckets keeps two entries within half the level, so both stay in level
// 0.
TEST(MmapHash, ChainOrderLookupAndRemoval) {
  // A bucket count under which "ab" and "abc" share a bucket.
  uint64_t b = 4;
  while (hash_bytes_mmap_hash("ab", 2) % b != hash_bytes_mmap_hash("abc", 3) % b) b++;
  scratch_dir d;
  hash_handle hh(b);
  mmap_hash* h = hh.h;
  ASSERT_EQ(open_mmap_hash(h, d.file("h").c_str(), 0), 0);
  set_mmap_hash(h, "ab", 2, 1);
  set_mmap_hash(h, "abc", 3, 2);
  // Bucket cells are 8 bytes each, right after the header, and hold the offset of the first entry,
  // or 0 when empty.
  uint64_t first = word(h, MMAP_HASH_HEADER_BYTES + 8 * (hash_bytes_mmap_hash("ab", 2) % b));
  ASSERT_NE(first, 0u);
  // The key added last is at the head. In an entry the next offset is at +8, the key length at +16
  // and the key bytes start at +32.
  EXPECT_EQ(std::string((const char*)h->base + first + 32, word(h, first + 16)), "abc");
  uint64_t second = word(h, first + 8);
  EXPECT_EQ(std::string((const char*)h->base + second + 32, word(h, second + 16)), "ab");
  EXPECT_EQ(get1(h, "ab"), 1u);
  EXPECT_EQ(get1(h, "abc"), 2u);

  // An index past the count gives the count and leaves the output alone.
  uint64_t out = 777;
  EXPECT_EQ(get_mmap_hash(h, "ab", 2, 1, &out), 1u);
  EXPECT_EQ(out, 777u);
  EXPECT_EQ(get_mmap_hash(h, "a", 1, 0, &out), 0u);

  // Removes the head of the chain: the bucket must then lead to "ab", the entry count drops to 1
  // and the block goes to the class 6 list.
  remove_mmap_hash(h, "abc", 3);
  EXPECT_EQ(get_mmap_hash(h, "abc", 3, 0, nullptr), 0u);
  EXPECT_EQ(get1(h, "ab"), 1u);
  EXPECT_EQ(level_entries(h, 0), 1u);
  EXPECT_EQ(free_head(h, 6), first);
  // Removing an unknown key must leave the entry count alone.
  remove_mmap_hash(h, "zzz", 3);
  EXPECT_EQ(level_entries(h, 0), 1u);
}

// Fills a store across many levels and remaps, then reads it through a new handle. The inner scope
// closes the first handle before the file is opened again.
TEST(MmapHash, ManyKeysSurviveReopen) {
  scratch_dir d;
  std::mt19937_64 rng(7);
  std::vector<std::string> keys;
  // The trailing index makes every key unique even when the random host number repeats, so the
  // expected value counts are exact.
  for (int i = 0; i < 100000; i++) keys.push_back("http://h" + std::to_string(rng() % 100000) + "/" + std::to_string(i));
  {
    hash_handle hh(1000);
    ASSERT_EQ(open_mmap_hash(hh.h, d.file("h").c_str(), 0), 0);
    for (size_t i = 0; i < keys.size(); i++) add_mmap_hash(hh.h, keys[i].data(), keys[i].size(), i);
    // Every tenth key gets a second value, which needs a key to be found in whatever level holds
    // it instead of being entered twice.
    for (size_t i = 0; i < keys.size(); i += 10) add_mmap_hash(hh.h, keys[i].data(), keys[i].size(), i + 1);
  }
  hash_handle hh(5);  // an existing file keeps its own bucket counts
  ASSERT_EQ(open_mmap_hash(hh.h, d.file("h").c_str(), 0), 0);
  EXPECT_EQ(hh.h->initial_buckets, 1000u);
  for (size_t i = 0; i < keys.size(); i++) {
    uint64_t v = 0;
    ASSERT_EQ(get_mmap_hash(hh.h, keys[i].data(), keys[i].size(), 0, &v), i % 10 ? 1u : 2u) << i;
    ASSERT_EQ(v, i);
  }
  // Truncation starts over.
  close_mmap_hash(hh.h);
  // The handle was made for 5 buckets but took 1000 from the file when it was opened, so the
  // emptied file is again 2064 + 8000 = 10064 bytes.
  ASSERT_EQ(open_mmap_hash(hh.h, d.file("h").c_str(), 1), 0);
  EXPECT_EQ(file_size(d.file("h")), 10064u);
  EXPECT_EQ(get_mmap_hash(hh.h, keys[0].data(), keys[0].size(), 0, nullptr), 0u);
}

// Walk callback that appends an entry's values to the map in user, keeping their order; a key
// visited twice would show up as extra values. Returning 1 continues the walk. Values follow the
// key directly, so they can be unaligned and are read with load_word.
int32_t collect_entry(const uint8_t* key, uint64_t n, const uint8_t* values, uint64_t m, void* user) {
  auto* seen = (std::map<std::string, std::vector<uint64_t>>*)user;
  std::vector<uint64_t>& v = (*seen)[std::string((const char*)key, n)];
  for (uint64_t i = 0; i < m; i++) v.push_back(load_word(values, 8 * i));
  return 1;
}

// Returning 0 ends the walk, but the entry just visited still counts, hence the 1 expected from
// the walk.
int32_t stop_at_once(const uint8_t*, uint64_t, const uint8_t*, uint64_t, void*) { return 0; }

TEST(MmapHash, WalkVisitsEveryEntryOfEveryLevel) {
  scratch_dir d;
  hash_handle hh(4);  // small: the keys spill over several levels
  ASSERT_EQ(open_mmap_hash(hh.h, d.file("h").c_str(), 0), 0);
  // The callback would write through the null user pointer, so this also shows that an empty store
  // makes no callback.
  EXPECT_EQ(walk_mmap_hash(hh.h, collect_entry, nullptr), 0u);
  std::map<std::string, std::vector<uint64_t>> expected, seen;
  for (uint64_t i = 0; i < 300; i++) {
    // 37 and 1000 share no factor, so the 300 numbers differ and so do the keys. Only i = 0 gives
    // "k0", the key removed below.
    std::string key = "k" + std::to_string(i * 37 % 1000) + std::string(i % 5, 'x');  // odd lengths: unaligned values
    add_mmap_hash(hh.h, key.data(), key.size(), i);
    expected[key].push_back(i);
    if (i % 3 == 0) {
      add_mmap_hash(hh.h, key.data(), key.size(), i + 1000);
      expected[key].push_back(i + 1000);
    }
  }
  remove_mmap_hash(hh.h, "k0", 2);
  expected.erase("k0");
  // Starting from 4 buckets, the first two levels take 2 and 4 keys, so the seventh key already
  // needs a third level.
  EXPECT_GT(load_word(hh.h->base, MMAP_HASH_LEVELS_AT), 2u);
  EXPECT_EQ(walk_mmap_hash(hh.h, collect_entry, &seen), expected.size());
  EXPECT_EQ(count_mmap_hash(hh.h), expected.size());
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(walk_mmap_hash(hh.h, stop_at_once, nullptr), 1u);
  EXPECT_EQ(walk_mmap_hash(nullptr, collect_entry, &seen), 0u);
}

// Damages an entry while leaving the header valid, so the reopen succeeds and the lookup itself
// has to stop. Each call must return, and the store must still accept another key.
TEST(MmapHash, DamagedChainsReadAsAbsent) {
  scratch_dir d;
  {
    hash_handle hh(4);
    ASSERT_EQ(open_mmap_hash(hh.h, d.file("h").c_str(), 0), 0);
    set_mmap_hash(hh.h, "k", 1, 1);
    // Offset of the bucket cell for "k" in level 0, computed from the header size and the 4
    // buckets.
    uint64_t bucket = MMAP_HASH_HEADER_BYTES + 8 * (hash_bytes_mmap_hash("k", 1) % 4);
    uint64_t e = word(hh.h, bucket);
    store_word(hh.h->base, e + 8, e);            // a chain that loops on itself
    store_word(hh.h->base, e + 16, 1ull << 40);  // and a key length past the block
  }
  hash_handle hh(4);
  ASSERT_EQ(open_mmap_hash(hh.h, d.file("h").c_str(), 0), 0);
  EXPECT_EQ(get_mmap_hash(hh.h, "k", 1, 0, nullptr), 0u);
  remove_mmap_hash(hh.h, "k", 1);
  set_mmap_hash(hh.h, "j", 1, 5);
  EXPECT_EQ(get1(hh.h, "j"), 5u);
}

uint64_t data_word(const mmap_record_array* r, uint64_t at) { return load_word(r->data_base, at); }

// The length starts at 99 so that a get which returns null without setting it to 0 shows as "<bad
// length>" instead of passing for an absent record.
std::string get_record(mmap_record_array* r, uint64_t i) {
  uint64_t n = 99;
  const uint8_t* p = get_mmap_record_array(r, i, &n);
  if (!p) return n == 0 ? "<none>" : "<bad length>";
  return std::string((const char*)p, n);
}

// Follows one record array through growth, block reuse, reopening and clearing, with offsets that
// can be worked out from the header size of 528.
TEST(MmapRecordArray, GrowthBlocksAndReopen) {
  scratch_dir d;
  std::string prefix = d.file("rec");
  mmap_record_array* r = new_mmap_record_array();
  ASSERT_EQ(open_mmap_record_array(r, prefix.c_str(), 0), 0);
  EXPECT_EQ(file_size(prefix + ".data"), 529u);
  EXPECT_EQ(file_size(prefix + ".offsets"), 8u);
  EXPECT_EQ(data_word(r, 0), 1u);
  EXPECT_EQ(data_word(r, 8), 528u);

  // Index 5 is past S = 1, so the table grows to 2 * 5 = 10 cells, which is 80 bytes.
  set_mmap_record_array(r, 5, "five", 4);
  EXPECT_EQ(file_size(prefix + ".offsets"), 80u);
  EXPECT_EQ(data_word(r, 0), 10u);

  // 10 bytes plus the 8-byte length make 18, so the record gets a 32-byte block. Its cell is at 8
  // * 3 = 24.
  set_mmap_record_array(r, 3, std::string(10, 'x').data(), 10);
  uint64_t block = load_word(r->offsets_base, 24);
  // 20 + 8 = 28 still fits 32 bytes, so the record is rewritten in place and its cell keeps the
  // same offset.
  set_mmap_record_array(r, 3, std::string(20, 'y').data(), 20);
  EXPECT_EQ(load_word(r->offsets_base, 24), block);
  uint64_t end = data_word(r, 8);
  // 30 + 8 = 38 needs a 64-byte block, which is cut at the allocation end because no free block of
  // that class exists.
  set_mmap_record_array(r, 3, std::string(30, 'z').data(), 30);
  EXPECT_EQ(data_word(r, 8), end + 64);
  EXPECT_EQ(load_word(r->offsets_base, 24), end);
  EXPECT_EQ(data_word(r, 16 + 8 * 5), block);  // the 32-byte block went to its free list
  EXPECT_EQ(get_record(r, 3), std::string(30, 'z'));

  set_mmap_record_array(r, 7, nullptr, 3);  // nothing
  set_mmap_record_array(r, 7, "q", 0);      // nothing
  EXPECT_EQ(get_record(r, 7), "<none>");
  EXPECT_EQ(get_record(r, 10), "<none>");  // i >= S
  remove_mmap_record_array(r, 1000);       // nothing
  // Index 100 grows the table to 200 cells and index 200 to 400, so the offsets file is resized
  // twice in this loop while the data file grows on its own schedule.
  for (uint64_t i = 0; i < 300; i++) {
    std::string s = "record " + std::to_string(i * i);
    set_mmap_record_array(r, 100 + i, s.data(), s.size());
  }
  remove_mmap_record_array(r, 5);
  EXPECT_EQ(get_record(r, 5), "<none>");
  close_mmap_record_array(r);

  ASSERT_EQ(open_mmap_record_array(r, prefix.c_str(), 0), 0);
  EXPECT_EQ(get_record(r, 3), std::string(30, 'z'));
  EXPECT_EQ(get_record(r, 5), "<none>");
  for (uint64_t i = 0; i < 300; i++) ASSERT_EQ(get_record(r, 100 + i), "record " + std::to_string(i * i));

  uint64_t data_bytes = file_size(prefix + ".data"), offsets_bytes = file_size(prefix + ".offsets");
  // Clearing puts the allocation end back at 528 without shrinking either file, so the next record
  // gets the very first block again.
  clear_mmap_record_array(r);
  EXPECT_EQ(get_record(r, 3), "<none>");
  EXPECT_EQ(data_word(r, 8), 528u);
  EXPECT_EQ(file_size(prefix + ".data"), data_bytes);
  EXPECT_EQ(file_size(prefix + ".offsets"), offsets_bytes);
  set_mmap_record_array(r, 0, "again", 5);
  EXPECT_EQ(get_record(r, 0), "again");
  EXPECT_EQ(load_word(r->offsets_base, 0), 528u);
  close_mmap_record_array(r);
  close_mmap_record_array(nullptr);
  // The close releases the mappings and descriptors but not the handle, which is why it could be
  // reopened above and is freed here.
  free_mem(r);
}

// A table file is a 16-byte header, with column count N and row count R, followed by R rows of N
// words. Setting a row past R grows the table to 2 * row + 1 rows.
TEST(MappedValueTable, GrowthGetsAndReopen) {
  scratch_dir d;
  std::string path = d.file("t");
  EXPECT_EQ(new_mapped_value_table(0), nullptr);
  mapped_value_table* t = new_mapped_value_table(3);
  ASSERT_EQ(open_mapped_value_table(t, path.c_str(), 0), 0);
  EXPECT_EQ(file_size(path), 16u);
  // Row 0 gives R = 1, so the file is 16 + 1 * 3 * 8 = 40 bytes.
  set_mapped_value_table(t, 0, 2, 42);
  EXPECT_EQ(file_size(path), 40u);
  EXPECT_EQ(load_word(t->base, 8), 1u);
  // Row 5 gives R = 2 * 5 + 1 = 11, so the file is 16 + 11 * 24 = 280 bytes.
  set_mapped_value_table(t, 5, 1, 7);
  EXPECT_EQ(file_size(path), 280u);
  EXPECT_EQ(load_word(t->base, 8), 11u);
  // Reading past the last row gives 0 and must not grow the file.
  EXPECT_EQ(get_mapped_value_table(t, 20, 0), 0u);
  EXPECT_EQ(file_size(path), 280u);
  // A column past N is refused: nothing is written into the next row.
  set_mapped_value_table(t, 4, 3, 99);
  EXPECT_EQ(get_mapped_value_table(t, 5, 0), 0u);
  EXPECT_EQ(get_mapped_value_table(t, 4, 3), 0u);
  // The row pointer leads into the mapping, so the plain store through it reaches the file; it is
  // used at once, before a call that could remap.
  uint64_t* row = get_row_mapped_value_table(t, 6);
  ASSERT_NE(row, nullptr);
  row[0] = 8;
  close_mapped_value_table(t);
  free_mem(t);

  t = new_mapped_value_table(9);  // the file's N wins over the record's
  ASSERT_EQ(open_mapped_value_table(t, path.c_str(), 0), 0);
  EXPECT_EQ(t->columns, 3u);
  EXPECT_EQ(get_mapped_value_table(t, 0, 2), 42u);
  EXPECT_EQ(get_mapped_value_table(t, 5, 1), 7u);
  EXPECT_EQ(get_mapped_value_table(t, 6, 0), 8u);
  close_mapped_value_table(t);
  ASSERT_EQ(open_mapped_value_table(t, path.c_str(), 1), 0);
  EXPECT_EQ(file_size(path), 16u);
  EXPECT_EQ(load_word(t->base, 0), 3u);  // the record kept the N it read
  close_mapped_value_table(t);
  free_mem(t);
}

// Each malformed file is refused by its open, and left as it was.
TEST(MappedStores, MalformedFilesAreRefusedUnchanged) {
  scratch_dir d;
  capture_errors errors;
  struct hash_case {
    const char* what;
    std::string bytes;
  };
  std::string good_header = words({2064 + 80}, 2064) + std::string(80, '\0');
  // Makes a valid 2144-byte hash file, 2064 header bytes and 10 empty buckets, with one level. The
  // chosen word is patched last, so it can replace any of the valid ones.
  auto with = [&](uint64_t at, uint64_t v) {
    std::string s = words({2064 + 80}, 2064 + 80);
    memcpy(&s[520], "\1\0\0\0\0\0\0\0", 8);
    uint64_t w0 = 2064, w2 = 10;
    memcpy(&s[528], &w0, 8);
    memcpy(&s[544], &w2, 8);
    memcpy(&s[at], &v, 8);
    return s;
  };
  // Apart from the first, each image differs from the valid one in a single word. For example,
  // 1000 buckets would need 8000 bytes where 80 exist.
  std::vector<hash_case> hash_cases = {
      {"100 bytes", std::string(100, '\x01')},
      {"end past the file", with(0, 9999)},
      {"no levels", with(520, 0)},
      {"65 levels", with(520, 65)},
      {"buckets past the file", with(544, 1000)},
      {"no buckets", with(544, 0)},
      {"level 0 elsewhere", with(528, 4096)},
  };
  {
    // Control case: the patch writes the value already there, and the file opens, so the refusals
    // below come from the patched word.
    hash_handle ok(10);
    write_file_text(d.file("good"), with(0, 2064 + 80));
    EXPECT_EQ(open_mmap_hash(ok.h, d.file("good").c_str(), 0), 0);
  }
  for (const hash_case& c : hash_cases) {
    write_file_text(d.file("h"), c.bytes);
    hash_handle hh(10);
    EXPECT_EQ(open_mmap_hash(hh.h, d.file("h").c_str(), 0), -1) << c.what;
    EXPECT_EQ(hh.h->base, nullptr);
    EXPECT_EQ(hh.h->fd, -1);
    EXPECT_EQ(file_text(d.file("h")), c.bytes) << c.what;
  }

  struct record_case {
    const char* what;
    std::string data, offsets;
  };
  // The data words are S and the allocation end, which must lie from 528 up to the file size. S =
  // 100 would need 800 bytes of offsets where only 8 exist.
  std::vector<record_case> record_cases = {
      {"S beyond the offsets file", words({100, 528}, 529), words({0})},
      {"S zero", words({0, 528}, 529), words({0})},
      {"end before the blocks", words({1, 10}, 529), words({0})},
      {"end past the file", words({1, 5000}, 529), words({0})},
      {"short data file", words({1, 528}), words({0})},
  };
  for (const record_case& c : record_cases) {
    std::string prefix = d.file("r");
    write_file_text(prefix + ".data", c.data);
    write_file_text(prefix + ".offsets", c.offsets);
    mmap_record_array r;
    init_mmap_record_array(&r);
    EXPECT_EQ(open_mmap_record_array(&r, prefix.c_str(), 0), -1) << c.what;
    EXPECT_EQ(r.data_base, nullptr);
    EXPECT_EQ(r.offsets_fd, -1);
    EXPECT_EQ(file_text(prefix + ".data"), c.data) << c.what;
    EXPECT_EQ(file_text(prefix + ".offsets"), c.offsets) << c.what;
  }

  struct table_case {
    const char* what;
    std::string bytes;
  };
  // Three columns and two rows need 64 bytes, one word more than given. In the last case 2^32 *
  // 2^40 wraps to 0 in 64 bits, so an unchecked product would make the bare header look long
  // enough.
  std::vector<table_case> table_cases = {
      {"shorter than its rows", words({3, 2}, 16 + 8 * 5)},
      {"no columns", words({0, 0})},
      {"8 bytes", words({3})},
      {"rows overflowing", words({1ull << 32, 1ull << 40})},
  };
  for (const table_case& c : table_cases) {
    write_file_text(d.file("v"), c.bytes);
    mapped_value_table* t = new_mapped_value_table(3);
    EXPECT_EQ(open_mapped_value_table(t, d.file("v").c_str(), 0), -1) << c.what;
    EXPECT_EQ(t->base, nullptr);
    EXPECT_EQ(file_text(d.file("v")), c.bytes) << c.what;
    free_mem(t);
  }

  // Not a regular file.
  hash_handle hh(10);
  // The path is the scratch directory itself, which cannot be opened as a store.
  EXPECT_EQ(open_mmap_hash(hh.h, d.path.c_str(), 0), -1);
  mapped_value_table* t = new_mapped_value_table(3);
  EXPECT_EQ(open_mapped_value_table(t, d.path.c_str(), 0), -1);
  EXPECT_EQ(open_mapped_value_table(t, d.file("missing/dir/v").c_str(), 0), -1);
  free_mem(t);
  // A refused open is told by its return value alone; none of these cases may report an error.
  EXPECT_TRUE(errors.empty());
}

// While the process may not write files past a limit, growth fails: the
// failure is reported, nothing is stored, and what was there stays readable.
struct file_size_limit {
  rlimit old;
  void (*old_handler)(int);
  explicit file_size_limit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process; ignored, it lets the resize fail with an error that the
    // store can handle.
    old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit r = old;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~file_size_limit() {
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
  }
};

TEST(MappedStores, GrowthThatFailsIsReportedAndLosesNothing) {
  scratch_dir d;
  hash_handle hh(16);
  ASSERT_EQ(open_mmap_hash(hh.h, d.file("h").c_str(), 0), 0);
  set_mmap_hash(hh.h, "kept", 4, 1);
  mapped_value_table* t = new_mapped_value_table(2);
  ASSERT_EQ(open_mapped_value_table(t, d.file("v").c_str(), 0), 0);
  set_mapped_value_table(t, 0, 1, 5);
  capture_errors errors;
  {
    // The hash file is at twice its allocation end of 2256, so 4512 bytes. The 2256 left hold at
    // most 35 blocks of 64 bytes, so the 40 keys below must run into the limit.
    file_size_limit limit(file_size(d.file("h")));
    for (int i = 0; i < 40; i++) {
      std::string k = "new" + std::to_string(i);
      set_mmap_hash(hh.h, k.data(), k.size(), 2);
    }
    // Row 100000 would need megabytes, so both the set and the row lookup fail to grow the table.
    set_mapped_value_table(t, 100000, 0, 9);
    EXPECT_EQ(get_row_mapped_value_table(t, 100000), nullptr);
  }
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("can't mmap file")));
  // A resize that fails leaves the old mapping in place, so earlier values remain readable through
  // the same handles.
  EXPECT_EQ(get1(hh.h, "kept"), 1u);
  EXPECT_EQ(get_mapped_value_table(t, 0, 1), 5u);
  EXPECT_EQ(get_mapped_value_table(t, 100000, 0), 0u);
  // Once the limit is gone the stores grow again.
  set_mmap_hash(hh.h, "later", 5, 3);
  EXPECT_EQ(get1(hh.h, "later"), 3u);
  set_mapped_value_table(t, 1000, 0, 9);
  EXPECT_EQ(get_mapped_value_table(t, 1000, 0), 9u);
  close_mapped_value_table(t);
  free_mem(t);
}

// The replacement needs 2^20 + 8 bytes, hence a block of 2^21. That block must be obtained before
// the old one is given up, or the failed growth would lose the record.
TEST(MmapRecordArray, ALongerRecordThatCannotBeStoredKeepsTheOldOne) {
  scratch_dir d;
  mmap_record_array r;
  init_mmap_record_array(&r);
  ASSERT_EQ(open_mmap_record_array(&r, d.file("r").c_str(), 0), 0);
  set_mmap_record_array(&r, 0, "old", 3);
  const std::string longer(1 << 20, 'x');
  capture_errors errors;
  {
    file_size_limit limit(file_size(d.file("r.data")));
    set_mmap_record_array(&r, 0, longer.data(), longer.size());
  }
  EXPECT_FALSE(errors.empty());
  uint64_t n = 0;
  const uint8_t* got = get_mmap_record_array(&r, 0, &n);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string((const char*)got, n), "old");
  set_mmap_record_array(&r, 0, longer.data(), longer.size());
  // The pointer is fetched again because the growth may have moved the mapping.
  got = get_mmap_record_array(&r, 0, &n);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(n, longer.size());
  close_mmap_record_array(&r);
}

// The name holds a single backslash between the directory and "t". It has to act as a separator,
// so the file is found under its ordinary path.
TEST(MappedStores, BackslashNamesAndPrivateFiles) {
  scratch_dir d;
  std::string name = d.path + "\\t";
  mapped_value_table* t = new_mapped_value_table(2);
  ASSERT_EQ(open_mapped_value_table(t, name.c_str(), 0), 0);
  close_mapped_value_table(t);
  free_mem(t);
  struct stat st;
  ASSERT_EQ(stat(d.file("t").c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: access for the owner and nobody
  // else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
