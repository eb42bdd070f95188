/*
 * Exercises two kinds of interning table, one for lists of numbers and one for number pairs, both
 * of which give a new entry the next id counting from 0. Lists go in through small helpers that
 * append the end marker, so a list's position in a test's own vector doubles as its expected id.
 * The tests follow those ids through growth, clearing, a trip through the file form and a rebuild
 * over a copied memory block. Damaged files and blocks must give null plus a captured error. Each
 * test builds its own tables or pools, so no state passes between tests.
 */
#include "containers/hash/hash_lset.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <set>
#include <vector>

#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/pool/pool.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Returned by a find that misses, and also the content of an empty cell in a list table, so it can
// never be an id.
constexpr uint32_t ABSENT = 100000000;
// Closes each list, both in the caller's buffer and in the table's store. A list holding this
// number as a value would seem to end there.
constexpr uint32_t END = 100000001;

// Takes its argument by value, so the marker lands on a copy and the caller's list can still be
// compared with what the table returns.
std::vector<uint32_t> ended(std::vector<uint32_t> values) {
  values.push_back(END);
  return values;
}

// The temporary vector behind data() lives until the full expression ends, which covers the call
// but nothing after it.
uint32_t add(hash_lset* t, std::vector<uint32_t> values) { return add_set_hash_lset(t, ended(values).data()); }
uint32_t find(hash_lset* t, std::vector<uint32_t> values) { return find_set_hash_lset(t, ended(values).data()); }

// Filter words are 32 bits wide, but a position uses just the low 16: position 108 is bit 12 of
// word 6.
bool bit(const hash_lset_table* table, uint32_t k) { return (table->filter[k / 16] >> (k % 16)) & 1; }

// Walks the stored cells up to the end marker and copies them out, so the result can be compared
// after the table changes or goes away.
std::vector<uint32_t> set_of(hash_lset* t, uint32_t id) {
  std::vector<uint32_t> out;
  for (uint32_t* p = get_set_pointer_hash_lset(t, id); *p != END; p++) out.push_back(*p);
  return out;
}

// Distinct random lists of 0 to 6 small values.
std::vector<std::vector<uint32_t>> random_lists(size_t n, uint32_t seed) {
  // A fixed seed yields the same lists on every run, so a failure can be repeated.
  std::mt19937 rng(seed);
  std::set<std::vector<uint32_t>> seen;
  std::vector<std::vector<uint32_t>> out;
  while (out.size() < n) {
    std::vector<uint32_t> v(rng() % 7);
    for (auto& x : v) x = rng() % 50;
    // Duplicates are dropped because a repeated list would get its earlier id back, and index and
    // id would then drift apart.
    if (seen.insert(v).second) out.push_back(v);
  }
  return out;
}

TEST(HashLset, HashPositions) {
  std::vector<uint32_t> one_two = ended({1, 2});
  EXPECT_EQ(hash_filter1_hash_lset(one_two.data(), 140), 108u);
  EXPECT_EQ(hash_filter2_hash_lset(one_two.data(), 140), 72u);
  EXPECT_EQ(hash_probe_hash_lset(one_two.data(), 140), 94u);
  // The empty list is a lone end marker, and it too has fixed filter and probe positions.
  uint32_t empty[] = {END};
  EXPECT_EQ(hash_filter1_hash_lset(empty, 1000), 27u);
  EXPECT_EQ(hash_filter2_hash_lset(empty, 1000), 53u);
  EXPECT_EQ(hash_probe_hash_lset(empty, 1000), 5u);

  // The table places [1, 2] by those positions.
  hash_lset* t = new_hash_lset(100, 100);
  // Stops here on null, since the next lines read through the pointer.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->table->size, 140u);
  EXPECT_EQ(add(t, {1, 2}), 0u);
  EXPECT_TRUE(bit(t->table, 108));
  EXPECT_TRUE(bit(t->table, 72));
  // A cell holds the id of its set. The first set has id 0, so 0 marks a taken cell and not an
  // empty one.
  EXPECT_EQ(t->table->cells[94], 0u);
  free_hash_lset(t);
  // A table with no room for sets, or none for elements, is refused with null.
  EXPECT_EQ(new_hash_lset(0, 10), nullptr);
  EXPECT_EQ(new_hash_lset(10, 0), nullptr);
}

TEST(HashLset, IdsAreDenseAndSurviveDoublingAndStoreGrowth) {
  // Starting with room for 4 sets and 3 elements makes the 1000 adds outgrow both the cells and
  // the element store.
  hash_lset* t = new_hash_lset(4, 3);
  hash_lset* record = t;
  std::vector<std::vector<uint32_t>> lists = random_lists(1000, 7);
  for (size_t i = 0; i < lists.size(); i++) ASSERT_EQ(add(t, lists[i]), i);
  EXPECT_EQ(t, record);  // doubling keeps the caller's record
  EXPECT_GE(t->max_sets, 1024u);
  EXPECT_LT(t->set_count, t->max_sets - 1);
  for (size_t i = 0; i < lists.size(); i++) {
    ASSERT_EQ(find(t, lists[i]), i);
    ASSERT_EQ(add(t, lists[i]), i);  // present: same id, nothing added
    ASSERT_EQ(set_of(t, (uint32_t)i), lists[i]);
  }
  EXPECT_EQ(t->set_count, 1000u);
  // Seven values are one more than random_lists ever produces, so this list cannot have been
  // added.
  EXPECT_EQ(find(t, {49, 49, 49, 49, 49, 49, 49}), ABSENT);

  int_array* a = new_int_array(1);
  uint32_t* items = get_set_hash_lset(a, t, 3);
  ASSERT_NE(items, nullptr);
  for (size_t k = 0; k < lists[3].size(); k++) EXPECT_EQ(items[k], lists[3][k]);
  // The caller gets no length, so the end marker has to come along after the last value.
  EXPECT_EQ(items[lists[3].size()], END);
  // Ids run from 0 to 999, which makes 1000 the first one out of range.
  EXPECT_EQ(get_set_hash_lset(a, t, 1000), nullptr);
  free_array(a);
  free_hash_lset(t);
}

TEST(HashLset, OrderMattersAndTheEmptyListIsASet) {
  hash_lset* t = new_hash_lset(100, 100);
  EXPECT_EQ(add(t, {1, 2}), 0u);
  EXPECT_EQ(add(t, {2, 1}), 1u);
  EXPECT_EQ(add(t, {}), 2u);
  EXPECT_EQ(add(t, {1, 2, 1}), 3u);
  EXPECT_EQ(find(t, {}), 2u);
  // [1] is a prefix of two stored sets, and a prefix must not count as a match.
  EXPECT_EQ(find(t, {1}), ABSENT);
  free_hash_lset(t);
}

TEST(HashLset, ALongerListIsNotComparedPastAShorterStoredSet) {
  // The one stored set ends its store (3 cells); a four-value list that hashes
  // to the same filter bits and probe start meets it, and must be told apart
  // without reading past the store.
  hash_lset* t = new_hash_lset(2, 3);
  ASSERT_EQ(add(t, {7}), 0u);
  // Positions depend on the number of cells, so the search below must use this table's own size,
  // read before the second add can change it.
  const uint32_t c = t->table->size;
  std::vector<uint32_t> shorter = ended({7});
  // Gathers both filter positions and the probe start, so that one vector comparison tells whether
  // two lists collide on all three.
  auto hashes = [c](const std::vector<uint32_t>& l) {
    return std::vector<uint32_t>{hash_filter1_hash_lset(l.data(), c), hash_filter2_hash_lset(l.data(), c),
                                 hash_probe_hash_lset(l.data(), c)};
  };
  std::vector<uint32_t> longer;
  // Tries up to 40 * 40 * 40 = 64000 lists that begin with 7. Each loop also tests longer.empty(),
  // so the first collision ends all three.
  for (uint32_t x = 0; x < 40 && longer.empty(); x++)
    for (uint32_t y = 0; y < 40 && longer.empty(); y++)
      for (uint32_t z = 0; z < 40 && longer.empty(); z++)
        if (hashes(ended({7, x, y, z})) == hashes(shorter)) longer = {7, x, y, z};
  // Without a colliding list the checks below would pass without testing the comparison, so
  // finding none is a failure.
  ASSERT_FALSE(longer.empty());
  EXPECT_EQ(find(t, longer), ABSENT);
  EXPECT_EQ(add(t, longer), 1u);
  EXPECT_EQ(find(t, {7}), 0u);
  free_hash_lset(t);
}

TEST(HashLset, ClearCostsWhatWasUsedAndRestartsIds) {
  hash_lset* t = new_hash_lset(100, 100);
  std::vector<std::vector<uint32_t>> lists = random_lists(60, 3);
  for (int round = 0; round < 3; round++) {
    // Each round starts one list later: in round 1 lists[1] gets id 0 and lists[0] gets id 59. A
    // cell left over from the round before would return an old id.
    for (size_t i = 0; i < lists.size(); i++) ASSERT_EQ(add(t, lists[(i + round) % lists.size()]), i);
    clear_hash_lset(t);
    EXPECT_EQ(t->set_count, 0u);
    EXPECT_EQ(t->elements_used, 0u);
    for (uint32_t c = 0; c < t->table->size; c++) ASSERT_EQ(t->table->cells[c], ABSENT);
    // Positions use the low 16 bits of a word, hence the mask. With 140 cells the last position is
    // 139, in word 8, which is why the loop includes size / 16.
    for (uint32_t w = 0; w <= t->table->size / 16; w++) ASSERT_EQ(t->table->filter[w] & 0xFFFF, 0u);
    EXPECT_EQ(find(t, lists[0]), ABSENT);
  }
  free_hash_lset(t);
}

TEST(HashLset, ReleaseIgnoresTheKey) {
  hash_lset* t = new_hash_lset(10, 10);
  // With two references the table outlives the release, so the count can still be read.
  t->refcount = 2;
  release_hash_lset(t, 12345);
  EXPECT_EQ(t->refcount, 1u);
  t->owner = 4;
  t->refcount = 2;
  release_hash_lset(t, 4);  // a table with an owner key is not counted down
  EXPECT_EQ(t->refcount, 2u);
  // Back to one reference, with the key differing from the owner. No free follows, so the test
  // leaves the table's end to this release.
  t->refcount = 1;
  release_hash_lset(t, 0);
}

// ---- binary form

hash_lset* read_bytes(const std::vector<uint8_t>& bytes) { return read_from_bytes(bytes, read_hash_lset); }

TEST(HashLset, FileRoundTripKeepsIds) {
  // Room for 8 sets and 4 elements is too little for 40 lists, so the table has grown before it is
  // written. That is why the expected header takes M and E from the table.
  hash_lset* t = new_hash_lset(8, 4);
  std::vector<std::vector<uint32_t>> lists = random_lists(40, 11);
  for (auto& l : lists) add(t, l);
  FILE* f = tmpfile();
  write_hash_lset(f, t);
  long n = ftell(f);
  rewind(f);
  std::vector<uint8_t> bytes((size_t)n);
  ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  fclose(f);
  // The form opens with two type words, M, E and the set count. Each set follows as its length and
  // its values, without an end marker: 2, 1, 5, 1, 5 means two sets, both [5].
  std::vector<uint8_t> head = le_words({106, 9002, t->max_sets, t->capacity, 40});
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));

  hash_lset* back = read_bytes(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->set_count, 40u);
  for (size_t i = 0; i < lists.size(); i++) EXPECT_EQ(find(back, lists[i]), i);
  free_hash_lset(back);

  struct bad {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Each entry must give null and exactly one error. The words after the set count are the sets
  // themselves, so most entries differ from a readable form in a single number.
  std::vector<bad> cases = {
      {"wrong type", le_words({106, 9003, 10, 10, 0})},
      {"wrong object word", le_words({107, 9002, 10, 10, 0})},
      {"a million values in 40 bytes", le_words({106, 9002, 100, 100, 1, 1000000, 1, 2, 3, 4})},
      {"more sets than the file holds", le_words({106, 9002, 100, 100, 4000000000u})},
      {"a value equal to the end marker", le_words({106, 9002, 100, 100, 1, 2, 5, END})},
      // Room is kept as stored: room no table of the sets has is not read.
      {"E far past the elements", le_words({106, 9002, 8, 0x91910020u, 3, 2, 0, 1, 2, 1, 2, 2, 2, 3})},
      {"M far past the sets", le_words({106, 9002, 1000000, 10, 0})},
      {"M that does not hold the sets", le_words({106, 9002, 2, 10, 3, 1, 1, 1, 2, 1, 3})},
      {"E below the elements stored", le_words({106, 9002, 8, 2, 2, 2, 1, 2, 1, 3})},
      {"a set stored twice", le_words({106, 9002, 8, 8, 2, 1, 5, 1, 5})},
  };
  // Cuts the good file at each word boundary after the two type words, so the reader meets its end
  // in the header, at a length and inside a set's values.
  for (size_t k = 8; k < bytes.size(); k += 4)
    cases.push_back({"cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + k)});
  for (auto& c : cases) {
    capture_errors errors;
    EXPECT_EQ(read_bytes(c.bytes), nullptr) << c.what << " " << c.bytes.size();
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("The file is of incorrect type."))) << c.what;
  }
  {
    // Zero room is no error in the form: the result is null, but nothing is reported, unlike the
    // cases above.
    capture_errors errors;
    EXPECT_EQ(read_bytes(le_words({106, 9002, 0, 10, 0})), nullptr);  // M = 0: no table
    EXPECT_TRUE(errors.empty());
  }
  free_hash_lset(t);
}

// A table saved reads back with the M and E it had, so saving it again gives the
// same bytes: tables as built (M with its spare slot, or one past it after a
// doubling) and tables whose store grew.
TEST(HashLset, SavedTablesSaveAgainTheSame) {
  // 100000: the room the Korean dictionary build reserves.
  for (uint32_t m : {1u, 2u, 8u, 1000u, 100000u})
    for (uint32_t e : {1u, 4u, 5000u, 100000u})
      for (size_t sets : {size_t(0), size_t(1), size_t(3), size_t(40)}) {
        hash_lset* t = new_hash_lset(m, e);
        for (auto& l : random_lists(sets, 7)) add(t, l);
        std::vector<uint8_t> first = bytes_written([&](FILE* f) { write_hash_lset(f, t); });
        hash_lset* back = read_bytes(first);
        ASSERT_NE(back, nullptr);
        // Comparing bytes, and not just lookups, also pins M, E and the order of the sets.
        EXPECT_EQ(bytes_written([&](FILE* f) { write_hash_lset(f, back); }), first) << m << " " << e << " " << sets;
        free_hash_lset(back);
        free_hash_lset(t);
      }
  // Room past what a reader keeps is written as the most it keeps.
  {
    // Both rooms are 1048576, above the 131072 that the header is expected to show.
    hash_lset* t = new_hash_lset(1u << 20, 1u << 20);
    for (auto& l : random_lists(3, 5)) add(t, l);
    std::vector<uint8_t> first = bytes_written([&](FILE* f) { write_hash_lset(f, t); });
    std::vector<uint8_t> head = le_words({106, 9002, 131072, 131072, 3});
    EXPECT_TRUE(std::equal(head.begin(), head.end(), first.begin()));
    hash_lset* back = read_bytes(first);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(bytes_written([&](FILE* f) { write_hash_lset(f, back); }), first);
    free_hash_lset(back);
    free_hash_lset(t);
  }
  // A table whose doubling failed holds as many sets as M, and reads back so.
  std::vector<uint8_t> full = le_words({106, 9002, 4, 8, 4, 1, 1, 1, 2, 1, 3, 1, 4});
  // Four one-value sets with their end markers take 4 * 2 = 8 elements, so this table comes back
  // with both its sets and its store full.
  hash_lset* back = read_bytes(full);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(bytes_written([&](FILE* f) { write_hash_lset(f, back); }), full);
  EXPECT_EQ(find(back, {3}), 2u);
  EXPECT_EQ(add(back, {5}), 4u);  // doubles first
  free_hash_lset(back);
}

// ---- memory-block form

TEST(HashLset, SerializedBlockRebuildsElsewhere) {
  hash_lset* t = new_hash_lset(16, 8);
  std::vector<std::vector<uint32_t>> lists = random_lists(100, 5);
  for (auto& l : lists) add(t, l);
  uint64_t size = size_serialized_hash_lset(t);
  // One extra word follows the block, filled with a pattern that shows whether serializing writes
  // beyond the computed size.
  std::vector<uint64_t> built(size / 8 + 1, 0xABABABABABABABABull);
  EXPECT_EQ(serialize_hash_lset(t, built.data()), size);
  EXPECT_EQ(built[size / 8], 0xABABABABABABABABull);  // nothing past the block
  // The copy sits at another address while its pointers still hold addresses inside built, just as
  // in a block mapped elsewhere.
  std::vector<uint64_t> mapped(built);
  uint8_t* base = (uint8_t*)mapped.data();
  // The distance and direction from the old block to the copy. The rebuild applies them to each
  // stored pointer before following it.
  image_move move = image_move_between(built.data(), base);
  image_range range{base, base + size};

  // Runs once with the rebuilt record in its own heap block and once with it in a caller's region.
  // Cells, filter and elements stay in the image both times, so mapped must outlive r.
  for (plmr* region : {(plmr*)nullptr, new_plmr(1024)}) {
    hash_lset* r = offset_pointers_in_range_hash_lset((hash_lset*)base, move, region, range);
    ASSERT_NE(r, nullptr);
    // An owner of -1 marks a table rebuilt over an image.
    EXPECT_EQ(r->owner, -1);
    for (size_t i = 0; i < lists.size(); i++) ASSERT_EQ(find(r, lists[i]), i);
    EXPECT_EQ(find(r, {99, 98}), ABSENT);
    EXPECT_EQ(set_of(r, 42), lists[42]);
    // Must come before the region is freed, because in the second pass the record lies inside that
    // region.
    release_hash_lset(r, 0);
    if (region) free_plmr(region);
  }
  // This entry point takes no range and passes null bounds on, so the limits checked above do not
  // apply here.
  hash_lset* r = offset_pointers_hash_lset_with_plmr((hash_lset*)base, move.magnitude, move.direction, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(find(r, lists[7]), 7u);
  free_hash_lset(r);

  // Corruptions, each on a fresh copy.
  hash_lset* image = (hash_lset*)base;
  // An entry with a null apply leaves the block intact and shortens the range to 40 bytes. The
  // record's six pointers alone take 48, so it no longer fits.
  struct corruption {
    const char* what;
    void (*apply)(hash_lset* image, image_move move);
  } corruptions[] = {
      {"record cut", nullptr},
      {"set pointer outside", [](hash_lset* im, image_move mv) {
         // Pointers inside the image still refer to the first block, so each must be moved before
         // it is followed. Without that the change would land in built and spoil the later cases.
         uint32_t** sets = (uint32_t**)offset_pointer(im->sets, mv.magnitude, mv.direction);
         // Moves the pointer by 1048576 cells, or 4 MiB. The rebuild expects each set to start
         // right where the one before it ended.
         sets[5] += 1 << 20;
       }},
      {"cell beyond the count", [](hash_lset* im, image_move mv) {
         hash_lset_table* tb = (hash_lset_table*)offset_pointer(im->table, mv.magnitude, mv.direction);
         uint32_t* cells = (uint32_t*)offset_pointer(tb->cells, mv.magnitude, mv.direction);
         for (uint32_t c = 0; c < tb->size; c++)
           if (cells[c] != ABSENT) {
             // Valid ids stop at set_count - 1, so this is the smallest value the cell check must
             // refuse.
             cells[c] = im->set_count;
             break;
           }
       }},
      {"no empty cell", [](hash_lset* im, image_move mv) {
         hash_lset_table* tb = (hash_lset_table*)offset_pointer(im->table, mv.magnitude, mv.direction);
         uint32_t* cells = (uint32_t*)offset_pointer(tb->cells, mv.magnitude, mv.direction);
         // Zero is a valid id, so every cell passes the range check and only the demand for an
         // empty cell can refuse the table.
         for (uint32_t c = 0; c < tb->size; c++) cells[c] = 0;
       }},
      // Either writes sets that read back into a larger store than was saved.
      {"a set starting inside the one before", [](hash_lset* im, image_move mv) {
         uint32_t** sets = (uint32_t**)offset_pointer(im->sets, mv.magnitude, mv.direction);
         // The set now starts on the end marker of set 0 and would read as an empty list.
         sets[1] -= 1;
       }},
      {"the last set running past the used cells", [](hash_lset* im, image_move) { im->elements_used -= 1; }},
      // Either looks up (and saves) as another table.
      {"a cell emptied", [](hash_lset* im, image_move mv) {
         hash_lset_table* tb = (hash_lset_table*)offset_pointer(im->table, mv.magnitude, mv.direction);
         uint32_t* cells = (uint32_t*)offset_pointer(tb->cells, mv.magnitude, mv.direction);
         for (uint32_t c = 0; c < tb->size; c++)
           if (cells[c] != ABSENT) {
             // The table record still passes its own checks, since an extra empty cell is allowed.
             // What fails is the closing pass, which looks up every set and expects its own id.
             cells[c] = ABSENT;
             break;
           }
       }},
      {"a set stored twice", [](hash_lset* im, image_move mv) {
         // Two neighbours of one length: the second takes the first's values.
         uint32_t** sets = (uint32_t**)offset_pointer(im->sets, mv.magnitude, mv.direction);
         // The length of set id + 1 is measured from the start of set id + 2, so the loop stops
         // while that third set still exists.
         for (uint32_t id = 0; id + 2 < im->set_count; id++) {
           uint32_t* a = (uint32_t*)offset_pointer(sets[id], mv.magnitude, mv.direction);
           uint32_t* b = (uint32_t*)offset_pointer(sets[id + 1], mv.magnitude, mv.direction);
           uint32_t* c = (uint32_t*)offset_pointer(sets[id + 2], mv.magnitude, mv.direction);
           // Equal distances mean equal lengths, end markers included, so the copy fills the
           // second set exactly and the sets still lie end to end. One list cannot be found under
           // two ids, and that is what the rebuild notices.
           if (b - a == c - b) {
             std::copy(a, b, b);
             break;
           }
         }
       }},
      {"table count beyond the range", [](hash_lset* im, image_move mv) {
         hash_lset_table* tb = (hash_lset_table*)offset_pointer(im->table, mv.magnitude, mv.direction);
         // 16777216 cells would need 64 MiB, so the range check must refuse the size before any
         // cell is read.
         tb->size = 1 << 24;
       }},
  };
  for (auto& c : corruptions) {
    // Starts again from the untouched block, so one case's damage cannot cause the next case's
    // failure.
    std::vector<uint64_t> copy(built);
    uint8_t* b = (uint8_t*)copy.data();
    image_move mv = image_move_between(built.data(), b);
    image_range rg{b, b + (c.apply ? size : 40)};
    if (c.apply) c.apply((hash_lset*)b, mv);
    capture_errors errors;
    EXPECT_EQ(offset_pointers_in_range_hash_lset((hash_lset*)b, mv, nullptr, rg), nullptr) << c.what;
    EXPECT_FALSE(errors.empty()) << c.what;
  }
  (void)image;
  free_hash_lset(t);
}

// ---- hash_lpair

TEST(HashLpair, PositionsIdsAndMisses) {
  hash_lpair* t = new_hash_lpair(100);
  EXPECT_EQ(t->table->size, 140u);
  EXPECT_EQ(add_pair_hash_lpair(t, 1, 2), 0u);
  // For the pair (1, 2) and 140 cells the filter positions are (433 * 2 + 3 * 1) % 140 = 29 and
  // (20011 * 1 + 5713 * 2) % 140 = 77.
  EXPECT_TRUE(bit(t->table, 29));
  EXPECT_TRUE(bit(t->table, 77));
  EXPECT_EQ(t->table->cells[125], 0u);
  EXPECT_EQ(add_pair_hash_lpair(t, 2, 1), 1u);
  EXPECT_EQ(add_pair_hash_lpair(t, 1, 2), 0u);
  EXPECT_EQ(find_pair_hash_lpair(t, 2, 1), 1u);

  // A pair never added gives ABSENT even when other pairs set both its filter bits.
  for (uint32_t a = 0; a < 60; a++) add_pair_hash_lpair(t, a, a * 3 + 7);
  bool checked = false;
  for (uint32_t a = 100; a < 2000 && !checked; a++) {
    uint32_t c = t->table->size;
    // Repeats the two filter formulas for the pair (a, 5) to find one whose bits are both set by
    // other pairs. The filter cannot rule that pair out, so the cells have to.
    if (bit(t->table, (433 * 5 + 3 * a) % c) && bit(t->table, (20011 * a + 5713 * 5) % c)) {
      EXPECT_EQ(find_pair_hash_lpair(t, a, 5), ABSENT) << a;
      checked = true;
    }
  }
  // Makes sure the loop met such a pair, as it would otherwise have checked nothing.
  EXPECT_TRUE(checked);
  free_hash_lpair(t);
}

TEST(HashLpair, DoublingKeepsIdsAndClearZeroesValues) {
  for (uint32_t m : {0u, 1u, 2u, 3u}) {
    hash_lpair* t = new_hash_lpair(m);
    ASSERT_NE(t, nullptr);
    EXPECT_GE(t->max_pairs, 2u);  // raised: probing steps modulo C - 1
    hash_lpair* record = t;
    std::mt19937 rng(m);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    std::set<std::pair<uint32_t, uint32_t>> seen;
    while (pairs.size() < 2000) {
      std::pair<uint32_t, uint32_t> p(rng(), rng() % 100);
      // Keeps the pairs distinct, so that index i is also the id expected from the i-th add.
      if (seen.insert(p).second) pairs.push_back(p);
    }
    for (size_t i = 0; i < pairs.size(); i++) ASSERT_EQ(add_pair_hash_lpair(t, pairs[i].first, pairs[i].second), i);
    EXPECT_EQ(t, record);
    for (size_t i = 0; i < pairs.size(); i++) {
      ASSERT_EQ(find_pair_hash_lpair(t, pairs[i].first, pairs[i].second), i);
      uint32_t a, b;
      get_pair_hash_lpair(&a, &b, (uint32_t)i, t);
      ASSERT_EQ(std::make_pair(a, b), pairs[i]);
    }
    clear_hash_lpair(t);
    EXPECT_EQ(t->pair_count, 0u);
    // Slot 1999 held the last of the 2000 pairs, so clearing has to reach the end of the used
    // values.
    EXPECT_EQ(t->first[1999], 0u);
    EXPECT_EQ(find_pair_hash_lpair(t, pairs[0].first, pairs[0].second), ABSENT);
    EXPECT_EQ(add_pair_hash_lpair(t, 9, 9), 0u);
    free_hash_lpair(t);
  }
}

TEST(HashLpair, ReleaseAndImage) {
  hash_lpair* t = new_hash_lpair(10);
  for (uint32_t i = 0; i < 5; i++) add_pair_hash_lpair(t, i, i + 1);
  t->owner = 3;
  t->refcount = 2;
  // The key differs from the owner, so nothing is counted down. Pair tables compare the two, while
  // the list tables above left the count alone even for a matching key.
  release_hash_lpair(t, 4);
  EXPECT_EQ(t->refcount, 2u);
  release_hash_lpair(t, 3);
  EXPECT_EQ(t->refcount, 1u);

  // An image: record, pair arrays, table record, cells, filter and the two lists, 8-aligned.
  uint32_t m = t->max_pairs, c = t->table->size;
  std::vector<uint64_t> built(512);
  uint8_t* at = (uint8_t*)built.data();
  // Copies one part to the cursor and rounds the step up to a multiple of 8, so 44 bytes advance
  // it by 48. It does not check the room left in built.
  auto take = [&](const void* from, size_t n) {
    uint8_t* p = at;
    memcpy(p, from, n);
    at += (n + 7) & ~(size_t)7;
    return p;
  };
  hash_lpair* r = (hash_lpair*)take(t, sizeof(hash_lpair));
  r->first = (uint32_t*)take(t->first, 4 * m);
  r->second = (uint32_t*)take(t->second, 4 * m);
  hash_lset_table* table = (hash_lset_table*)take(t->table, sizeof(hash_lset_table));
  table->cells = (uint32_t*)take(t->table->cells, 4 * c);
  // A pair filter has c / 16 + 1 words, against c / 8 + 1 in the block form of a list table.
  table->filter = (uint32_t*)take(t->table->filter, 4 * (c / 16 + 1));
  r->table = table;
  // The end pointers copied with the record still refer to t's own lists. That does no harm, since
  // the rebuild sets both ends to the starts of the moved lists.
  r->used_cells = (uint32_t*)take(t->used_cells, 4 * m);
  r->used_words = (uint32_t*)take(t->used_words, 4 * (2 * m + 1));
  size_t size = at - (uint8_t*)built.data();
  std::vector<uint64_t> mapped(built);
  uint8_t* base = (uint8_t*)mapped.data();
  image_move move = image_move_between(built.data(), base);
  hash_lpair* back = offset_pointers_in_range_hash_lpair((hash_lpair*)base, move, nullptr, {base, base + size});
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->owner, -1);
  EXPECT_EQ(find_pair_hash_lpair(back, 3, 4), 3u);
  EXPECT_EQ(find_pair_hash_lpair(back, 4, 3), ABSENT);
  free_hash_lpair(back);
  {
    capture_errors errors;
    // The last list has 2 * m + 1 words, an odd number, so its padding is 4 bytes. Taking 8 off
    // the range therefore cuts into the list itself, which is checked only after the record has
    // been built.
    EXPECT_EQ(offset_pointers_in_range_hash_lpair((hash_lpair*)base, move, nullptr, {base, base + size - 8}),
              nullptr);
    EXPECT_EQ(errors.size(), 1u);
  }
  release_hash_lpair(t, 99);  // last reference: freed whatever the key
}

// ---- pools

TEST(HashLset, PoolsHandOutTables) {
  object_pool* pool = new_pool();
  hash_lset* a = take_hash_lset_pool(pool);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->max_sets, 100u);
  add(a, {1, 2, 3});
  recycle_item_pool(pool, a);
  EXPECT_EQ(take_hash_lset_pool(pool), a);
  EXPECT_EQ(a->set_count, 0u);  // cleared on take
  // The first table is out again, so the pool has to supply another one.
  EXPECT_NE(take_hash_lset_pool(pool), a);
  release_pool_hash_lset(pool, 8);

  pool = new_pool();
  hash_lpair* p = take_hash_lpair_pool(pool);
  add_pair_hash_lpair(p, 1, 1);
  recycle_item_pool(pool, p);
  EXPECT_EQ(take_hash_lpair_pool(pool), p);
  // Unlike list tables, pair tables come back from the pool with their old contents, so a taker
  // that needs an empty one must clear it.
  EXPECT_EQ(p->pair_count, 1u);  // as it was left
  pool->refcount = 2;
  // Key 1 does not match this pool, so the count stays at 2. The two releases with key 0 below
  // then give up both references.
  release_pool_hash_lpair(pool, 1);
  EXPECT_EQ(pool->refcount, 2);
  release_pool_hash_lpair(pool, 0);
  release_pool_hash_lpair(pool, 0);
}

}  // namespace
