// Labelled document sets as a host drives them: through the entry table.
#include "sentiment/doc_set/sam_doc_set.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using set_new = void* (*)(void);
using set_free = void (*)(void*);
using set_split = void* (*)(const char*, const char*, const char*, float);
using set_lists = void* (*)(const char*, const char*, const char*, const char*, const char*, const char*);
using set_add = void (*)(void*, const char*);
using set_name = const char* (*)(void*, uint32_t);
using set_count = uint32_t (*)(void*);
using set_acc = float (*)(void*);
using set_read = void* (*)(FILE*);
using set_write = void (*)(FILE*, void*);

// Slots of one list: adder, name accessor, count.
struct list_slots {
  // LISTS fills these by position, so their order matters: in {2515, 2521, 2506} slot 2515 adds,
  // 2521 gives a name and 2506 the count.
  uint32_t add, name, count;
};
// Positive training, positive test, negative training, negative test, neutral training, neutral test.
const list_slots LISTS[6] = {{2515, 2521, 2506}, {2516, 2522, 2507}, {2511, 2517, 2502},
                             {2512, 2518, 2503}, {2513, 2519, 2504}, {2514, 2520, 2505}};

// Goes through the count slot and the name slot of the same list, so a wrong pairing shows as
// missing or foreign names. The strings are copies and outlive the set.
std::vector<std::string> names_of(void* set, const list_slots& l) {
  std::vector<std::string> out;
  uint32_t n = slot_fn<set_count>(l.count)(set);
  for (uint32_t i = 0; i < n; i++) out.push_back(slot_fn<set_name>(l.name)(set, i));
  return out;
}

std::string numbered_list(const char* prefix, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += prefix + std::to_string(i) + ".txt\n";
  return s;
}

}  // namespace

TEST(SamDocSet, ListFilesKeepOnlyNameLines) {
  capture_errors errors;
  scratch_dir dir;
  // One line for each case: a comment, an empty line, a leading space, a leading tab, and a name
  // ending in "\r\n" whose carriage return must not stay in the name.
  std::string list = dir.write("p.lst", "# comment\n\n  b.txt\n\tc.txt\na.txt\r\n");
  // The same file serves as positive training and positive test list; the null paths must leave
  // the other four lists empty without a report.
  void* s = slot_fn<set_lists>(2563)(list.c_str(), nullptr, nullptr, list.c_str(), nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(names_of(s, LISTS[0]), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(names_of(s, LISTS[1]), std::vector<std::string>{"a.txt"});
  for (int k = 2; k < 6; k++) EXPECT_EQ(slot_fn<set_count>(LISTS[k].count)(s), 0u) << k;
  slot_fn<set_free>(2501)(s);
  EXPECT_TRUE(errors.empty());
}

// A named list file that will not open is a failure, not a set with that list empty.
TEST(SamDocSet, UnopenableListFileGivesNone) {
  capture_errors errors;
  scratch_dir dir;
  std::string list = dir.write("p.lst", "a.txt\n"), missing = dir.file("missing.lst");
  const char* l = list.c_str();
  const char* m = missing.c_str();
  // Here the fifth list fails after names were already taken from others; in the split below it is
  // the second. Both must give null and not a partly filled set.
  EXPECT_EQ(slot_fn<set_lists>(2563)(l, l, nullptr, l, m, nullptr), nullptr);
  EXPECT_EQ(slot_fn<set_split>(2562)(l, m, nullptr, 0.5f), nullptr);
  // One report for each call, as reading stops at the first file that will not open.
  ASSERT_EQ(errors.size(), 2u);
  for (size_t i = 0; i < 2; i++) EXPECT_EQ(errors[i], std::make_pair(0u, "Unable to open " + missing + ".")) << i;
}

TEST(SamDocSet, RandomSplitPartitionsEachList) {
  capture_errors errors;
  scratch_dir dir;
  std::string p = dir.write("p", numbered_list("p", 30)), n = dir.write("n", numbered_list("n", 20)),
              u = dir.write("u", numbered_list("u", 10));
  // Shares 0 and 1 have a certain outcome, because a draw is at least 0 and less than 1. For 0.5
  // only the partition can be checked, not which name went where.
  for (float share : {0.0f, 1.0f, 0.5f}) {
    void* s = slot_fn<set_split>(2562)(p.c_str(), n.c_str(), u.c_str(), share);
    ASSERT_NE(s, nullptr);
    const int sizes[3] = {30, 20, 10};
    const char* prefixes[3] = {"p", "n", "u"};
    for (int c = 0; c < 3; c++) {
      // LISTS alternates training and test, so class c has its pair at 2c and 2c + 1; for the
      // negative class, c = 1, these are entries 2 and 3.
      std::vector<std::string> train = names_of(s, LISTS[2 * c]), test = names_of(s, LISTS[2 * c + 1]);
      if (share == 0) {
        EXPECT_TRUE(train.empty()) << c;
      }
      if (share == 1) {
        EXPECT_TRUE(test.empty()) << c;
      }
      // Every listed name lands exactly once, in file order within each half.
      std::vector<std::string> all = train;
      all.insert(all.end(), test.begin(), test.end());
      std::sort(all.begin(), all.end());
      std::vector<std::string> expected;
      for (int i = 0; i < sizes[c]; i++) expected.push_back(prefixes[c] + std::to_string(i) + ".txt");
      // Sorting is needed on this side too, since "p10.txt" comes before "p2.txt" in byte order.
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(all, expected) << share << " " << c;
    }
    slot_fn<set_free>(2501)(s);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(SamDocSet, DirectoriesSplitInByteOrderOfNames) {
  capture_errors errors;
  scratch_dir dir;
  std::string pos = dir.file("pos");
  ASSERT_EQ(mkdir(pos.c_str(), 0700), 0);
  // Created out of order; a subdirectory counts like a file.
  const char* names[10] = {"j", "B", "a", "c", "h", "e", "g", "f", "d", "i"};
  for (const char* name : names) write_file_text(pos + "/" + name, "x");
  ASSERT_EQ(mkdir((pos + "/sub").c_str(), 0700), 0);
  // The trailing slash checks that no second one is added. A missing directory and a null one must
  // leave their classes empty and still give a set.
  sam_doc_set* s = build_from_dirs_sam_doc_set((pos + "/").c_str(), "/no/such/dir", nullptr, 0.75f);
  ASSERT_NE(s, nullptr);
  // 11 entries: 8 for training.
  std::vector<std::string> train = names_of(s, LISTS[0]), test = names_of(s, LISTS[1]);
  std::vector<std::string> expected_train, expected_test;
  // The capital "B" comes first by its byte value, although "j" was created before it.
  for (const char* n : {"B", "a", "c", "d", "e", "f", "g", "h"}) expected_train.push_back(pos + "/" + n);
  for (const char* n : {"i", "j", "sub"}) expected_test.push_back(pos + "/" + n);
  EXPECT_EQ(train, expected_train);
  EXPECT_EQ(test, expected_test);
  // Now without a trailing slash, so the separator has to be added. Half of 11 is 5.5, truncated
  // to 5 training names.
  EXPECT_EQ(add_dir_sam_doc_set(s, pos.c_str(), 0.5f, -1), 1);
  EXPECT_EQ(s->neg_train_count, 5u);
  EXPECT_EQ(get_neg_train_name_sam_doc_set(s, 0), pos + "/B");
  EXPECT_EQ(add_dir_sam_doc_set(s, nullptr, 0.5f, 0), 0);
  free_sam_doc_set(s);
  EXPECT_TRUE(errors.empty());
}

TEST(SamDocSet, StoredFormRoundTripsAndAccessorsStopAtTheList) {
  capture_errors errors;
  void* s = slot_fn<set_new>(2483)();
  ASSERT_NE(s, nullptr);
  // List k gets k + 1 names, from 1 up to 6, each carrying its list number, so a slot wired to the
  // wrong list shows in both length and content.
  for (int k = 0; k < 6; k++)
    for (int i = 0; i <= k; i++)
      slot_fn<set_add>(LISTS[k].add)(s, ("list" + std::to_string(k) + "_" + std::to_string(i)).c_str());
  ((sam_doc_set*)s)->accuracy = 0.5f;
  ((sam_doc_set*)s)->positive_accuracy = 0.25f;
  ((sam_doc_set*)s)->negative_accuracy = 0.75f;
  // Each accuracy holds a different value, so swapped accessors would be noticed.
  EXPECT_EQ(slot_fn<set_acc>(2510)(s), 0.5f);
  EXPECT_EQ(slot_fn<set_acc>(2509)(s), 0.25f);
  EXPECT_EQ(slot_fn<set_acc>(2508)(s), 0.75f);
  // The shared body of 2518 answers the negative test list.
  EXPECT_STREQ(slot_fn<set_name>(2518)(s, 2), "list3_2");
  // List k holds indices 0 to k, so k + 1 is the first one past its end.
  for (int k = 0; k < 6; k++) EXPECT_STREQ(slot_fn<set_name>(LISTS[k].name)(s, k + 1), "") << k;

  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { slot_fn<set_write>(2559)(f, s); });
  void* back = read_from_bytes(bytes, [](FILE* f) { return slot_fn<set_read>(2543)(f); });
  ASSERT_NE(back, nullptr);
  for (int k = 0; k < 6; k++) EXPECT_EQ(names_of(back, LISTS[k]), names_of(s, LISTS[k])) << k;
  // The accuracies are not part of the stored form, so the set read back has them at 0 although
  // the original did not.
  for (uint32_t acc : {2510u, 2509u, 2508u}) EXPECT_EQ(slot_fn<set_acc>(acc)(back), 0.0f);
  // Writing the copy again must give the same bytes, which also covers the seventh list that the
  // slots above do not reach.
  EXPECT_EQ(bytes_written([&](FILE* f) { write_sam_doc_set(f, (sam_doc_set*)back); }), bytes);

  // Slot 2500 empties the set and does not free it; it shares the set_free type only because the
  // signature is the same. The set is used again below.
  slot_fn<set_free>(2500)(s);
  for (int k = 0; k < 6; k++) EXPECT_EQ(slot_fn<set_count>(LISTS[k].count)(s), 0u);
  slot_fn<set_add>(2511)(s, "fresh");
  // The new name must land at index 0, which shows that clearing reset the count along with the
  // list.
  EXPECT_STREQ(slot_fn<set_name>(2517)(s, 0), "fresh");
  EXPECT_EQ(slot_fn<set_count>(2502)(s), 1u);
  slot_fn<set_free>(2501)(s);
  slot_fn<set_free>(2501)(back);
  EXPECT_TRUE(errors.empty());
}

TEST(SamDocSet, MalformedStreamsGiveNone) {
  capture_errors errors;
  sam_doc_set* s = new_sam_doc_set();
  add_pos_train_sam_doc_set(s, "a.txt");
  add_neg_test_sam_doc_set(s, "b.txt");
  std::vector<uint8_t> good = bytes_written([&](FILE* f) { write_sam_doc_set(f, s); });
  free_sam_doc_set(s);
  std::vector<std::vector<uint8_t>> bad;
  bad.push_back({});
  // The cuts fall inside the first four bytes, at 16 bytes, half way, and one byte short of the
  // end, where only the last count is incomplete.
  for (size_t cut : {(size_t)3, (size_t)16, good.size() / 2, good.size() - 1})
    bad.emplace_back(good.begin(), good.begin() + (long)cut);
  // A count beside a list that disagrees with it.
  std::vector<uint8_t> count = good;
  // The last four bytes are the seventh list's count, 0 because nothing adds to that list.
  // Changing one of them to 5 makes the count differ from the empty list.
  count[good.size() - 4] = 5;
  bad.push_back(count);
  // A list claiming four thousand million entries.
  std::vector<uint8_t> huge = good;
  // The first four bytes are the entry count of the first list, here 4294967295, far more than the
  // stream holds.
  huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;
  bad.push_back(huge);
  for (size_t i = 0; i < bad.size(); i++) {
    sam_doc_set* r = read_from_bytes(bad[i], [](FILE* f) { return read_sam_doc_set(f); });
    EXPECT_EQ(r, nullptr) << i;
    // Does nothing on the expected null; it releases the set if a bad stream was accepted after
    // all.
    free_sam_doc_set(r);
  }
}
