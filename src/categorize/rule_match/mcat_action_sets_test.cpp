// Action sets: grouping of sorted key files, numbering across calls, the
// field-existence set, the rule-set-wide sets, the links' name maps, and the
// files that cannot be opened or created.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/hash/hash_string.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "categorize/rule_match/mcat_action_sets.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Signed here because get_int_array results are compared with them; the tests cast ABSENT where a
// function returns an unsigned number.
constexpr int32_t END = 100000001;
constexpr int32_t ABSENT = 100000000;

// Owns the two tables of one build. The counts may start above 0 while the tables are still empty,
// which imitates a builder that continues after earlier sets; only set numbers from the starting
// count on may then be read.
struct accumulators {
  uint32_t set_count;
  uint32_t item_count;
  int_array* starts = new_int_array(16);
  int_array* items = new_int_array(16);
  accumulators(uint32_t sets = 0, uint32_t item = 0) : set_count(sets), item_count(item) {}
  ~accumulators() {
    free_array(starts);
    free_array(items);
  }
  std::vector<int32_t> set(uint32_t n) const {
    std::vector<int32_t> out;
    // Nothing stores a set's length, so reading runs from the set's start to the END marker, which
    // is left out of the result.
    for (uint32_t i = (uint32_t)get_int_array(starts, n); get_int_array(items, i) != END; i++)
      out.push_back(get_int_array(items, i));
    return out;
  }
};

// GNU sort's order of the file's lines (C locale), as the sorted files must hold them.
std::string gnu_sorted(const std::string& path) {
  std::string out = path + ".gnu";
  // LC_ALL=C makes sort compare plain bytes; another locale could order brackets and colons
  // differently from the sort under test.
  EXPECT_EQ(system(("LC_ALL=C sort '" + path + "' > '" + out + "'").c_str()), 0);
  return file_text(out);
}

TEST(McatActionSets, SortedKeysGroupIntoNumberedSets) {
  capture_errors errors;
  scratch_dir dir;
  struct row {
    const char* sorted;
    uint32_t sets, items;              // counts on entry
    std::vector<std::vector<int32_t>>  want;
    const char* keyed;
    const char* refs;
  } rows[] = {
      {"apple,12\napple,15\n", 0, 0, {{12, 15}}, "apple,0\n", "apple,4,0\n"},
      // Items keep the order of the sorted lines, not numeric order.
      {"apple,10\napple,9\n", 0, 0, {{10, 9}}, "apple,0\n", "apple,4,0\n"},
      {"a,1\nb,2\nb,3\nc,4\n", 7, 40, {{1}, {2, 3}, {4}}, "a,7\nb,8\nc,9\n", "a,4,7\nb,4,8\nc,4,9\n"},
      // Empty lines, lines starting with a comma and lines without one are skipped.
      {"\n,5\nnocomma\nk,6\n", 2, 2, {{6}}, "k,2\n", "k,4,2\n"},
      {"", 3, 3, {}, "", ""},
  };
  // Each row gets fresh accumulators and rewrites the same three files, so no row sees the output
  // of another. Field id 4 is the middle number in all expected reference lines.
  for (const row& r : rows) {
    std::string sorted = dir.path + "/s", keyed = dir.path + "/k", refs = dir.path + "/r";
    ASSERT_TRUE(write_file_text(sorted, r.sorted));
    accumulators acc(r.sets, r.items);
    FILE* rf = fopen(refs.c_str(), "w");
    EXPECT_EQ(form_action_sets_mcat_matcher(keyed.c_str(), &acc.set_count, acc.starts, &acc.item_count, acc.items,
                                            0, sorted.c_str(), rf, 4),
              1);
    fclose(rf);
    // Each set takes its ids plus one END. The row that starts at 40 with sets of 1, 2 and 1 ids
    // must end at 40 + 2 + 3 + 2 = 47.
    uint32_t items = r.items;
    for (size_t i = 0; i < r.want.size(); i++) {
      EXPECT_EQ(acc.set(r.sets + (uint32_t)i), r.want[i]) << r.sorted;
      items += (uint32_t)r.want[i].size() + 1;
    }
    EXPECT_EQ(acc.set_count, r.sets + r.want.size()) << r.sorted;
    EXPECT_EQ(acc.item_count, items) << r.sorted;
    EXPECT_EQ(file_text(keyed), r.keyed);
    EXPECT_EQ(file_text(refs), r.refs);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(McatActionSets, FilesThatCannotBeOpenedFormNothing) {
  capture_errors errors;
  scratch_dir dir;
  std::string sorted = dir.path + "/s";
  ASSERT_TRUE(write_file_text(sorted, "a,1\n"));
  // Starting from 5 and 6 instead of 0 lets the checks below tell counts left alone from counts
  // reset to 0.
  accumulators acc(5, 6);
  EXPECT_EQ(form_action_sets_mcat_matcher((dir.path + "/k").c_str(), &acc.set_count, acc.starts, &acc.item_count,
                                          acc.items, 0, "/nonexistent/s", nullptr, 0),
            0);
  // This wrapper returns nothing, so its failure shows only in the captured message and the
  // unchanged counts.
  build_action_sets_mcat_matcher("/nonexistent/dir/k", &acc.set_count, acc.starts, &acc.item_count, acc.items, 0,
                                 sorted.c_str(), nullptr, 0);
  EXPECT_EQ(build_global_action_sets_mcat_matcher((dir.path + "/g").c_str(), acc.items, &acc.set_count, acc.starts,
                                                  &acc.item_count, 0, 2, "/nonexistent/s"),
            0);
  EXPECT_EQ(build_global_action_sets_mcat_matcher("/nonexistent/dir/g", acc.items, &acc.set_count, acc.starts,
                                                  &acc.item_count, 0, 2, sorted.c_str()),
            0);
  EXPECT_EQ(acc.set_count, 5u);
  EXPECT_EQ(acc.item_count, 6u);
  // The messages are expected in call order and without the line break that ends their formats.
  std::vector<std::pair<uint32_t, std::string>> want = {
      {0, "/nonexistent/s: cannot open file"},
      {0, "/nonexistent/dir/k: cannot open file for writing"},
      {0, "/nonexistent/s: cannot open file"},
      {0, "/nonexistent/dir/g: cannot open file"},
  };
  ASSERT_EQ(errors.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(errors[i], want[i]);
  // A field-existence file that cannot be opened, or holds no id, gives no set and no message.
  errors.clear();
  EXPECT_EQ(build_field_set_mcat_matcher("/nonexistent/f", 1, &acc.set_count, acc.starts, &acc.item_count,
                                         acc.items, 0),
            (uint32_t)ABSENT);
  // The line has no comma and so no id: the file opens, yet no set is formed.
  ASSERT_TRUE(write_file_text(sorted, "fieldexist title\n"));
  EXPECT_EQ(build_field_set_mcat_matcher(sorted.c_str(), 1, &acc.set_count, acc.starts, &acc.item_count, acc.items,
                                         0),
            (uint32_t)ABSENT);
  EXPECT_EQ(acc.set_count, 5u);
  EXPECT_TRUE(errors.empty());
}

TEST(McatActionSets, FieldExistenceSetHoldsEveryIdAscending) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.path + "/cl6";
  // The text before the comma plays no part, neither its case nor the field named. Three ids and
  // END take the item count from 10 to 14, and the repeated 18 is kept.
  ASSERT_TRUE(write_file_text(path, "fieldexist title,18\nFIELDEXIST body,3\nfieldexist x,18\n"));
  accumulators acc(4, 10);
  EXPECT_EQ(build_field_set_mcat_matcher(path.c_str(), 1, &acc.set_count, acc.starts, &acc.item_count, acc.items, 0),
            4u);
  EXPECT_EQ(acc.set(4), (std::vector<int32_t>{3, 18, 18}));
  EXPECT_EQ(acc.set_count, 5u);
  EXPECT_EQ(acc.item_count, 14u);
  EXPECT_TRUE(errors.empty());
}

TEST(McatActionSets, GlobalSetsHoldOneNumberPerField) {
  capture_errors errors;
  scratch_dir dir;
  std::string sorted = dir.path + "/refs.sorted", keyed = dir.path + "/g";
  // A field id beyond F has no place in the set and is left out.
  ASSERT_TRUE(write_file_text(sorted, "[ORG],1,7\n[PERSON],0,4\n[PERSON],2,11\n[PERSON],9,12\n"));
  // The last field is 2, so each set has three entries and END, and two keys move the item count
  // from 100 to 108. [ORG] has a line for field 1 only, which leaves ABSENT in places 0 and 2;
  // field 9 of [PERSON] is dropped.
  accumulators acc(20, 100);
  EXPECT_EQ(build_global_action_sets_mcat_matcher(keyed.c_str(), acc.items, &acc.set_count, acc.starts,
                                                  &acc.item_count, 0, 2, sorted.c_str()),
            1);
  EXPECT_EQ(acc.set(20), (std::vector<int32_t>{ABSENT, 7, ABSENT}));
  EXPECT_EQ(acc.set(21), (std::vector<int32_t>{4, ABSENT, 11}));
  EXPECT_EQ(acc.set_count, 22u);
  EXPECT_EQ(acc.item_count, 108u);
  EXPECT_EQ(file_text(keyed), "[ORG],20\n[PERSON],21\n");
  EXPECT_TRUE(errors.empty());
}

// The map entry of name in link, or 100000000 when the name is not in its table.
uint32_t map_of(mcat_link_matcher* link, const char* name) {
  uint32_t index = find_hash_string(name, link->names);
  // A missing name yields 100000000 as index, which is not below map_size, so the map is not read;
  // this also covers a link without a map.
  return index < link->map_size ? link->map[index] : (uint32_t)ABSENT;
}

TEST(McatActionSets, LinkMapsNamesToTheirBareSet) {
  capture_errors errors;
  scratch_dir dir;
  std::string cl4 = dir.path + "/terms.cl4.tmp", refs = dir.path + "/refs";
  struct row {
    const char* lines;
    uint32_t person;   // PERSON's map entry
    uint32_t sets;     // sets formed
  } rows[] = {
      {"[PERSON:X],21\n", 0, 1},
      {"[PERSON],22\n[PERSON:X],21\n", 7, 2},
      // No closing bracket and comma after the name: ignored by the map, its set still formed.
      {"[PERSON,3\n", ABSENT, 1},
  };
  // In the second row the sort puts "[PERSON:X]" first, because ":" is a lower byte than "]". It
  // becomes set 5 and the bare name set 6, so the map entry is 6 + 1 = 7. The first row has only
  // the qualified name, whose entry is 0.
  for (const row& r : rows) {
    ASSERT_TRUE(write_file_text(cl4, r.lines));
    accumulators acc(5, 0);
    // Opening with "w" empties the file for each row, so the check after the loop sees the lines
    // of the last row alone.
    FILE* rf = fopen(refs.c_str(), "w");
    mcat_link_matcher* link = build_mcat_concepts_matcher(cl4.c_str(), nullptr, nullptr, &acc.set_count, acc.starts,
                                                          &acc.item_count, acc.items, 0, 1, rf, 3);
    fclose(rf);
    ASSERT_NE(link, nullptr) << r.lines;
    EXPECT_EQ(map_of(link, "PERSON"), r.person) << r.lines;
    EXPECT_EQ(acc.set_count, 5 + r.sets);
    EXPECT_EQ(link->option, 1u);
    EXPECT_EQ(link->count, 0u);
    EXPECT_EQ(file_text(cl4 + ".m1.tmp"), gnu_sorted(cl4));
    free_mcat_concepts_matcher(link, 0);
  }
  // The key is "[PERSON", the 3 is the field id passed to the builder, and 5 is the set number.
  // The 3 in the class file is a rule term id, which reference lines do not carry.
  EXPECT_EQ(file_text(refs), "[PERSON,3,5\n");
  // Both kinds share the algorithm: a ruxo link gets the same map.
  ASSERT_TRUE(write_file_text(cl4, "[ORG],4\n[PERSON],9\n"));
  // Numbering starts at 0 here, so ORG gets set 0 and entry 1: the added 1 keeps a real set 0
  // apart from the 0 of a qualified name. The null refs stream means that no reference lines are
  // written.
  accumulators acc(0, 0);
  mcat_link_matcher* link = build_mcat_ruxo_matcher(cl4.c_str(), nullptr, nullptr, &acc.set_count, acc.starts,
                                                    &acc.item_count, acc.items, 0, 0, nullptr, 0);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->map_size, 2u);
  EXPECT_EQ(map_of(link, "ORG"), 1u);
  EXPECT_EQ(map_of(link, "PERSON"), 2u);
  EXPECT_EQ(file_text(cl4 + ".m2.tmp"), "[ORG],0\n[PERSON],1\n");
  free_mcat_ruxo_matcher(link, 0);
  // A class file that cannot be read makes no link.
  EXPECT_EQ(build_mcat_ruxo_matcher((dir.path + "/missing").c_str(), nullptr, nullptr, &acc.set_count, acc.starts,
                                    &acc.item_count, acc.items, 0, 0, nullptr, 0),
            nullptr);
  // Still the two sets of the build before: the sort fails first, so no set is formed for the
  // missing file.
  EXPECT_EQ(acc.set_count, 2u);
}

TEST(McatActionSets, RuleSetWideLinkMapsNamesToGlobalSets) {
  capture_errors errors;
  scratch_dir dir;
  std::string refs = dir.path + "/refs";
  // Deliberately unsorted: the two [PERSON] lines are apart and must be brought together by the
  // sort, or they would form two sets.
  ASSERT_TRUE(write_file_text(refs, "[PERSON],2,11\n[PERSON:X],1,3\n[PERSON],0,4\n[ORG],1,7\n"));
  accumulators acc(0, 0);
  // The 2 is the last field and the final 0 the link flag; items and item_count come before starts
  // and set_count in this call.
  mcat_link_matcher* link =
      build_global_mcat_ruxo_matcher(acc.items, acc.starts, &acc.item_count, &acc.set_count, refs.c_str(), nullptr,
                                     nullptr, 0, 2, 0);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(file_text(refs + ".cl4.m1.tmp"), gnu_sorted(refs));
  EXPECT_EQ(file_text(refs + ".cl4.m3.tmp"), "[ORG],0\n[PERSON:X],1\n[PERSON],2\n");
  EXPECT_EQ(acc.set(2), (std::vector<int32_t>{4, ABSENT, 11}));
  EXPECT_EQ(map_of(link, "ORG"), 1u);
  // Set 2 plus 1. The qualified key, set 1, comes earlier in the keyed file and enters 0 for the
  // same name, which the bare line then overwrites.
  EXPECT_EQ(map_of(link, "PERSON"), 3u);
  free_mcat_ruxo_matcher(link, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
