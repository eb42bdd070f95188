#include "search/index/skip_marks/skip_marks.h"

#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_results.h"
#include "extract/extraction_data/qx_run.h"
#include "extract/extraction_data/qx_run_test_util.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using skip_fn = void (*)(d_string*, const char*, qx_results*, void*, qx_data*);

struct run {
  qx_work* work = new_qx_work();
  qx_results* results = new_qx_results();
  qx_context* context = new_qx_context();
  ~run() {
    free_qx_results(results, 0);
    free_qx_work(work, 0);
    free_qx_context(context, 0);
  }
};

// The marked stream of text after a real extraction run over the term lines,
// with the first match given again when repeat_first (as a second matcher of
// the same concept gives it), its last word moved on by longer.
std::string marked(const std::vector<std::string>& terms, const char* text, bool repeat_first = false,
                   uint32_t* matches = nullptr, uint32_t longer = 0) {
  scratch_dir dir;
  qx_data* d = qx_run_test::data_of(8, "[A-Za-z0-9]", qx_run_test::term_classifier(dir, terms), nullptr);
  run r;
  r.context->longest_match = 0;
  uint32_t n = extract_qx(r.results, text, d, r.context, r.work);
  if (repeat_first && n) {
    // The first match again, as a second matcher of the same concept gives it.
    uint32_t concept_id = (uint32_t)get_int_array(r.results->concept_ids, get_int_array(r.results->concept_index, 0));
    add_match_qx_results(r.results, get_word_start_qx_results(0, r.results),
                         get_word_end_qx_results(0, r.results) + longer,
                         get_start_qx_results(0, r.results), get_end_qx_results(0, r.results), concept_id, "", nullptr,
                         nullptr);
    n = get_count_qx_results(r.results);
  }
  if (matches) *matches = n;
  d_string_holder out;
  slot_fn<skip_fn>(1548)(out.s, text, r.results, nullptr, d);
  free_qx_data(d, 0);
  return out.text();
}

TEST(SkipMarks, MarkersOverARealExtractionRun) {
  capture_errors errors;
  uint32_t n = 0;
  EXPECT_EQ(marked({"big/cat,3"}, "a big cat sat", false, &n), "a/SKIP2/p3_/big/cat/sat");
  EXPECT_EQ(n, 1u);
  // Nested: the outer span takes the inner marker's two items.
  EXPECT_EQ(marked({"big/cat/sat,1", "cat,2"}, "big cat sat", false, &n), "SKIP5/p1_/big/SKIP1/p2_/cat/sat");
  EXPECT_EQ(n, 2u);
  // Two matches on the same words with different concepts: two markers, the
  // first one's span covering the second.
  EXPECT_EQ(marked({"big/cat,3,4"}, "big cat"), "SKIP4/p3_/SKIP2/p4_/big/cat");
  // The same words and the same first concept twice: one marker.
  EXPECT_EQ(marked({"big/cat,3"}, "big cat", true, &n), "SKIP2/p3_/big/cat");
  EXPECT_EQ(n, 2u);
  // A match starting on the last word of an earlier one: the earlier span takes
  // its marker's two items.
  EXPECT_EQ(marked({"big/cat,1", "cat/sat,2"}, "big cat sat", false, &n), "SKIP4/p1_/big/SKIP2/p2_/cat/sat");
  EXPECT_EQ(n, 2u);
  // The same first word and concept but another last word: two markers.
  EXPECT_EQ(marked({"big,1"}, "big cat", true, &n, 1), "SKIP3/p1_/SKIP2/p1_/big/cat");
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(marked({"zz,1"}, "no match here"), "no/match/here");
  EXPECT_TRUE(errors.empty());
}

}  // namespace
