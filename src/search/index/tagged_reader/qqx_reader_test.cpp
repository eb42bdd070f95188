/*
 * Tests the qqx reader at three levels: the line parser alone, whole field texts read through the
 * operation record, and the small helpers. A fixture builds a reader over its own state and
 * alphabet with the qqx-line mode on; its parse method bypasses the field text, while units walks
 * it with first_tokens and next_tokens. The test of the plain mode builds its reader by hand,
 * since it needs a tokenizer and the mode left clear. Terms are compared as texts looked up in the
 * alphabet, so the tests do not depend on id values.
 */
#include "search/index/tagged_reader/qqx_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/index/collections/doc_reader.h"
#include "search/index/records/qix_context.h"
#include "search/index/alphabet/qix_alph.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using V = std::vector<std::string>;

struct parsed {
  V words;
  std::vector<std::pair<uint32_t, uint32_t>> skips;  // words before, length
  V tags;
  bool operator==(const parsed& o) const { return words == o.words && skips == o.skips && tags == o.tags; }
};

// gtest finds this operator by argument type and uses it to print both sides of a failed
// comparison.
std::ostream& operator<<(std::ostream& os, const parsed& p) {
  os << "words:";
  for (auto& w : p.words) os << " [" << w << "]";
  os << " skips:";
  for (auto& s : p.skips) os << " (" << s.first << "," << s.second << ")";
  os << " tags:";
  for (auto& t : p.tags) os << " " << t;
  return os;
}

// A reader over its own state and alphabet, in the qqx-line mode.
struct reader_fixture {
  qix_alph* alph = new_qix_alph();
  doc_object* ops;
  qqx_doc_reader* r;
  qix_context* terms = new_qix_context();
  // The state goes to the reader and the reader to the operation record, so releasing ops later
  // frees all three; r is kept only to reach the mode flag and the parsed lists.
  reader_fixture() {
    doc_state* s = new_doc_state(nullptr, nullptr);
    s->alphabet = alph;
    r = new_qqx_doc_reader(s);
    ops = new_qqx_doc_reader_ops(r);
    r->qqx_lines = 1;
  }
  // The state points to the alphabet, so the alphabet is released after the reader.
  ~reader_fixture() {
    free_qix_context(terms);
    ops->release(ops);
    release_qix_alph(alph, 0);
  }
  // Sets the line by length and not as a C string, so that NUL bytes reach the parser.
  parsed parse(const std::string& line) {
    set_bytes_d_string(r->line, line.data(), line.size());
    EXPECT_EQ(parse_qqx_line_qix(r), 1u);
    parsed p;
    // The loop below reads tags by skip number, which holds only if each skip has its tag.
    EXPECT_EQ(r->tag_count, r->skip_count);
    for (uint32_t i = 0; i < r->word_count; i++) p.words.push_back(get_d_strings(nullptr, r->words, i));
    for (uint32_t i = 0; i < r->skip_count; i++) {
      p.skips.emplace_back(get_int_array(r->words_before_skip, i), get_int_array(r->skip_lengths, i));
      p.tags.push_back(get_d_strings(nullptr, r->tags, i));
    }
    return p;
  }
  void set_text(const std::string& text) { set_bytes_d_string(ops->state->field_text, text.data(), text.size()); }
  std::string term(uint32_t id) {
    const char* t = get_term_qix_alph(alph, id);
    return t ? t : "(none)";
  }
  // Each unit's terms, as texts.
  std::vector<V> units() {
    std::vector<V> out;
    // Each call refills the same context, so the terms are copied out before the next one. The
    // limit of 100 units ends the loop should the reader never report the end.
    for (void* got = ops->first_tokens(ops, terms, nullptr); got && out.size() < 100;
         got = ops->next_tokens(ops, terms, nullptr)) {
      V u;
      for (uint32_t k = 0; k < terms->term_count; k++) u.push_back(term((uint32_t)terms->term_ids->items[k]));
      out.push_back(u);
    }
    return out;
  }
};

// Compares words, skips and tags together, so a token filed in the wrong list fails the row.
TEST(QqxReader, LineTable) {
  reader_fixture f;
  struct row {
    std::string line;
    parsed want;
  };
  // In the row with three tags, "a" precedes SKIP1, nothing lies between A_ and SKIP3, and "b",
  // "c" precede SKIP12, hence (1,1), (0,3), (2,12). In the NUL row the byte after "SKIP2" is not a
  // digit, so the token is no marker and is stored as the word "SKIP2".
  std::vector<row> rows = {
      {"/the/SKIP2/PERSON_/said/", {{"the", "said"}, {{1, 2}}, {"PERSON_"}}},
      {"/SKIP2/said/", {{"SKIP2", "said"}, {}, {}}},
      {"/SKIP/X_/", {{"SKIP", "X_"}, {}, {}}},
      {"a/SKIP1/A_/SKIP3/B_/b/c/SKIP12/LOC_", {{"a", "b", "c"}, {{1, 1}, {0, 3}, {2, 12}}, {"A_", "B_", "LOC_"}}},
      {"SKIP2/X_", {{}, {{0, 2}}, {"X_"}}},
      {"/SKIP2/", {{"SKIP2"}, {}, {}}},
      {"/SKIP2x/X_/", {{"SKIP2x", "X_"}, {}, {}}},
      {"/SKIP2/_/", {{}, {{0, 2}}, {"_"}}},
      {"/SKIP2/A_B/", {{"SKIP2", "A_B"}, {}, {}}},
      {"/SKIP99999999999999/X_/", {{}, {{0, 100000000}}, {"X_"}}},
      {"//a///b//", {{"a", "b"}, {}, {}}},
      {"", {{}, {}, {}}},
      {"/", {{}, {}, {}}},
      {std::string("a\0b/SKIP2\0/X_", 14), {{"a", "SKIP2", "X_"}, {}, {}}},  // a NUL ends a word's text
  };
  for (const row& r : rows) EXPECT_EQ(f.parse(r.line), r.want) << r.line;
}

TEST(QqxReader, UnitsAreLinesOfTheFieldText) {
  capture_errors errors;
  reader_fixture f;
  // The closing newline leaves nothing to read, so three lines give three units and not four.
  f.set_text("/the/SKIP2/PERSON_/said/\nhello/world\n/x/\n");
  std::vector<V> units = f.units();
  EXPECT_EQ(units, (std::vector<V>{{"the", "said"}, {"hello", "world"}, {"x"}}));
  // The last unit's skip: after one word, length 2, its tag as written.
  f.set_text("/the/SKIP2/PERSON_/said/");
  ASSERT_NE(f.ops->first_tokens(f.ops, f.terms, nullptr), nullptr);
  ASSERT_EQ(f.terms->annotation_count, 1u);
  EXPECT_EQ(get_int_array(f.terms->starts, 0), 1);
  EXPECT_EQ(get_int_array(f.terms->spans, 0), 2);
  EXPECT_EQ(f.term((uint32_t)get_int_array(f.terms->symbols, 0)), "PERSON_");
  // "said" has position 1: marker and tag take no word number, and the skipped words are told only
  // by the annotation.
  EXPECT_EQ(get_int_array(f.terms->positions, 1), 1);
  EXPECT_EQ(f.ops->next_tokens(f.ops, f.terms, nullptr), nullptr);
  // An empty document gives one unit without terms; a last line without a newline is a unit.
  f.set_text("");
  EXPECT_EQ(f.units(), std::vector<V>{V{}});
  // The first line ends at the newline after "\r" and is trimmed to "a/b"; what is left, a blank
  // and a newline, counts as the end.
  f.set_text("a/b \t\r\n \n");
  EXPECT_EQ(f.units(), (std::vector<V>{{"a", "b"}}));
  // An empty line followed by more text is a unit without terms, unlike blanks at the end of the
  // text.
  f.set_text("a\n\nb");
  EXPECT_EQ(f.units(), (std::vector<V>{{"a"}, {}, {"b"}}));
  EXPECT_TRUE(errors.empty());
}

TEST(QqxReader, CaseKindsInUnitModeFour) {
  capture_errors errors;
  reader_fixture f;
  // Case kinds are worked out from level 4 upwards; the level must be set before the unit is read.
  f.terms->level = 4;
  f.set_text("Paris/NASA/london/McDonald");
  ASSERT_NE(f.ops->first_tokens(f.ops, f.terms, nullptr), nullptr);
  ASSERT_EQ(f.terms->term_count, 4u);
  std::vector<int32_t> kinds;
  for (uint32_t k = 0; k < 4; k++) kinds.push_back(get_int_array(f.terms->case_codes, k));
  // "Paris" is 1 as only its first letter changes, "london" is 0, and "NASA" and "McDonald" are 2.
  EXPECT_EQ(kinds, (std::vector<int32_t>{1, 2, 0, 2}));
  // Only words of kind 2 leave a written form, since kinds 0 and 1 can be rebuilt from the
  // normalised term.
  ASSERT_EQ(f.terms->form_count, 2u);
  EXPECT_STREQ(get_d_strings(nullptr, f.terms->forms, 0), "NASA");
  EXPECT_STREQ(get_d_strings(nullptr, f.terms->forms, 1), "McDonald");
  EXPECT_EQ(f.term((uint32_t)f.terms->term_ids->items[0]), "paris");
  // Below mode 4 no case form is recorded.
  f.terms->level = 1;
  ASSERT_NE(f.ops->first_tokens(f.ops, f.terms, nullptr), nullptr);
  EXPECT_EQ(f.terms->form_count, 0u);
  // Slot 1 is "NASA", which had code 2 above; the same text read again must not keep it.
  EXPECT_EQ(get_int_array(f.terms->case_codes, 1), 0);
  EXPECT_TRUE(errors.empty());
}

TEST(QqxReader, PlainModeAndAccessorsAreThePlainReaders) {
  capture_errors errors;
  // Neither "/" nor "_" is in the set, so both separate words and "X_" comes out as "x".
  tokenizer_o* words = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  qix_alph* alph = new_qix_alph();
  doc_state* s = new_doc_state(words, nullptr);
  words->free(words, 0);
  s->alphabet = alph;
  // The reader is zeroed when made, so qqx_lines is 0 and the token calls go to the plain reader.
  doc_object* ops = new_qqx_doc_reader_ops(new_qqx_doc_reader(s));
  ASSERT_NE(ops, nullptr);
  EXPECT_EQ(ops->kind, QQX_DOC_READER_KIND);
  set_d_string(s->field_text, "/Alpha/SKIP2/X_/beta/");
  set_d_string(s->url, "u1");
  qix_context* c = new_qix_context();
  ASSERT_NE(ops->first_tokens(ops, c, nullptr), nullptr);
  // The plain reader tokenizes: SKIP2 and X are words like any other.
  V got;
  for (uint32_t k = 0; k < c->term_count; k++) got.push_back(get_term_qix_alph(alph, (uint32_t)c->term_ids->items[k]));
  EXPECT_EQ(got, (V{"alpha", "skip2", "x", "beta"}));
  // The line parser does not run in this mode, so nothing can record a skip.
  EXPECT_EQ(c->annotation_count, 0u);
  // The accessor copied from the plain reader is called with the outer record and still finds the
  // url, as both share the state.
  EXPECT_STREQ(ops->url(ops), "u1");
  EXPECT_EQ(ops->date(ops), 0u);
  free_qix_context(c);
  ops->release(ops);
  release_qix_alph(alph, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(QqxReader, Helpers) {
  scratch_dir dir;
  // A missing file and an empty one give the same answer, so a caller cannot tell them apart.
  EXPECT_EQ(is_nonempty_file_qix(dir.file("missing").c_str()), 0u);
  EXPECT_EQ(is_nonempty_file_qix(dir.write("empty", "").c_str()), 0u);
  EXPECT_EQ(is_nonempty_file_qix(dir.write("one", "x").c_str()), 1u);
  EXPECT_EQ(is_nonempty_file_qix(""), 0u);
  EXPECT_EQ(is_nonempty_file_qix(nullptr), 0u);

  struct row {
    const char* text;
    uint32_t want;
  };
  // "xybt--x1" fails because the name before "-x" would be empty, "xybt-lo_c-x1" because "_" is
  // not allowed in a name, and "xybt-loc-x1 " because the blank is neither a digit nor "x".
  std::vector<row> rows = {
      {"xybt-loc-x12", 1},    {"xybt-loc-x12x3x45", 1}, {"xybt-a-b-x1", 1},   {"xybt-a-x-x1", 1},
      {"xybt-Geo9-x0", 1},    {"xybt-loc-x", 0},        {"xybt-loc-x12x", 0}, {"xybt-loc-x12y3", 0},
      {"xybt--x1", 0},        {"xybt-lo_c-x1", 0},      {"stbt-loc-x12", 0},  {"xybt-loc-y12", 0},
      {"xybt-loc-x1 ", 0},    {"xybt-", 0},             {"", 0},              {"xybt-loc-x12xx3", 0},
  };
  for (const row& r : rows) EXPECT_EQ(is_coordinate_term_qix(r.text), r.want) << r.text;
  EXPECT_EQ(is_coordinate_term_qix(nullptr), 0u);

  context_strings_qix* strings = new_context_strings_qix();
  ASSERT_NE(strings, nullptr);
  free_context_strings_qix(strings, 0);
}

}  // namespace
