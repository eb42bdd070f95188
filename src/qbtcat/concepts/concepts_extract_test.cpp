/*
 * Tests concept extraction from end to end on a small set assembled in memory instead of read from
 * a file. A helper fills the set's name tables and its pattern data from the same list of names,
 * so that pattern and concept numbers agree. The fixture owns the set, context, workspace and
 * result, and turns the results into short strings that the tests compare. The tests cover byte
 * positions, XML input, and ordering and filtering by relevancy.
 */
#include "qbtcat/concepts/concepts_extract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qbdt/hash/hash_string.h"
#include "qbmemd/mem/mem.h"
#include "qbdt/static_hash/static_hash_string.h"
#include "qbstd/array/int_array.h"
#include "qbstd/dstring/d_string.h"
#include "qbtcat/concepts/concepts.h"
#include "qbtcat/qx/qx_run_test_util.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// A set whose concept i is pattern i of extraction data built from term lines.
concepts* term_set(const scratch_dir& dir, const std::vector<std::string>& names,
                   const std::vector<std::string>& terms) {
  concepts* s = new_concepts();
  uint32_t n = (uint32_t)names.size();
  std::string bytes;
  s->leaf_offsets = new_int_array(n);
  s->full_offsets = new_int_array(n);
  // Sized to 2n + 1, so the table has room to spare and is never asked for size 0. It is only a
  // step towards the static index below and is freed once that is built.
  hash_string* index = new_hash_string(2 * n + 1, 0);
  for (uint32_t i = 0; i < n; i++) {
    // The offset is taken before the name is appended, so it marks the name's first byte. For
    // animal and city the offsets are 0 and 7, and the block ends at 12 bytes with both
    // terminators. Leaf and full offsets are equal because these names have no hierarchy.
    set_int_array(s->full_offsets, i, (int32_t)bytes.size());
    set_int_array(s->leaf_offsets, i, (int32_t)bytes.size());
    set_hash_string(index, names[i].c_str(), i);
    bytes.append(names[i]).push_back('\0');
  }
  s->nb_concepts = n;
  s->concept_names = new_d_string(bytes.size());
  set_bytes_d_string(s->concept_names, bytes.data(), bytes.size());
  s->name_index = new_static_hash_string(index);
  free_hash_string(index);
  classifier* c = qx_run_test::term_classifier(dir, terms);
  qx_data* d = qx_run_test::data_of(n, "[A-Za-z0-9]", c, nullptr);
  // The data's pattern names are the concept names.
  free_mem(d->names);
  // The pattern data gets its own copy of the name block, separate from the set's concept_names,
  // so each can be released without touching the other.
  d->names = (char*)alloc_mem(bytes.size());
  memcpy(d->names, bytes.data(), bytes.size());
  d->names_size = (uint32_t)bytes.size();
  std::vector<uint32_t> offsets;
  // The leaf offsets fit the copied block unchanged, because it holds the same bytes in the same
  // order.
  for (uint32_t i = 0; i < n; i++) offsets.push_back((uint32_t)get_int_array(s->leaf_offsets, i));
  free_mem(d->leaf_name_offsets);
  d->leaf_name_offsets = qx_test::copy_of(offsets);
  s->extraction = d;
  // new_concepts leaves the count at 0; this makes the caller the holder of one reference, given
  // back by free_concepts with owner key 0.
  s->ref_count = 1;
  return s;
}

// Member order matters: dir must exist before term_set writes into it, and set before the result
// is made from it. The destructor body runs before members are destroyed, so the directory
// outlives everything released there.
struct extract_fixture : ::testing::Test {
  capture_errors errors;
  scratch_dir dir;
  concepts* set = term_set(dir, {"animal", "city"}, {"cat,0", "NYC,1"});
  concepts_result* result = new_concepts_result(set);
  concepts_context* context = new_concepts_context();
  concepts_workspace* workspace = new_concepts_workspace();
  ~extract_fixture() override {
    free_concepts_result(result, 0);
    free_concepts_context(context, 0);
    free_concepts_workspace(workspace, 0);
    free_concepts(set, 0);
  }
  // "type:text:start-end" per result, in result order.
  std::vector<std::string> listing() {
    std::vector<std::string> out;
    d_string_holder type, text;
    for (uint32_t i = 0; i < get_nb_results_concepts_result(result); i++) {
      // Positions are zero-based bytes and the end is inclusive, so a three-letter match starting
      // at 4 is listed as 4-6.
      uint32_t s = 0, e = 0;
      get_type_concepts_result(type.s, i, set, result);
      get_string_concepts_result(text.s, i, result);
      get_position_concepts_result(&s, &e, i, result);
      out.push_back(std::string(type.s->buf) + ":" + text.s->buf + ":" + std::to_string(s) + "-" +
                    std::to_string(e));
    }
    return out;
  }
};

TEST_F(extract_fixture, FindsConceptsAtTheirPositions) {
  EXPECT_EQ(extract_concepts(result, "the cat sat", set, context, workspace), 1u);
  EXPECT_EQ(listing(), (std::vector<std::string>{"animal:cat:4-6"}));
  // The same result is used again, and the listing must hold only the new matches, in text order:
  // NYC at bytes 0 to 2, then cat at 10 to 12.
  EXPECT_EQ(extract_concepts(result, "NYC and a cat", set, context, workspace), 2u);
  EXPECT_EQ(listing(), (std::vector<std::string>{"city:NYC:0-2", "animal:cat:10-12"}));
  // Without a set nothing is touched.
  EXPECT_EQ(extract_concepts(result, "the cat", nullptr, context, workspace), 0u);
  // The two results are still those of the previous call; a missing set must not empty the result.
  EXPECT_EQ(get_nb_results_concepts_result(result), 2u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(extract_fixture, XmlInputKeepsOffsets) {
  set_format_concepts_context(context, "xml");
  add_element_concepts_context(context, "b");
  // Only text inside b elements counts, so cat is passed over. The offsets refer to the raw input,
  // tags included: the first element takes bytes 0 to 9 and the b tag 10 to 12, which puts NYC at
  // 13.
  EXPECT_EQ(extract_concepts(result, "<a>cat</a><b>NYC</b>", set, context, workspace), 1u);
  EXPECT_EQ(listing(), (std::vector<std::string>{"city:NYC:13-15"}));
}

TEST_F(extract_fixture, RelevancyOrdersAndFilters) {
  const char* text = "NYC cat cat cat";
  set_relevancy_method_concepts_context(context, 1);
  set_sort_by_relevancy_concepts_context(context, 0);
  // One NYC and three cats give four results; without sorting, NYC stays first as in the text.
  EXPECT_EQ(extract_concepts(result, text, set, context, workspace), 4u);
  EXPECT_EQ(get_by_relevancy_concepts_result(result), 0);
  EXPECT_EQ(listing()[0], "city:NYC:0-2");

  set_sort_by_relevancy_concepts_context(context, 1);
  EXPECT_EQ(extract_concepts(result, text, set, context, workspace), 4u);
  EXPECT_EQ(get_by_relevancy_concepts_result(result), 1);
  std::vector<std::string> got = listing();
  ASSERT_EQ(got.size(), 4u);
  // With sorting on, the single NYC falls behind the three cats, which shows that the order no
  // longer follows the text.
  EXPECT_EQ(got[3], "city:NYC:0-2");
  for (uint32_t i = 1; i < 4; i++)
    EXPECT_GE(get_relevancy_concepts_result(i - 1, result), get_relevancy_concepts_result(i, result));

  // Only relevant entries stay, in either order; the count is nb_results.
  set_threshold_concepts_context(context, "city", 2.0f);
  set_keep_relevant_concepts_context(context, 1);
  // Both orders are run because the filter has to hold with and without sorting. The sort value is
  // streamed into the failure message to tell which pass broke.
  for (int32_t sort : {1, 0}) {
    set_sort_by_relevancy_concepts_context(context, sort);
    uint32_t n = extract_concepts(result, text, set, context, workspace);
    EXPECT_EQ(n, get_nb_results_concepts_result(result));
    for (uint32_t i = 0; i < n; i++) EXPECT_EQ(is_relevant_concepts_result(i, result), 1) << sort;
  }
}

}  // namespace
