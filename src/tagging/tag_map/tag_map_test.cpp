// The tag map: its file through slot 626, lookups through slot 637 and the
// release through slot 648, as a host calls them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "at_l13_words.h"
#include "entry_fixture.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "tagging/tag_map/tag_map.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using load_fn = tag_map* (*)(const char*);
using find_fn = uint32_t (*)(uint32_t*, const char*, tag_map*);
using free_fn = void (*)(tag_map*, int32_t);

// The automaton's stored form over words with their values (stored as value + 1).
std::string automaton_bytes(const std::vector<std::pair<std::string, uint32_t>>& words) {
  // The word automaton is released before the bytes are written, so only the converted form d is
  // needed from then on.
  at_l13* a = init_at_l13(16);
  // Storing v + 1 keeps 0 free to mean no value: 10005 is stored as 10006 and 0 as 1, and
  // find_tag_map takes the 1 off again.
  for (const auto& [w, v] : words) add_word_at_l13(a, w, v + 1);
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 1);
  release_at_l13(a, 0);
  std::vector<uint8_t> b = bytes_written([&](FILE* f) { write_at_dir_13(f, d); });
  release_at_dir_13(d, 0);
  return std::string(b.begin(), b.end());
}

// The defaults make a well-formed file; a failure row overrides one word and leaves the rest
// valid, so just the check under test can refuse it.
std::string map_file(const std::vector<std::pair<std::string, uint32_t>>& words, uint32_t header = TAG_MAP_TAG,
                     uint32_t tag = TAG_MAP_TAG, uint32_t version = 1) {
  return le32_text(1) + le32_text(header) + le32_text(tag) + le32_text(version) + automaton_bytes(words);
}

TEST(TagMap, LongestFinalPrefixGivesTheCode) {
  scratch_dir dir;
  // NN is a prefix of NNP, so the rows show a longer match replacing a shorter one, here even with
  // a code below 10000.
  std::string path = dir.write("tags.map", map_file({{"NN", 10005}, {"NNP", 3}, {"V", 0}}));
  capture_errors errors;
  tag_map* m = slot_fn<load_fn>(626)(path.c_str());
  ASSERT_NE(m, nullptr);
  struct {
    const char* name;
    uint32_t code, answer;
  } cases[] = {
      {"NNPS", 3, 2},      // walk stops after 'NNP', final
      {"NNX", 10005, 5},   // stops after 'NN'
      {"NN", 10005, 5},
      {"NNP", 3, 2},
      {"N", 16, 2},        // no final state met
      {"XYZ", 16, 2},      // first byte without transition
      {"", 16, 2},
      {"V", 0, 2},         // v = 0 counts where the walk ends on it
  };
  for (const auto& c : cases) {
    // No row expects 12345, so a lookup that failed to write the code would show up.
    uint32_t code = 12345;
    EXPECT_EQ(slot_fn<find_fn>(637)(&code, c.name, m), c.answer) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
  }
  slot_fn<free_fn>(648)(m, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(TagMap, ValueZeroPassedOverCountsAsNotFound) {
  scratch_dir dir;
  std::string path = dir.write("tags.map", map_file({{"A", 0}}));
  capture_errors errors;
  tag_map* m = load_tag_map(path.c_str());
  ASSERT_NE(m, nullptr);
  uint32_t code = 0;
  // B has no transition, so the walk stays on A, whose stored 1 gives v = 0 and marks the name as
  // found; the code is 0 and not 16.
  EXPECT_EQ(find_tag_map(&code, "AB", m), 2u);  // 'A' final with v = 0, the walk stops after it
  EXPECT_EQ(code, 0u);
  // Both table pointers are kept aside and put back before the release, so the automaton is given
  // back as it was loaded.
  uint32_t* wide = m->automaton->wide;
  uint16_t* narrow = m->automaton->narrow;
  m->automaton->wide = nullptr;  // no value table
  m->automaton->narrow = nullptr;
  EXPECT_EQ(find_tag_map(&code, "A", m), 2u);
  EXPECT_EQ(code, 16u);
  m->automaton->wide = wide;
  m->automaton->narrow = narrow;
  free_tag_map(m, 7);  // another owner: nothing
  EXPECT_EQ(m->refcount, 1u);
  free_tag_map(m, 0);
}

TEST(TagMap, LoadFailuresReportAndGiveNull) {
  scratch_dir dir;
  std::string good = map_file({{"NN", 5}});
  std::string missing = dir.file("none.map");
  // The first row's message names t0, so it must stay first: the loop numbers the files in row
  // order. Cutting at 14 bytes ends the file inside the version word, the fourth of four 4-byte
  // words, and a short read is reported like a wrong version. Cutting the last 3 bytes leaves all
  // four words whole, so the failure comes from the automaton reader.
  struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {map_file({{"NN", 5}}, 77), dir.file("t0") + ": incorrect file type (77)"},
      {map_file({{"NN", 5}}, TAG_MAP_TAG, 78), "Unknown data type in read_tag_map"},
      {map_file({{"NN", 5}}, TAG_MAP_TAG, TAG_MAP_TAG, 2), "Unknown version in read_tag_map"},
      {good.substr(0, 14), "Unknown version in read_tag_map"},
      {good.substr(0, good.size() - 3), "Incorrect type (486949)"},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::string path = dir.write("t" + std::to_string(i++), c.bytes);
    // A fresh capture for each row makes errors[0] that row's first report.
    capture_errors errors;
    EXPECT_EQ(load_tag_map(path.c_str()), nullptr) << c.message;
    ASSERT_GE(errors.size(), 1u) << c.message;
    EXPECT_EQ(errors[0], std::make_pair(0u, c.message));
  }
  capture_errors errors;
  EXPECT_EQ(slot_fn<load_fn>(626)(missing.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, missing + ": cannot open file"));
}

}  // namespace
