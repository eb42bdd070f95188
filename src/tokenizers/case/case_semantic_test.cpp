/*
 * Checks case semantics and letter tables by building them from small texts and comparing their
 * answers. One sample text is parsed, stored and read back, or written as a memory image and
 * rebuilt at another address, and each result passes through the same expectation helper, so every
 * route must classify words and give rules alike. Other tests cover letter mappings, built-in
 * tables, damaged stored forms and the entries reached by slot number. The compatibility date is
 * shared state, so a test that sets it must put it back before storing anything else.
 */
#include "tokenizers/case/case_semantic.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "tokenizers/case/accentuated_char.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// One base letter A (lower-case a) with A-grave and A-acute.
const std::string LETTERS = "Aa \xC0\xE0 \xC1\xE1\n\n";
// The any-word line packs to 0,1,9,2,9,8: UPPER and START_UPPER, list end, LOWER, list end, rule
// end. The first-word line packs to 2,6,9,8, and its final PN sets the tag of class 1.
const std::string SEMANTICS = "CASE_STANDARD\n" + LETTERS +
                              "# rules\n"
                              "ANY_WORD UPPER [UPPER,START_UPPER][LOWER];\n"
                              "\n"
                              "FIRST_WORD START_UPPER [LOWER,PN] PN\n";

// The stream is closed before the result is used, so the object must hold all it needs. The caller
// frees it.
case_semantic* from_text(const std::string& text) {
  FILE* f = stream_with_text(text);
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  return cs;
}

// Copies codes up to and including the 8 that ends the rule. The class must be below 10, since a
// null rule would be dereferenced.
std::vector<uint32_t> rule(case_semantic* cs, uint32_t c, uint32_t any) {
  std::vector<uint32_t> out;
  for (const uint32_t* p = rule_case_semantic(cs, c, any);; p++) {
    out.push_back(*p);
    if (*p == CASE_RULE_END) return out;
  }
}

std::string mapped(void (*map)(d_string*, const char*, accentuated_char*), const char* word, accentuated_char* l) {
  d_string_holder out;
  map(out.s, word, l);
  return out.text();
}

// The argument order is target, word, source, the same as in the conversion call.
std::string converted(uint32_t target, const char* word, uint32_t source, accentuated_char* l) {
  d_string_holder out;
  convert_case_accentuated_char(out.s, target, word, source, l);
  return out.text();
}

std::vector<uint8_t> stored(case_semantic* cs) {
  return bytes_written([&](FILE* f) { write_case_semantic(f, cs); });
}

case_semantic* read_back(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) { return read_case_semantic(f); });
}

// What every case semantics of SEMANTICS answers, however it was made.
void expect_semantics(case_semantic* cs) {
  // A fatal assertion returns from this helper only; the calling test goes on.
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->mode, CASE_STANDARD);
  EXPECT_EQ(case_class_case_semantic("\xC0\xC1", cs), 0u);
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(case_class_case_semantic("\xC0" "b", cs), 1u);
  EXPECT_EQ(case_class_case_semantic("bA", cs), 2u);
  EXPECT_EQ(case_class_case_semantic("", cs), 0u);
  // Digits are not upper case in the letter table, so they class as 2; the classifier does not
  // return CASE_DIGIT.
  EXPECT_EQ(case_class_case_semantic("42", cs), 2u);
  EXPECT_EQ(rule(cs, 0, 1), (std::vector<uint32_t>{0, 1, 9, 2, 9, 8}));
  EXPECT_EQ(rule(cs, 1, 0), (std::vector<uint32_t>{2, 6, 9, 8}));
  for (uint32_t c = 0; c < CASE_CLASSES; c++) {
    // A class with no rule line still gets a start, pointing at a lone 8, so readers need no
    // special case.
    if (c != 0) {
      EXPECT_EQ(rule(cs, c, 1), std::vector<uint32_t>{8}) << c;
    }
    if (c != 1) {
      EXPECT_EQ(rule(cs, c, 0), std::vector<uint32_t>{8}) << c;
    }
  }
  // Tags are kept per class, not per word kind: class 0 gets its tag from an any-word line, class
  // 1 from a first-word line.
  EXPECT_STREQ(cs->tags[0], "inc");
  EXPECT_STREQ(cs->tags[1], "PN");
  EXPECT_EQ(cs->tags[2], nullptr);
  EXPECT_EQ(cs->tag_values[0], QB_LIST_END);
  EXPECT_EQ(mapped(map_d_string_accentuated_char, "\xC0" "A", cs->letters), "\xE0" "a");
}

TEST(CaseSemantic, TextFormGivesClassesRulesAndTags) {
  capture_errors errors;
  case_semantic* cs = from_text(SEMANTICS);
  expect_semantics(cs);
  EXPECT_EQ(rule_case_semantic(cs, 10, 1), nullptr);
  free_case_semantic(cs, 0);
  // Only the exact keyword sets the mode; a later line replaces a class's rule,
  // a line without a class keyword continues the previous class.
  cs = from_text("CASE_STANDARDX\n" + LETTERS + "LOWER [UPPER]\nLOWER [PN,junk]\n [START_UPPER]\n");
  ASSERT_NE(cs, nullptr);
  // The mode is compared with the whole line, so the extra X leaves the zeroed mode, which is
  // CASE_INVARIANT.
  EXPECT_EQ(cs->mode, CASE_INVARIANT);
  // Each line restarts the code count at 0. The last line has no keyword, falls back to class 2
  // and leaves 1,9,8.
  EXPECT_EQ(rule(cs, 2, 1), (std::vector<uint32_t>{1, 9, 8}));
  EXPECT_STREQ(cs->tags[2], "inc");
  free_case_semantic(cs, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(AccentuatedChar, TablesMappingsAndConversions) {
  // O has the two-byte lower form "oe", which separates the mappings that can lengthen a word from
  // those that work byte for byte.
  FILE* f = stream_with_text("Aa \xC0\xE0 \xC1\xE1\nOoe \xD6\xF6\n stop\nBb\n");
  accentuated_char* l = build_accentuated_char(f);
  fclose(f);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(is_upper_accentuated_char('O', l));
  EXPECT_FALSE(is_upper_accentuated_char('B', l));  // after the stop line
  EXPECT_TRUE(all_upper_accentuated_char("A\xC0O", l));
  EXPECT_TRUE(none_upper_accentuated_char("abc", l));
  EXPECT_FALSE(none_upper_accentuated_char("aO", l));
  EXPECT_TRUE(has_accented_accentuated_char("x\xD6", l));
  EXPECT_FALSE(has_accented_accentuated_char("AO", l));
  EXPECT_FALSE(has_accented_accentuated_char("\xD6", nullptr));
  EXPECT_STREQ(l->family['A'], "A\xC0\xC1");
  EXPECT_STREQ(l->family[0xC0], "\xC0");
  EXPECT_EQ(l->family['a'], nullptr);

  EXPECT_EQ(mapped(map_all_accentuated_char, "O\xD6x", l), "oe\xF6x");
  EXPECT_EQ(mapped(map_all_accentuated_char, "O-1", nullptr), "O-1");
  // Both bytes of "oe" map back to O, so the pair becomes OO rather than one letter.
  EXPECT_EQ(mapped(upper_all_accentuated_char, "a\xE1oe\xF6", l), "A\xC1OO\xD6");
  EXPECT_EQ(mapped(unaccent_accentuated_char, "\xC1\xE1\xD6\xF6", l), "AaOo");
  char buffer[8];
  // This mapping writes one byte per byte, so O gives just o, where the mapping into a d_string
  // gives oe.
  map_str_accentuated_char(buffer, "O\xC1z", l);
  EXPECT_STREQ(buffer, "o\xE1z");
  uint8_t table[256];
  lower_table_accentuated_char(table, l);
  map_str_table_case(buffer, "AO\xD6q", table);
  EXPECT_STREQ(buffer, "ao\xF6q");

  struct {
    uint32_t source, target;
    const char* word;
    const char* out;
  } cases[] = {
      {0, 1, "AO\xC1", "Ao\xE1"}, {0, 2, "AO\xC1", "ao\xE1"}, {1, 0, "Aao", "AAO"},
      {1, 2, "\xC1" "ab", "\xE1" "ab"}, {2, 0, "aob", "AOb"}, {2, 1, "oa", "Oa"},
      {2, 2, "AO", "AO"},      {0, 3, "AO", "AO"},          {3, 0, "ao", "ao"},
  };
  // From 0 to 1 the first byte stays and the rest is lowered: AO\xC1 gives Ao\xE1. Equal classes,
  // or class 3 on either side, copy the word. In aob the b stays, having no entry in the table.
  for (const auto& c : cases)
    EXPECT_EQ(converted(c.target, c.word, c.source, l), c.out) << c.source << "->" << c.target;
  // No letter table: conversions copy.
  EXPECT_EQ(converted(2, "AO", 0, nullptr), "AO");
  free_accentuated_char(l, 0);
}

TEST(CaseTables, BuiltInLatin1Tables) {
  const uint8_t* lower = get_lower_table_case();
  const uint8_t* upper = get_upper_table_case();
  // The built-in table adds 0x20 even where Latin-1 has no letter pair: 0xD7 is the multiplication
  // sign and 0xF7 the division sign.
  EXPECT_EQ(lower[0xD7], 0xF7);
  EXPECT_EQ(lower[0xDF], 0xFF);
  EXPECT_EQ(lower['Q'], 'q');
  EXPECT_EQ(lower['q'], 'q');
  EXPECT_EQ(upper[0xF7], 0xD7);
  EXPECT_EQ(upper[0xFF], 0xDF);
  EXPECT_EQ(upper['{'], '{');
  d_string_holder out;
  toupper_d_string_case(out.s, "ab\xE0");
  EXPECT_EQ(out.text(), "AB\xC0");
  EXPECT_GE(out.s->capacity, 13u);
}

TEST(CaseSemantic, StoredFormsReadBackEqual) {
  capture_errors errors;
  case_semantic* cs = from_text(SEMANTICS);
  ASSERT_NE(cs, nullptr);
  // 20040830 is one day before the date that brought in the letter flag, so it selects version 2;
  // 0 selects version 3.
  for (int32_t date : {0, 20040830}) {
    set_compatibility_date(date);
    std::vector<uint8_t> bytes = stored(cs);
    // Reset at once, so that both forms compared below are written as version 3.
    set_compatibility_date(0);
    EXPECT_EQ(le_word_at(bytes, 0), CASE_SEMANTIC_TAG);
    EXPECT_EQ(le_word_at(bytes, 1), date ? 2u : 3u) << date;
    case_semantic* back = read_back(bytes);
    expect_semantics(back);
    // A table read back maps each byte to itself here, unlike one built from text, which takes
    // accents off.
    for (int b = 0; b < 256; b++) ASSERT_EQ(back->letters->unaccent[b], b);
    EXPECT_EQ(stored(back), stored(cs));
    free_case_semantic(back, 0);
  }
  // A v3 form may hold no letter table: no byte is then upper case.
  accentuated_char* letters = cs->letters;
  // The table is detached only while storing; it must be put back so that freeing cs releases it.
  cs->letters = nullptr;
  case_semantic* bare = read_back(stored(cs));
  cs->letters = letters;
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->letters, nullptr);
  EXPECT_EQ(case_class_case_semantic("A", bare), 2u);
  EXPECT_EQ(rule(bare, 0, 1), (std::vector<uint32_t>{0, 1, 9, 2, 9, 8}));
  free_case_semantic(bare, 0);
  free_case_semantic(cs, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(CaseSemantic, MalformedStoredForms) {
  capture_errors errors;
  case_semantic* cs = from_text(SEMANTICS);
  const std::vector<uint8_t> good = stored(cs);
  free_case_semantic(cs, 0);
  // Cut at every word (the pools are byte-sized; cutting at words still reaches every field).
  for (size_t n = 0; n + 4 <= good.size(); n += 4) {
    // Cleared on each pass, so that every cut has to produce its own report. Even the longest cut
    // loses the last class's tag flag.
    errors.clear();
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    EXPECT_EQ(read_back(cut), nullptr) << n;
    EXPECT_FALSE(errors.empty()) << n;
  }
  struct {
    size_t word;
    uint32_t value;
    const char* message;
  } cases[] = {
      {1, 4, "Unknown version."},
      {1, 1, "Unknown version."},
      {6, 2, "ADD MESSAGE."},  // the letter table's version
      {8 + 256, 0xFFFFFFFFu, "Incorrect file type"},  // the lower pool's size
  };
  for (const auto& c : cases) {
    errors.clear();
    std::vector<uint8_t> bad = good;
    // Overwrites one word in little-endian order; word 6 starts at byte 24.
    for (int k = 0; k < 4; k++) bad[4 * c.word + k] = (uint8_t)(c.value >> (8 * k));
    EXPECT_EQ(read_back(bad), nullptr) << c.word;
    // Exactly one report: when the letter table's reader has already reported, the outer reader
    // adds nothing.
    ASSERT_EQ(errors.size(), 1u) << c.word;
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_EQ(errors[0].second, c.message);
  }
}

TEST(CaseSemantic, ImageElsewhereClassifiesAndMapsTheSame) {
  capture_errors errors;
  case_semantic* cs = from_text(SEMANTICS);
  ASSERT_NE(cs, nullptr);
  uint64_t size = image_size_case_semantic(cs);
  // 64-bit elements give the 8-byte alignment an image needs, and the extra element covers a size
  // that is not a multiple of 8.
  std::vector<uint64_t> written(size / 8 + 1), moved(size / 8 + 1);
  ASSERT_EQ(write_image_case_semantic(written.data(), cs), size);
  memcpy(moved.data(), written.data(), size);
  // The copied addresses still point into the first buffer; the move is the distance that carries
  // them to the second.
  image_move move = image_move_between(written.data(), moved.data());
  case_semantic* heap = offset_pointers_case_semantic_with_plmr((case_semantic*)moved.data(), move.magnitude,
                                                                move.direction, nullptr);
  expect_semantics(heap);
  EXPECT_EQ(heap->owner, (uint32_t)-1);
  // Owner -1 means that only the record and its tag array are freed here, as the rest lies in the
  // moved buffer.
  free_case_semantic(heap, 0);

  plmr* region = new_plmr(4096);
  image_range range{moved.data(), (const char*)moved.data() + size};
  case_semantic* in_region = offset_pointers_in_range_case_semantic((case_semantic*)moved.data(), move, region, range);
  expect_semantics(in_region);
  free_case_semantic(in_region, 0);
  // A letter table pointer past the mapping is refused.
  case_semantic* rec = (case_semantic*)moved.data();
  // Image addresses are the writer's, so this one, once moved, lands exactly at the end of the
  // range, one byte too far.
  rec->letters = (accentuated_char*)((char*)written.data() + size);
  EXPECT_EQ(offset_pointers_in_range_case_semantic(rec, move, region, range), nullptr);
  EXPECT_FALSE(errors.empty());
  free_plmr(region);
  free_case_semantic(cs, 0);
}

TEST(CaseSemanticEntry, HostLoadsConvertsAndFrees) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.write("case.txt", SEMANTICS);
  // Entries are fetched by slot number, so each number and function type must be kept in step.
  auto load_file = slot_fn<case_semantic* (*)(const char*)>(32);
  auto load_stream = slot_fn<case_semantic* (*)(FILE*)>(31);
  auto to_lower = slot_fn<void (*)(d_string*, const char*)>(30);
  auto release = slot_fn<void (*)(case_semantic*, uint32_t)>(29);
  auto lower_table = slot_fn<const uint8_t* (*)(void)>(28);
  // The file loader first scans the file to see that it looks like case semantics, then rewinds
  // and parses it.
  case_semantic* from_file = load_file(path.c_str());
  expect_semantics(from_file);
  FILE* f = fopen(path.c_str(), "r");
  case_semantic* from_stream = load_stream(f);
  fclose(f);
  expect_semantics(from_stream);
  d_string_holder out;
  to_lower(out.s, "\xC0" "B\xD7");
  // No letter table is passed: B and 0xD7, absent from the sample letters, are lowered by the
  // built-in table.
  EXPECT_EQ(out.text(), "\xE0" "b\xF7");
  EXPECT_EQ(lower_table()[0xDF], 0xFF);
  release(from_file, 0);
  release(from_stream, 0);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(load_file((dir.path + "/missing").c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to open " + dir.path + "/missing.");
}

}  // namespace
