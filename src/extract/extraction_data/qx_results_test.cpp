// The extraction results table: matches in and out, concept names, the info
// comma escape, token analyses, index checks, the dump, and the work object
// and categorizer bundle through their constructors.
#include "extract/extraction_data/qx_results.h"

#include <gtest/gtest.h>

#include <string>

#include "base/dstring/d_string.h"
#include "categorize/rule_match/mcat_context.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_data_test_util.h"
#include "test_support.h"

namespace {

// Prints the table into an in-memory stream and returns what was written, so the tests can compare
// the whole dump as one string.
std::string dump(qx_results* r, qx_context* c, qx_data* d) {
  char* buf = nullptr;
  size_t n = 0;
  FILE* f = open_memstream(&buf, &n);
  print_qx_results(f, r, c, d);
  // Closing flushes the stream and settles buf and n; reading them before this could give a short
  // or missing text.
  fclose(f);
  std::string s(buf, n);
  // The stream's buffer belongs to the caller once closed, and the string already holds its own
  // copy.
  free(buf);
  return s;
}

}  // namespace

TEST(QxResults, MatchesReadBackWithNamesInfosAndAnalyses) {
  capture_errors errors;
  qx_data* d = qx_test::sample(nullptr);
  qx_results* r = new_qx_results();
  ASSERT_NE(r, nullptr);
  // Each add returns the new match's index. The stored info is a\cb, where \c stands for a comma,
  // so it reads back as "a,b".
  EXPECT_EQ(add_match_qx_results(r, 0, 1, 0, 4, 0, "ab cd", "AN", "a\\cb"), 0u);
  // Pattern 100000000 means no concept: both name getters then give 0 and an empty string. The
  // null analysis and info read back as empty strings too.
  EXPECT_EQ(add_match_qx_results(r, 2, 2, 6, 7, 100000000, "ef", nullptr, nullptr), 1u);
  EXPECT_EQ(add_match_qx_results(r, 3, 4, 9, 12, 2, "gh", nullptr, "x\\c\\cy\\"), 2u);
  ASSERT_EQ(get_count_qx_results(r), 3u);

  // One output string serves every getter, so a getter that appended instead of replacing would
  // fail the next comparison.
  d_string_holder out;
  struct row {
    uint32_t i, ws, we, bs, be;
    const char *text, *analysis, *info, *types, *full;
    uint32_t nb_types;
  };
  // Leaf names "x", "y", "y"; full names "A/x", "B/y", "y".
  const row rows[] = {{0, 0, 1, 0, 4, "ab cd", "AN", "a,b", "x", "A/x", 1},
                      {1, 2, 2, 6, 7, "ef", "", "", "", "", 0},
                      {2, 3, 4, 9, 12, "gh", "", "x,,y\\", "y", "y", 1}};
  for (const row& w : rows) {
    SCOPED_TRACE(w.i);
    EXPECT_EQ(get_word_start_qx_results(w.i, r), w.ws);
    EXPECT_EQ(get_word_end_qx_results(w.i, r), w.we);
    EXPECT_EQ(get_start_qx_results(w.i, r), w.bs);
    EXPECT_EQ(get_end_qx_results(w.i, r), w.be);
    EXPECT_EQ(get_text_qx_results(out.s, w.i, r), 1u);
    EXPECT_EQ(out.text(), w.text);
    EXPECT_EQ(get_analysis_qx_results(out.s, w.i, r), 1u);
    EXPECT_EQ(out.text(), w.analysis);
    EXPECT_EQ(get_info_qx_results(out.s, w.i, r), 1u);
    EXPECT_EQ(out.text(), w.info);
    EXPECT_EQ(get_types_qx_results(out.s, w.i, r, d), w.nb_types);
    EXPECT_STREQ(out.s->buf, w.types);
    EXPECT_EQ(get_full_types_qx_results(out.s, w.i, r, d), w.nb_types);
    EXPECT_STREQ(out.s->buf, w.full);
  }

  // An index at or past the count: copies return 0 and leave the output as it was.
  set_d_string(out.s, "kept");
  EXPECT_EQ(get_text_qx_results(out.s, 3, r), 0u);
  EXPECT_EQ(get_info_qx_results(out.s, 3, r), 0u);
  EXPECT_EQ(get_analysis_qx_results(out.s, 99, r), 0u);
  EXPECT_EQ(get_types_qx_results(out.s, 3, r, d), 0u);
  EXPECT_EQ(out.text(), "kept");
  // Position getters have no output string to leave alone; they answer 100000000, which callers
  // must test before using it as an offset.
  EXPECT_EQ(get_word_start_qx_results(3, r), 100000000u);
  EXPECT_EQ(get_word_end_qx_results(3, r), 100000000u);
  EXPECT_EQ(get_start_qx_results(3, r), 100000000u);
  EXPECT_EQ(get_end_qx_results(3, r), 100000000u);
  EXPECT_TRUE(errors.empty());
  free_qx_results(r, 0);
  free_qx_data(d, 0);
}

TEST(QxResults, GrowsPastItsInitialCapacities) {
  qx_results* r = new_qx_results();
  // 1500 rows of 3000 characters make 4,500,000 characters of text, so both rows and text have to
  // grow.
  std::string long_text(3000, 'z');
  for (uint32_t i = 0; i < 1500; i++)
    ASSERT_EQ(add_match_qx_results(r, i, i, i, i, i % 2 ? 100000000 : i, long_text.c_str(), "a", "i"), i);
  d_string_holder out;
  EXPECT_EQ(get_text_qx_results(out.s, 1499, r), 1u);
  EXPECT_EQ(out.text(), long_text);
  EXPECT_EQ(get_word_end_qx_results(1499, r), 1499u);
  // An inner row is read as well, since growth must keep what was stored earlier.
  EXPECT_EQ(get_info_qx_results(out.s, 1234, r), 1u);
  EXPECT_EQ(out.text(), "i");
  free_qx_results(r, 0);
}

TEST(QxResults, TokenAnalysesStopAtTheirCount) {
  qx_results* r = new_qx_results();
  // The result here is a success flag, not an index: the second add also returns 1.
  ASSERT_EQ(add_token_analysis_qx_results(r, "be", "VERB"), 1u);
  ASSERT_EQ(add_token_analysis_qx_results(r, "dog", "NOUN"), 1u);
  d_string_holder can, tag;
  EXPECT_EQ(get_token_analysis_qx_results(can.s, tag.s, r, 1), 1u);
  EXPECT_EQ(can.text(), "dog");
  EXPECT_EQ(tag.text(), "NOUN");
  // Two entries are stored, so index 2 is the first one refused.
  EXPECT_EQ(get_token_analysis_qx_results(can.s, tag.s, r, 2), 0u);
  clear_qx_results(r);
  EXPECT_EQ(get_token_analysis_qx_results(can.s, tag.s, r, 0), 0u);
  free_qx_results(r, 0);
}

TEST(QxResults, DumpBeforeAndAfterClear) {
  capture_errors errors;
  qx_data* d = qx_test::sample(nullptr);
  qx_context* c = new_qx_context();
  qx_results* r = new_qx_results();
  // A run stores its input here itself; without one the text must be set by hand, because the dump
  // starts with it.
  set_d_string(r->text, "ab cd ef");
  add_match_qx_results(r, 0, 1, 0, 4, 0, "ab cd", "AN", "a\\cb");
  add_match_qx_results(r, 2, 2, 6, 7, 100000000, "ef", nullptr, nullptr);
  // Positions print as word(byte) with inclusive ends: "ab cd" covers words 0 to 1 and bytes 0 to
  // 4.
  EXPECT_EQ(dump(r, c, d),
            "ab cd ef\nRESULT: 2 matches.\n"
            "<x>[0(0)-1(4)] /ab cd/ ANALYSIS={AN} INFO={a,b}\n"
            "<>[2(6)-2(7)] /ef/ ANALYSIS={} INFO={}\n");
  // The info follows none of these four switches, so each match still gets its line.
  c->print_positions = c->print_match_text = c->compute_analyses = c->print_concepts = 0;
  EXPECT_EQ(dump(r, c, d), "ab cd ef\nRESULT: 2 matches.\n INFO={a,b}\n INFO={}\n");
  // Clearing drops the matches but keeps the text, as the next dump shows.
  clear_qx_results(r);
  EXPECT_EQ(dump(r, c, d), "ab cd ef\nRESULT: 0 matches.\n");
  c->print_count = 0;
  EXPECT_EQ(dump(r, c, d), "ab cd ef\n");
  // Reuse after clear writes from the start again.
  add_match_qx_results(r, 5, 6, 1, 2, 1, "q", nullptr, "w");
  d_string_holder out;
  EXPECT_EQ(get_types_qx_results(out.s, 0, r, d), 1u);
  EXPECT_STREQ(out.s->buf, "y");
  EXPECT_TRUE(errors.empty());
  free_qx_results(r, 0);
  free_qx_context(c, 0);
  free_qx_data(d, 0);
}

TEST(QxResults, OwnerKeysAndBundleFormat) {
  capture_errors errors;
  qx_results* r = new_qx_results();
  // Stands in for a second holder: the first matching free only lowers the count to 1, and the
  // next one ends the table's life.
  r->ref_count = 2;
  free_qx_results(r, 7);  // another owner: nothing
  EXPECT_EQ(r->ref_count, 2u);
  free_qx_results(r, 0);
  EXPECT_EQ(r->ref_count, 1u);
  free_qx_results(r, 0);

  qx_work* w = new_qx_work();
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w->wtagger_work, nullptr);
  // The integer alphabet is made by the first run that uses tags, not by the constructor.
  EXPECT_EQ(w->int_alph, nullptr);
  free_qx_work(w, 0);

  init_mcat();  // the bundle's engine needs the parse layers started
  qx_categorizer_bundle* b = new_qx_categorizer_bundle();
  ASSERT_NE(b, nullptr);
  // Only all-lower and all-upper spellings select XML; mixed case, other names and null select
  // plain text.
  const struct {
    const char* format;
    uint32_t xml;
  } formats[] = {{"xml", 1}, {"XML", 1}, {"Xml", 0}, {"txt", 0}, {nullptr, 0}};
  for (const auto& f : formats) {
    set_format_qx_categorizer_bundle(b, f.format);
    EXPECT_EQ(b->xml, f.xml) << (f.format ? f.format : "(null)");
  }
  // extract_with_categorizer_qx parses XML only while prepared is 0, so setting a new text must
  // reset it or that text would skip the parse.
  b->prepared = 1;
  set_text_qx_categorizer_bundle(b, "sport news");
  EXPECT_EQ(b->prepared, 0u);
  EXPECT_STREQ(b->text->buf, "sport news");
  free_qx_categorizer_bundle(b, 0);
  release_mcat();
  EXPECT_TRUE(errors.empty());
}
