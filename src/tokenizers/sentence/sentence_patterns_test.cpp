// Pattern-mode sentence tokenizers: the builders, the boundaries, the stored
// form and the image.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "entry_fixture.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using spans = std::vector<std::pair<uint32_t, uint32_t>>;
using texts = std::vector<std::string>;
using entries_fn = sentence_tkzo* (*)(const char*);
using config_fn = sentence_tkzo* (*)(const char*, const char*);
using around_fn = sentence_tkzo* (*)(fpat*);

spans spans_of(sentence_tkzo* st, const std::string& text) {
  int_array* a = new_int_array(4);
  uint32_t n = sentence_spans_sentence_tkzo(a, st, text.c_str());
  spans out;
  for (uint32_t k = 0; k < n; k++) out.emplace_back(get_int_array(a, 2 * k), get_int_array(a, 2 * k + 1));
  free_array(a);
  return out;
}

texts texts_of(sentence_tkzo* st, const std::string& text) {
  d_strings* l = new_d_strings(4);
  uint32_t n = sentence_texts_sentence_tkzo(l, st, text.c_str());
  texts out;
  d_string_holder s;
  for (uint32_t k = 0; k < n; k++) out.push_back(get_d_strings(s.s, l, k));
  free_d_strings(l, 0);
  return out;
}

const std::string TEXT = "Dr. Smith came. He left.";

// ". " ends a sentence; "Dr. " (value 2, matched as 3) never does.
sentence_tkzo* abbreviations(scratch_dir& dir) {
  std::string path = dir.write("bounds.txt", ". ,0\nDr. ,2\n");
  return slot_fn<entries_fn>(999)(path.c_str());
}

TEST(SentencePatterns, AbbreviationIsNotABoundary) {
  capture_errors errors;
  scratch_dir dir;
  sentence_tkzo* st = abbreviations(dir);
  ASSERT_NE(st, nullptr);
  ASSERT_NE(st->patterns, nullptr);
  EXPECT_EQ(st->word_tokenizer, nullptr);
  EXPECT_EQ(texts_of(st, TEXT), (texts{"Dr. Smith came", "He left."}));
  EXPECT_EQ(spans_of(st, TEXT), (spans{{0, 14}, {16, 24}}));
  st->include_boundary = 1;
  EXPECT_EQ(texts_of(st, TEXT), (texts{"Dr. Smith came. ", "He left."}));
  free_sentence_tkzo(st, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(SentencePatterns, StoredFormAndImageKeepThePatterns) {
  capture_errors errors;
  scratch_dir dir;
  sentence_tkzo* st = abbreviations(dir);
  ASSERT_NE(st, nullptr);
  texts expected = texts_of(st, TEXT);

  FILE* f = tmpfile();
  write_sentence_tkzo(f, st);
  rewind(f);
  sentence_tkzo* back = read_sentence_tkzo(f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->patterns, nullptr);
  EXPECT_EQ(texts_of(back, TEXT), expected);
  free_sentence_tkzo(back, 0);

  // The record, then the dictionary's image (direct formats), written at one
  // address and read at another.
  convert_fsos_fpat(st->patterns);
  EXPECT_EQ(texts_of(st, TEXT), expected);
  uint64_t size = 32 + get_serialized_size_fpat(st->patterns);
  std::vector<uint64_t> written(size / 8 + 2, 0), mapped(size / 8 + 2, 0);
  char* w = (char*)written.data();
  sentence_tkzo record = *st;
  record.patterns = (fpat*)(w + 32);
  memcpy(w, &record, sizeof record);
  serialize_fpat(w + 32, st->patterns);
  memcpy(mapped.data(), written.data(), written.size() * 8);
  char* m = (char*)mapped.data();
  bool up = m > w;
  uint64_t delta = up ? (uint64_t)(m - w) : (uint64_t)(w - m);
  sentence_tkzo* rebuilt = offset_pointers_sentence_tkzo_with_plmr((sentence_tkzo*)m, delta, up ? 1 : -1, nullptr);
  ASSERT_NE(rebuilt, nullptr) << (errors.empty() ? "" : errors[0].second);
  EXPECT_EQ(rebuilt->owner, (uint32_t)-1);
  EXPECT_EQ(texts_of(rebuilt, TEXT), expected);
  free_sentence_tkzo(rebuilt, (uint32_t)-1);
  free_sentence_tkzo(st, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(SentencePatterns, ConfigurationStrings) {
  capture_errors errors;
  auto build = slot_fn<config_fn>(1000);
  // A blank line written with escapes separates paragraphs.
  sentence_tkzo* st = build("\\n\\n", nullptr);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->include_boundary, 0u);
  EXPECT_EQ(texts_of(st, "one\ntwo\n\nthree"), (texts{"one\ntwo", "three"}));
  free_sentence_tkzo(st, 0);
  // A lone separator is an item of its own; a separator right after another begins an item.
  struct {
    const char* config;
    const char* separator;
    const char* text;
    texts expected;
  } cases[] = {
      {",", ",", "a,b", {"a", "b"}},
      {";,!", ",", "x;y!z", {"x", "y", "z"}},
      {"ab,,c", ",", "1ab2,c3", {"1", "2", "3"}},
      {"\\t|\\q", "|", "a\tb\\qc", {"a", "b", "c"}},
      {"..", "", "a..b", {"a", "b"}},
  };
  for (auto& c : cases) {
    st = build(c.config, c.separator);
    ASSERT_NE(st, nullptr) << c.config;
    EXPECT_EQ(texts_of(st, c.text), c.expected) << c.config;
    free_sentence_tkzo(st, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(SentencePatterns, AroundADictionary) {
  capture_errors errors;
  d_strings* l = new_d_strings(2);
  append_d_strings(l, ".");
  fpat* d = build_from_strings_fpat(1, l);
  free_d_strings(l, 0);
  sentence_tkzo* st = slot_fn<around_fn>(1003)(d);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(d->ref_count, 1u);
  EXPECT_EQ(texts_of(st, "no boundary"), (texts{"no boundary"}));
  EXPECT_EQ(texts_of(st, ""), texts{});
  // A text ending on a boundary ends with one empty sentence.
  EXPECT_EQ(spans_of(st, "a.b."), (spans{{0, 1}, {2, 3}, {4, 4}}));
  // A length cuts the text: the boundary past it is not seen.
  sentence_state* s = new_state_sentence_tkzo(st);
  sentence_state* r = first_token_length_sentence_tkzo(s, "ab.cd", 2, st);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r->text->buf, r->text->len), "ab");
  EXPECT_EQ(next_token_length_sentence_tkzo(s, "ab.cd", st), nullptr);
  free_state_sentence_tkzo(s, st, 0);
  free_sentence_tkzo(st, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

// A boundary match that starts on the last byte of the one before it overlaps
// it and ends no sentence; one that starts a byte later does.
TEST(SentencePatterns, AMatchStartingOnThePreviousMatchsLastByteIsNoBoundary) {
  capture_errors errors;
  scratch_dir dir;
  sentence_tkzo* st = slot_fn<entries_fn>(999)(dir.write("bounds.txt", ".a,0\na;,0\n").c_str());
  ASSERT_NE(st, nullptr);
  // ".a" at 1-2, then "a;" at 2-3: overlapping.
  EXPECT_EQ(spans_of(st, "x.a;y"), (spans{{0, 1}, {3, 5}}));
  // ".a" at 1-2, then "a;" at 3-4: apart.
  EXPECT_EQ(spans_of(st, "x.aa;y"), (spans{{0, 1}, {3, 3}, {5, 6}}));
  free_sentence_tkzo(st, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
