/*
 * These tests drive the B+ tree through its public calls on files in a scratch directory, then
 * read header words and pages straight from the mapped key file to judge the result. Pages are
 * numbered from 1, and 0 stands for no page, both as the root and as a leaf link. Word 0 of a page
 * is 1 for a leaf, word 1 is its key count, keys start at word 2, and children or value-list ids
 * start at word 257. Words 256 and 511 of a leaf link it to its neighbours. A shared walk compares
 * this structure with the header's counts after inserts and deletes.
 */
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "containers/btree/bptree.h"
#include "containers/mmap_store/store_file.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using pair_list = std::vector<std::pair<uint64_t, uint64_t>>;


// Owns the tree handle and its work record. Tests declare it after the scratch directory, so it is
// destroyed first, while the directory object still exists.
struct tree {
  bptree* t = new_bptree();
  bptree_work* w = new_bptree_work();
  ~tree() {
    free_bptree(t);
    free_bptree_work(w);
  }
  // Header words as used here: 0 is the pages in use, 1 the root, 2 the head of the free-page
  // list, 3 the key count and 4 the next value-list id.
  uint64_t hdr(int i) const { return load_word(t->keys, 8 * i); }
  // Page 1 starts right behind the header, hence n - 1. n must not be 0, the number that means no
  // page.
  const uint64_t* page(uint64_t n) const {
    return (const uint64_t*)(t->keys + BPTREE_HEADER_BYTES + (n - 1) * BPTREE_PAGE_BYTES);
  }
  // The list is taken by value so that a call can pass a braced literal. The count of added values
  // is dropped here; tests that need it call insert_bptree directly.
  void insert(uint64_t key, std::vector<uint64_t> values) {
    insert_bptree(t, key, values.data(), values.size(), w);
  }
};

// Walks the whole tree and checks what every operation must keep: keys in
// order within their separators' bounds, fill of non-root pages, leaves at one
// depth and chained both ways, counts in the header. Returns the keys in order.
std::vector<uint64_t> check_tree(const tree& tr) {
  std::vector<uint64_t> keys;
  uint64_t root = tr.hdr(1);
  // Root 0 is the empty tree, which has no page to walk, so the key count is all that is left to
  // check.
  if (!root) {
    EXPECT_EQ(tr.hdr(3), 0u);
    return keys;
  }
  std::vector<uint64_t> leaves;
  int leaf_depth = -1;
  uint64_t pages = 0;
  // A page still to visit, with the bounds its ancestors' separators set: lo is inclusive, hi
  // exclusive. The flags are needed because every uint64_t, 0 included, is a possible key and
  // could not mark a missing bound.
  struct item {
    uint64_t n;
    int depth;
    bool has_lo, has_hi;
    uint64_t lo, hi;
  };
  std::vector<item> todo{{root, 0, false, false, 0, 0}};
  while (!todo.empty()) {
    item it = todo.back();
    todo.pop_back();
    // Counted per visit, so a page reached through two parents makes the total differ from the
    // header's.
    pages++;
    const uint64_t* p = tr.page(it.n);
    uint64_t k = p[1];
    EXPECT_LE(k, 254u);
    // A page holds at most 254 keys and must keep half of them, 127. The root is exempt, since a
    // small tree has nothing to fill it with.
    if (it.n != root) {
      EXPECT_GE(k, 127u) << "page " << it.n;
    }
    for (uint64_t i = 0; i < k; i++) {
      // Strictly ascending, so a repeated key fails too. This is plain numeric order, which makes
      // the walk unfit for a tree with a caller's comparison.
      if (i) {
        EXPECT_LT(p[2 + i - 1], p[2 + i]);
      }
      if (it.has_lo) {
        EXPECT_GE(p[2 + i], it.lo);
      }
      if (it.has_hi) {
        EXPECT_LT(p[2 + i], it.hi);
      }
    }
    if (p[0] == 1) {
      // The first leaf reached sets the depth that the other leaves are held to.
      if (leaf_depth < 0) leaf_depth = it.depth;
      EXPECT_EQ(it.depth, leaf_depth);
      leaves.push_back(it.n);
      continue;
    }
    EXPECT_EQ(p[0], 0u);
    EXPECT_GE(k, 1u);
    for (uint64_t i = k + 1; i-- > 0;) {  // right to left: leaves come off the stack in order
      // A child starts with its parent's bounds and narrows them by the separators beside it. With
      // separators 10 and 20, child 0 takes keys below 10, child 1 keys from 10 to 19, and child 2
      // keys from 20 on; the outer two keep the parent's bound on their open side.
      item c{p[257 + i], it.depth + 1, it.has_lo, it.has_hi, it.lo, it.hi};
      if (i > 0) {
        c.has_lo = true;
        c.lo = p[2 + i - 1];
      }
      if (i < k) {
        c.has_hi = true;
        c.hi = p[2 + i];
      }
      todo.push_back(c);
    }
  }
  EXPECT_EQ(pages, tr.hdr(0));
  // The leaves were gathered by descending from the root, so comparing them with the stored links
  // tests the chain independently. The first leaf's previous link and the last leaf's next link
  // are 0.
  for (size_t i = 0; i < leaves.size(); i++) {
    const uint64_t* p = tr.page(leaves[i]);
    EXPECT_EQ(p[256], i ? leaves[i - 1] : 0u);
    EXPECT_EQ(p[511], i + 1 < leaves.size() ? leaves[i + 1] : 0u);
    for (uint64_t j = 0; j < p[1]; j++) keys.push_back(p[2 + j]);
  }
  EXPECT_EQ(keys.size(), tr.hdr(3));
  // The open-time check agrees with this walk on every shape the operations make.
  EXPECT_EQ(check_bptree(tr.t), 1);
  return keys;
}

TEST(Bptree, RootLeafSplitsIntoHalves) {
  scratch_dir d;
  tree tr;
  ASSERT_EQ(open_bptree(tr.t, d.file("q").c_str(), 0), 0);
  // A new key file already has room for one page: 40 header bytes plus 4096.
  EXPECT_EQ(std::filesystem::file_size(d.file("q.keys")), 4136u);
  EXPECT_EQ(std::filesystem::file_size(d.file("q.values.data")), 529u);
  uint64_t key = 0;
  // A pop from an empty tree returns 0 and sets the key to the largest uint64_t; the value pointer
  // may be null.
  EXPECT_EQ(pop_first_bptree(tr.t, &key, nullptr, tr.w), 0);
  EXPECT_EQ(key, ~0ull);
  EXPECT_EQ(first_bptree(tr.t, nullptr), ~0ull);

  // Even keys from 1000 down to 494, exactly the 254 that one leaf can hold, so the root is still
  // a leaf afterwards.
  for (uint64_t k = 0; k < 254; k++) tr.insert(1000 - 2 * k, {k});
  uint64_t root = tr.hdr(1);
  EXPECT_EQ(tr.page(root)[0], 1u);
  EXPECT_EQ(tr.page(root)[1], 254u);
  // The 255th key forces the split. Key 3 is the smallest, so the left leaf gets 3 and 494 to 744,
  // 127 keys, and the right one 746 to 1000, 128 keys.
  tr.insert(3, {7});
  uint64_t new_root = tr.hdr(1);
  ASSERT_NE(new_root, root);
  const uint64_t* r = tr.page(new_root);
  EXPECT_EQ(r[0], 0u);
  EXPECT_EQ(r[1], 1u);
  EXPECT_EQ(tr.page(r[257])[1], 127u);
  EXPECT_EQ(tr.page(r[258])[1], 128u);
  // The separator is a copy of the right leaf's first key, here 746, and that key also stays in
  // the leaf.
  EXPECT_EQ(r[2], tr.page(r[258])[2]);
  EXPECT_EQ(tr.hdr(0), 3u);
  EXPECT_EQ(tr.hdr(4), 255u);  // one value-list id per key
  EXPECT_EQ(check_tree(tr).size(), 255u);
  EXPECT_GE(std::filesystem::file_size(d.file("q.keys")), 40u + 3 * 4096);

  // Starts with values that differ from the expected ones, so the checks below show that both
  // fields were written.
  bptree_cursor c{0, 9};
  EXPECT_EQ(first_bptree(tr.t, &c), 3u);
  EXPECT_EQ(c.leaf, r[257]);
  EXPECT_EQ(c.index, 0u);
}

TEST(Bptree, ValueListsStaySortedAndUnique) {
  scratch_dir d;
  tree tr;
  ASSERT_EQ(open_bptree(tr.t, d.file("q").c_str(), 0), 0);
  // Repeats occur within one call and across two: the first leaves 10, 20, 30 and the second adds
  // only 5.
  tr.insert(5, {30, 10, 20, 10});
  tr.insert(5, {20, 5});
  tr.insert(4, {});  // a key without values is passed over by the pop
  tr.insert(6, {1});
  std::vector<std::pair<uint64_t, uint64_t>> got;
  uint64_t k, v;
  while (pop_first_bptree(tr.t, &k, &v, tr.w)) got.emplace_back(k, v);
  EXPECT_EQ(got, (pair_list{{5, 5}, {5, 10}, {5, 20}, {5, 30}, {6, 1}}));
  // The failing pop that ended the loop wrote this key.
  EXPECT_EQ(k, ~0ull);
  // Taking a key's last value removes the key, and the last key takes the root with it. Key 4,
  // which had no values, is gone as well.
  EXPECT_EQ(tr.hdr(1), 0u);
  EXPECT_EQ(tr.hdr(3), 0u);
  // The emptied tree takes keys again, its freed page first.
  tr.insert(9, {9});
  EXPECT_EQ(first_bptree(tr.t, nullptr), 9u);
  EXPECT_EQ(tr.hdr(0), 1u);
  // A reset empties the tree but leaves it open, so the next insert needs no new open call.
  reset_bptree(tr.t);
  EXPECT_EQ(first_bptree(tr.t, nullptr), ~0ull);
  tr.insert(2, {1});
  EXPECT_EQ(pop_first_bptree(tr.t, &k, &v, tr.w), 1);
  EXPECT_EQ(v, 1u);
}

TEST(Bptree, InsertSaysWhatItAddedAndTheLeavesCountTheValues) {
  scratch_dir d;
  tree tr;
  EXPECT_EQ(count_values_bptree(tr.t), 0u);  // closed
  ASSERT_EQ(open_bptree(tr.t, d.file("q").c_str(), 0), 0);
  const uint64_t first[] = {3, 1, 3, 2};
  // Of the four values one is a repeat, so three are added.
  EXPECT_EQ(insert_bptree(tr.t, 5, first, 4, tr.w), 3u);
  const uint64_t again[] = {2, 1};
  EXPECT_EQ(insert_bptree(tr.t, 5, again, 2, tr.w), 0u);
  EXPECT_EQ(insert_bptree(tr.t, 6, nullptr, 0, tr.w), 0u);
  // Enough keys for several leaves.
  uint64_t expected = 3;
  // The keys are k % 700, so each of the 700 is met two or three times, with values that differ by
  // 700 between rounds. Every call therefore adds two values: 3 + 1900 * 2 = 3803 in the end.
  for (uint64_t k = 100; k < 2000; k++) {
    const uint64_t v[] = {k, k + 1};
    expected += insert_bptree(tr.t, k % 700, v, 2, tr.w);
  }
  EXPECT_EQ(count_values_bptree(tr.t), expected);
  uint64_t k, v;
  ASSERT_EQ(pop_first_bptree(tr.t, &k, &v, tr.w), 1);
  EXPECT_EQ(count_values_bptree(tr.t), expected - 1);
  // Closing and opening again on the same handle shows that the count comes from the files and not
  // from state kept in memory.
  close_bptree(tr.t);
  ASSERT_EQ(open_bptree(tr.t, d.file("q").c_str(), 0), 0);
  EXPECT_EQ(count_values_bptree(tr.t), expected - 1);
}

TEST(Bptree, QueueOfPairsSurvivesDeletesAndReopen) {
  scratch_dir d;
  // A fixed seed makes every run insert and delete in the same order.
  std::mt19937_64 rng(15);
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  // Keys are multiples of 7919 from at most 1000 different ones, so each collects many values, and
  // key 1 can never occur.
  for (uint64_t i = 0; i < 100000; i++) pairs.emplace_back(rng() % 1000 * 7919, rng() % 1000000);
  // Every pair goes in at least twice, at shuffled positions, so the tree has to drop the second
  // copy wherever it arrives.
  std::vector<std::pair<uint64_t, uint64_t>> twice = pairs;
  twice.insert(twice.end(), pairs.begin(), pairs.end());
  std::shuffle(twice.begin(), twice.end(), rng);
  std::set<uint64_t> keys;
  for (auto& p : pairs) keys.insert(p.first);
  std::vector<uint64_t> gone(keys.begin(), keys.end());
  std::shuffle(gone.begin(), gone.end(), rng);
  gone.resize(300);
  {
    // The inner scope frees this tree before the files are opened again below.
    tree tr;
    ASSERT_EQ(open_bptree(tr.t, d.file("q").c_str(), 0), 0);
    for (auto& p : twice) tr.insert(p.first, {p.second});
    EXPECT_EQ(check_tree(tr), std::vector<uint64_t>(keys.begin(), keys.end()));
    for (uint64_t k : gone) delete_bptree(tr.t, k, tr.w);
    delete_bptree(tr.t, 1, tr.w);  // absent: nothing
    check_tree(tr);
  }
  // A set of pairs is ordered by key, then by value, and holds no repeats, which is exactly the
  // order and content the pops must give.
  std::set<std::pair<uint64_t, uint64_t>> want;
  std::set<uint64_t> gone_set(gone.begin(), gone.end());
  for (auto& p : pairs)
    if (!gone_set.count(p.first)) want.insert(p);
  tree tr;
  ASSERT_EQ(open_bptree(tr.t, d.file("q").c_str(), 0), 0);
  std::vector<std::pair<uint64_t, uint64_t>> got;
  uint64_t k, v;
  while (pop_first_bptree(tr.t, &k, &v, tr.w)) got.emplace_back(k, v);
  EXPECT_EQ(k, ~0ull);
  std::vector<std::pair<uint64_t, uint64_t>> wanted(want.begin(), want.end());
  EXPECT_EQ(got, wanted);
  EXPECT_EQ(pop_first_bptree(tr.t, &k, &v, tr.w), 0);
}

// Enough keys for three levels: deletes borrow and merge internal pages too.
TEST(Bptree, DeepTreeKeepsItsShapeThroughDeletes) {
  scratch_dir d;
  tree tr;
  ASSERT_EQ(open_bptree(tr.t, d.file("q").c_str(), 0), 0);
  std::mt19937_64 rng(3);
  // Two levels hold at most 255 leaves of 254 keys, 64770 in all, so 70000 keys need a third level
  // whatever the fill.
  std::vector<uint64_t> keys(70000);
  for (size_t i = 0; i < keys.size(); i++) keys[i] = i * 3 + 1;
  std::shuffle(keys.begin(), keys.end(), rng);
  for (uint64_t k : keys) insert_bptree(tr.t, k, nullptr, 0, tr.w);
  std::set<uint64_t> live(keys.begin(), keys.end());
  EXPECT_EQ(check_tree(tr), std::vector<uint64_t>(live.begin(), live.end()));
  const uint64_t* root = tr.page(tr.hdr(1));
  EXPECT_EQ(tr.page(root[257])[0], 0u);  // three levels
  std::shuffle(keys.begin(), keys.end(), rng);
  for (size_t i = 0; i < keys.size(); i++) {
    delete_bptree(tr.t, keys[i], tr.w);
    live.erase(keys[i]);
    // A full walk after each delete would be slow, so it runs after every 10000th and after each
    // of the last nine, where the tree shrinks to nothing.
    if (i % 10000 == 9999 || i + 10 > keys.size()) {
      ASSERT_EQ(check_tree(tr), std::vector<uint64_t>(live.begin(), live.end())) << i;
    }
  }
  EXPECT_EQ(tr.hdr(1), 0u);
  EXPECT_EQ(tr.hdr(0), 0u);
  // Every page went to the free list and comes back from it.
  for (uint64_t k = 0; k < 1000; k++) insert_bptree(tr.t, k, nullptr, 0, tr.w);
  EXPECT_EQ(check_tree(tr).size(), 1000u);
  // The file is the 40-byte header plus whole pages.
  EXPECT_EQ(std::filesystem::file_size(d.file("q.keys")) % 4096, 40u);
}

// Damage that would let the count of a tree differ from what its pops give,
// or let a later write land on a page or block in use: the check finds each
// one, and finds nothing in the tree before the damage.
TEST(Bptree, CheckFindsFilesThatDoNotHoldTogether) {
  scratch_dir d;
  {
    tree tr;
    ASSERT_EQ(open_bptree(tr.t, d.file("good").c_str(), 0), 0);
    for (uint64_t k = 0; k < 600; k++) tr.insert(10 * k, {k, k + 1000});
    check_tree(tr);
    // Some of the damage below uses the root's third child, word 259, so the root needs two
    // separators.
    ASSERT_GE(tr.page(tr.hdr(1))[1], 2u);  // a root over three leaves at least
  }
  // Writable words of the copy: the root page, the root's i-th leaf, header
  // word i, and the value store's offsets cell of a list.
  auto root = [](tree& t) -> uint64_t* { return (uint64_t*)t.page(t.hdr(1)); };
  // Looks the leaf up through the root on each call, so i counts children from the left and is no
  // page number.
  auto leaf = [](tree& t, int i) -> uint64_t* {
    const uint64_t* r = t.page(t.hdr(1));
    return (uint64_t*)t.page(r[257 + i]);
  };
  auto head = [](tree& t, int i) -> uint64_t& { return ((uint64_t*)t.t->keys)[i]; };
  auto cell = [](tree& t, uint64_t id) -> uint64_t& { return ((uint64_t*)t.t->values.offsets_base)[id]; };
  const struct {
    const char* what;
    std::function<void(tree&)> damage;
  } cases[] = {
      {"two keys share one value list", [&](tree& t) { leaf(t, 0)[258] = leaf(t, 0)[257]; }},
      {"a value-list id at the next id", [&](tree& t) { leaf(t, 1)[257] = t.hdr(4); }},
      {"keys out of order in a leaf", [&](tree& t) { std::swap(leaf(t, 0)[2], leaf(t, 0)[3]); }},
      {"a key below its separator", [&](tree& t) { leaf(t, 1)[2] = root(t)[2] - 1; }},
      {"a leaf chain that skips a leaf", [&](tree& t) { leaf(t, 0)[511] = root(t)[259]; }},
      {"a leaf's previous link", [&](tree& t) { leaf(t, 1)[256] = 0; }},
      {"a child reached twice", [&](tree& t) { root(t)[258] = root(t)[257]; }},
      {"an underfilled leaf", [&](tree& t) { leaf(t, 1)[1] = 100; }},
      {"pages in use past the header's count", [&](tree& t) { head(t, 0)--; }},
      {"the key count", [&](tree& t) { head(t, 3)++; }},
      {"a free-page list through a page in use", [&](tree& t) { head(t, 2) = root(t)[257]; }},
      {"a value list with a repeat",
       [&](tree& t) {
         // As long as the list it replaces, two values, so that the repeat is the only thing wrong
         // with it.
         const uint64_t twice[] = {4, 4};
         set_mmap_record_array(&t.t->values, leaf(t, 0)[257], twice, sizeof twice);
       }},
      {"two lists in one block", [&](tree& t) { cell(t, leaf(t, 0)[258]) = cell(t, leaf(t, 0)[257]); }},
      {"a free block in use",
       [&](tree& t) {
         // Two values and the length word fill a block of class 5 (32 bytes).
         store_word(t.t->values.data_base, 16 + 8 * 5, cell(t, leaf(t, 0)[257]));
       }},
  };
  // The damage is written into the mapped files, so each case works on a new copy of the good
  // ones. The check must pass on the copy first, or a later 0 would prove nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(d.path + "/case");
    std::filesystem::create_directories(d.path + "/case");
    for (const char* suffix : {".keys", ".values.data", ".values.offsets"})
      std::filesystem::copy_file(d.file(std::string("good") + suffix), d.path + "/case/q" + suffix);
    tree tr;
    ASSERT_EQ(open_bptree(tr.t, (d.path + "/case/q").c_str(), 0), 0);
    EXPECT_EQ(check_bptree(tr.t), 1);
    c.damage(tr);
    EXPECT_EQ(check_bptree(tr.t), 0);
  }
}

// Puts larger keys first and counts its calls through user, which shows that the tree passes the
// caller's pointer along.
int32_t descending(uint64_t a, uint64_t b, void* user) {
  ++*(int*)user;
  return a > b ? -1 : (a < b ? 1 : 0);
}

TEST(Bptree, KeyOrderFromTheCaller) {
  scratch_dir d;
  tree tr;
  ASSERT_EQ(open_bptree(tr.t, d.file("q").c_str(), 0), 0);
  int calls = 0;
  // Set while the tree is empty, so all keys are placed by the same order.
  set_compare_bptree(tr.t, descending, &calls);
  for (uint64_t k = 0; k < 600; k++) tr.insert(k, {k + 1, k});
  EXPECT_GT(calls, 0);
  uint64_t k, v;
  ASSERT_EQ(pop_first_bptree(tr.t, &k, &v, tr.w), 1);
  EXPECT_EQ(k, 599u);
  EXPECT_EQ(v, 599u);  // values keep the ascending order
  ASSERT_EQ(pop_first_bptree(tr.t, &k, &v, tr.w), 1);
  EXPECT_EQ(v, 600u);
}

TEST(Bptree, MalformedKeysFilesAndDamagedPages) {
  scratch_dir d;
  capture_errors errors;
  // Builds a key file from its first three header words and leaves the rest zero. The size must be
  // at least 24 bytes to hold them.
  auto keys_file = [](uint64_t pages, uint64_t root, uint64_t free_head, size_t size) {
    std::string s(size, '\0');
    memcpy(&s[0], &pages, 8);
    memcpy(&s[8], &root, 8);
    memcpy(&s[16], &free_head, 8);
    return s;
  };
  struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"root beyond P", keys_file(1, 5, 0, 4136)},
      {"P beyond the pages", keys_file(3, 1, 0, 4136)},
      {"free head beyond the pages", keys_file(1, 1, 9, 4136)},
      {"shorter than one page", keys_file(0, 0, 0, 100)},
  };
  for (auto& c : cases) {
    // Removed before each open, so that finding the file afterwards could only mean that the
    // refused open had made it.
    std::filesystem::remove_all(d.path + "/m.values.data");
    write_file_text(d.file("m.keys"), c.bytes);
    tree tr;
    EXPECT_EQ(open_bptree(tr.t, d.file("m").c_str(), 0), -1) << c.what;
    EXPECT_EQ(tr.t->keys, nullptr);
    EXPECT_FALSE(std::filesystem::exists(d.file("m.values.data"))) << c.what;
    // A refused file must keep its bytes: the open may not repair or extend it.
    EXPECT_EQ(file_text(d.file("m.keys")), c.bytes) << c.what;
  }
  EXPECT_TRUE(errors.empty());

  // A child beyond the file: deletion says so; other calls see nothing there.
  tree tr;
  ASSERT_EQ(open_bptree(tr.t, d.file("q").c_str(), 0), 0);
  // 300 keys exceed one leaf, so the root is an internal page and its word 257 is a child number.
  for (uint64_t k = 0; k < 300; k++) tr.insert(k, {k});
  uint64_t* root = (uint64_t*)(tr.t->keys + BPTREE_HEADER_BYTES + (tr.hdr(1) - 1) * BPTREE_PAGE_BYTES);
  root[257] = 999999;
  // Key 5 lies below the first separator, so the search goes through the damaged child.
  delete_bptree(tr.t, 5, tr.w);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("it's not a b plus tree")));
  EXPECT_EQ(first_bptree(tr.t, nullptr), ~0ull);
  uint64_t k = 0, v = 0;
  EXPECT_EQ(pop_first_bptree(tr.t, &k, &v, tr.w), 0);
  tr.insert(7, {1});
  root[257] = 1;
  root[258] = 1;  // a parent whose only sibling is the page itself
  // Enough deletes to take a half-full leaf below 127 keys, the point where it needs a sibling to
  // borrow from or merge with.
  for (uint64_t key = 0; key < 120; key++) delete_bptree(tr.t, key, tr.w);
  EXPECT_GE(errors.size(), 2u);
  EXPECT_EQ(errors[1].second, "it's not a b plus tree");
}

}  // namespace
