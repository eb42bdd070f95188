#include "spelling/cspeller/cspeller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automata/at_dir_13/at_dir_13.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "spell_kit/spell_kit.h"
#include "test_support.h"

namespace {

using spell_kit::cspeller_spec;

struct outcome {
  uint32_t ok;
  std::string text;
  int32_t mark;
};

// Corrects word (marks[0] preset to 7), checking the word comes back unchanged.
outcome correct(cspeller* cs, const std::string& word, fso_scratch_pool* pool = nullptr) {
  std::vector<char> buf(word.begin(), word.end());
  buf.push_back(0);
  d_string_holder out;
  int_array* marks = new_int_array(2);
  set_int_array(marks, 0, 7);
  outcome o;
  o.ok = correct_word_cspeller(out.s, marks, nullptr, buf.data(), cs, pool);
  o.text = o.ok ? out.text() : "";
  o.mark = get_int_array(marks, 0);
  free_array(marks);
  EXPECT_EQ(std::string(buf.data()), word);
  return o;
}

std::vector<uint8_t> stored(const cspeller* cs) {
  return spell_kit::written_bytes([&](FILE* f) { spell_kit::write_cspeller(f, cs); });
}

}  // namespace

TEST(Cspeller, CorrectionMovesInTheirOrder) {
  capture_errors errors;
  struct row {
    const char* name;
    cspeller_spec spec;
    const char* word;
    outcome expect;
  };
  std::vector<row> rows = {
      {"capitalisation wins over deletion", {{"Paris", "aris"}}, "paris", {1, "Paris", 0}},
      {"no capitalisation without a lower-case first letter", {{"aris", "Xaris"}}, "1aris", {1, "aris", 7}},
      {"capitalised form unknown: deletion", {{"aris"}}, "paris", {1, "aris", 7}},
      {"'@' labels everywhere give the word back", {{"x"}, {{"cat#", "@@@@"}}}, "cat", {1, "cat", 7}},
      {"labels inserted before their character and after the last", {{"x"}, {{"ct#", "@as"}}}, "ct", {1, "cats", 7}},
      {"insertion before deletion", {{"ct"}, {{"cat#", "@@@@"}}}, "cat", {1, "cat", 7}},
      {"the earliest deletion wins", {{"bcd", "acd"}}, "abcd", {1, "bcd", 7}},
      {"deletion then insertion", {{"x"}, {{"ca#", "@@t"}}}, "cax", {1, "cat", 7}},
      {"8 bytes split 4 + 4", {{"x"}, {{"#", "@"}}, {"abcd", "efgh"}}, "abcdefgh", {1, "abcd efgh", 7}},
      {"7 bytes never split", {{"x"}, {{"#", "@"}}, {"abc", "defg", "abcd", "efg"}}, "abcdefg", {0, "", 7}},
      {"the shortest first part wins", {{"x"}, {{"#", "@"}}, {"abcd", "efghi", "abcde", "fghi"}}, "abcdefghi",
       {1, "abcd efghi", 7}},
      {"empty word: only the end label", {{"x"}, {{"#", "s"}}}, "", {1, "s", 7}},
      {"empty word without an accepted end", {{"x"}, {{"a#", "@@"}}}, "", {0, "", 7}},
      {"nothing applies", {{"dog"}, {{"a#", "@@"}}}, "cat", {0, "", 7}},
  };
  fso_scratch_pool* pool = new_fso_scratch_pool();
  for (const row& r : rows) {
    cspeller* cs = spell_kit::kit_cspeller(r.spec);
    ASSERT_NE(cs, nullptr) << r.name;
    for (fso_scratch_pool* p : {(fso_scratch_pool*)nullptr, pool}) {
      outcome o = correct(cs, r.word, p);
      EXPECT_EQ(o.ok, r.expect.ok) << r.name;
      EXPECT_EQ(o.text, r.expect.text) << r.name;
      EXPECT_EQ(o.mark, r.expect.mark) << r.name;
    }
    free_cspeller(cs, 0);
  }
  release_fso_scratch_pool(pool, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Cspeller, WordsOfAnyLengthAndBytes) {
  capture_errors errors;
  cspeller_spec spec{{"hello"}, {{"#", "@"}}, {"hell", "oooo"}};
  cspeller* cs = spell_kit::kit_cspeller(spec);
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(is_word_cspeller("hello", cs), 1u);
  EXPECT_EQ(is_word_cspeller("hell", cs), 0u);
  EXPECT_EQ(correct(cs, "hellxo").text, "hello");
  std::string odd = "\xff\x01#@ h\x80";
  EXPECT_EQ(correct(cs, odd).ok, 0u);
  EXPECT_EQ(correct(cs, std::string(5000, 'q')).ok, 0u);
  free_cspeller(cs, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Cspeller, StoredForms) {
  capture_errors errors;
  cspeller_spec v2{{"cat", "dog"}, {{"ct#", "@a@"}}, {}, false, 2};
  cspeller_spec v1 = v2;
  v1.version = 1;
  cspeller* a = spell_kit::kit_cspeller(v1);
  cspeller* b = spell_kit::kit_cspeller(v2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->second, nullptr);
  EXPECT_EQ(b->split, nullptr);
  EXPECT_EQ(stored(a), stored(b));
  EXPECT_EQ(correct(a, "ct").text, "cat");
  free_cspeller(a, 0);
  free_cspeller(b, 0);

  // Write, read and write again gives the same bytes, with every part present.
  cspeller_spec full{{"cat"}, {{"ct#", "@a@"}}, {"abcd", "efgh"}, true, 2};
  cspeller* c = spell_kit::kit_cspeller(full);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->second, nullptr);
  ASSERT_NE(c->split, nullptr);
  std::vector<uint8_t> bytes = stored(c);
  cspeller* again = spell_kit::read_bytes_with(bytes, [](FILE* f) { return read_cspeller(f); });
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(stored(again), bytes);
  free_cspeller(again, 0);
  EXPECT_TRUE(errors.empty());

  // A wrong tag or version gives none silently; a part cut short gives none.
  struct bad {
    const char* name;
    size_t at;
    std::vector<uint32_t> word;  // replaces the u32 at byte at; empty: cut the stream at
    bool silent;
  };
  std::vector<bad> cases = {
      {"wrong tag", 0, {1234}, true},       {"version 0", 4, {0}, true},
      {"version 3", 4, {3}, true},           {"empty", 0, {}, true},
      {"only the tag", 4, {}, true},         {"dictionary cut", 20, {}, false},
      {"transducer cut", bytes.size() - 200, {}, false}, {"split dictionary cut", bytes.size() - 8, {}, false},
  };
  for (const bad& k : cases) {
    std::vector<uint8_t> v = bytes;
    if (k.word.empty()) {
      v.resize(k.at);
    } else {
      for (int i = 0; i < 4; i++) v[k.at + i] = (uint8_t)(k.word[0] >> (8 * i));
    }
    errors.clear();
    cspeller* r = spell_kit::read_bytes_with(v, [](FILE* f) { return read_cspeller(f); });
    EXPECT_EQ(r, nullptr) << k.name;
    if (k.silent) {
      EXPECT_TRUE(errors.empty()) << k.name;
    }
    free_cspeller(r, 0);
  }
  free_cspeller(c, 0);
}

TEST(Cspeller, ImagesRebuiltElsewhere) {
  capture_errors errors;
  cspeller_spec spec{{"cat", "Paris"}, {{"ct#", "@a@"}}, {"abcd", "efgh"}, true, 2};
  cspeller* live = spell_kit::kit_cspeller(spec);
  ASSERT_NE(live, nullptr);
  spell_kit::image_out out(1 << 20);
  ASSERT_NE(spell_kit::cspeller_image(out, live), nullptr);
  std::vector<uint64_t> copy(out.words);
  image_move move = image_move_between(out.base(), copy.data());
  image_range range{copy.data(), (const uint8_t*)copy.data() + out.used};
  const cspeller* image = (const cspeller*)copy.data();

  auto same_answers = [&](cspeller* cs) {
    for (const char* w : {"ct", "paris", "cta", "abcdefgh", "dog", ""}) {
      outcome x = correct(live, w), y = correct(cs, w);
      EXPECT_EQ(x.ok, y.ok) << w;
      EXPECT_EQ(x.text, y.text) << w;
    }
  };
  plmr* region = new_plmr(4096);
  cspeller* in_region = offset_pointers_cspeller_with_plmr(image, move.magnitude, move.direction, region);
  ASSERT_NE(in_region, nullptr);
  EXPECT_EQ(in_region->owner, (uint32_t)-1);
  same_answers(in_region);
  free_cspeller(in_region, 0);  // left alone: the region holds it
  same_answers(in_region);
  cspeller* checked = offset_pointers_in_range_cspeller(image, move, region, range);
  ASSERT_NE(checked, nullptr);
  same_answers(checked);
  release_rebuilt_cspeller(in_region, region);
  release_rebuilt_cspeller(checked, region);
  free_plmr(region);

  cspeller* on_heap = offset_pointers_cspeller_with_plmr(image, move.magnitude, move.direction, nullptr);
  ASSERT_NE(on_heap, nullptr);
  free_cspeller(on_heap, 0);
  same_answers(on_heap);
  release_rebuilt_cspeller(on_heap, nullptr);
  cspeller* checked_heap = offset_pointers_in_range_cspeller(image, move, nullptr, range);
  ASSERT_NE(checked_heap, nullptr);
  same_answers(checked_heap);
  release_rebuilt_cspeller(checked_heap, nullptr);
  EXPECT_TRUE(errors.empty());

  // A part's address outside the mapping: none, reported.
  cspeller* record = (cspeller*)copy.data();
  for (size_t field : {offsetof(cspeller, dictionary), offsetof(cspeller, transducer), offsetof(cspeller, second),
                       offsetof(cspeller, split)}) {
    uint64_t saved;
    memcpy(&saved, (char*)record + field, 8);
    uint64_t outside = saved + (1u << 24);
    memcpy((char*)record + field, &outside, 8);
    errors.clear();
    EXPECT_EQ(offset_pointers_in_range_cspeller(record, move, nullptr, range), nullptr) << field;
    EXPECT_FALSE(errors.empty()) << field;
    memcpy((char*)record + field, &saved, 8);
  }
  free_cspeller(live, 0);
}

TEST(Cspeller, SkipBlanks) {
  struct {
    const char* text;
    size_t skipped;
  } cases[] = {{"", 0}, {"a b", 0}, {" \t \tx ", 4}, {"  ", 2}, {"\n x", 0}};
  for (auto& c : cases) {
    std::string s = c.text;
    char* p = s.data();
    skip_blanks(&p);
    EXPECT_EQ((size_t)(p - s.data()), c.skipped) << c.text;
  }
}
