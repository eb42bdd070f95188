/*
 * Checks name lookup, the list text, subtree activation and the word count on small sets from
 * sample_set, while capture_errors collects reports so that their number and text can be asserted.
 * Some calls go through slot_fn with a slot number and a function type, so those numbers must keep
 * leading to functions of the same signature and behaviour.
 */
#include "extract/concepts/concepts_names.h"

#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "base/static_tables/static_int_lists.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_result.h"
#include "extract/concepts/concepts_test_util.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// Children lists by concept number (ABSENT alone: no children).
static_int_lists* lists(const std::vector<std::vector<uint32_t>>& rows) {
  static_int_lists* t = new_builder_static_int_lists((uint32_t)rows.size());
  // Row i becomes the list of concept i, so rows must be given in concept-number order, one for
  // each concept.
  for (const auto& r : rows) add_list_static_int_lists(t, r.data(), (uint32_t)r.size());
  finish_static_int_lists(t);
  return t;
}

TEST(ConceptNames, NamesListAndBounds) {
  capture_errors errors;
  concepts* set = concepts_test::sample_set(4);
  concepts_workspace* w = new_concepts_workspace();
  d_string_holder out;
  using name_fn = int32_t (*)(d_string*, uint32_t, concepts*);
  EXPECT_EQ(slot_fn<name_fn>(172)(out.s, 1, set), 1);
  EXPECT_EQ(out.text(), "B");
  EXPECT_EQ(slot_fn<name_fn>(171)(out.s, 1, set), 1);
  EXPECT_EQ(out.text(), "Top/A/B");
  // 4 is the first number past a set of four and 0xFFFFFFFF the largest possible; both must leave
  // the earlier text in out.
  for (uint32_t bad : {4u, 0xFFFFFFFFu}) {
    EXPECT_EQ(get_str_concepts(out.s, bad, set), 0);
    EXPECT_EQ(out.text(), "Top/A/B");
  }
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Concept ID is out of bounds")));
  // A concept beyond the full-name offsets (appended later) has no full name.
  set->nb_concepts = 5;
  // With nb_concepts raised to 5, number 4 passes the bounds check, so the 0 comes from the
  // missing offset alone. The count is put back before the list is built, which would otherwise
  // print a fifth line.
  EXPECT_EQ(get_full_str_concepts(out.s, 4, set), 0);
  set->nb_concepts = 4;

  get_concept_list_concepts(out.s, set, w);
  EXPECT_EQ(out.text(), "NB_CONCEPTS=4\nCONCEPT=A:0\nCONCEPT=B:0\nCONCEPT=C:0\nCONCEPT=R:1\n");
  // out still holds the list from the call before, so this shows that a null set empties it.
  get_concept_list_concepts(out.s, nullptr, w);
  EXPECT_EQ(out.text(), "");

  EXPECT_NE(get_tokenizer_concepts(set), nullptr);
  EXPECT_EQ(get_qx_data_concepts(set), set->extraction);
  concepts* tagger_based = concepts_test::sample_set(4, false);
  using tok_fn = tokenizer_o* (*)(concepts*);
  EXPECT_EQ(slot_fn<tok_fn>(125)(tagger_based), nullptr);
  EXPECT_EQ(get_qx_classifier_concepts(tagger_based), nullptr);
  free_concepts(tagger_based, 0);
  free_concepts_workspace(w, 0);
  free_concepts(set, 0);
}

TEST(ConceptNames, SubtreeActivation) {
  capture_errors errors;
  concepts* set = concepts_test::sample_set(6);  // Top/A, Top/A/B, C, G3, G4, R
  concepts_context* c = new_concepts_context();
  // Everything starts at 0, so a 7 read back later can only come from the activation under test.
  reset_active_concepts_context(c, 0);
  // A has children B and G3; B has G4. A damaged table leads G4 back to A.
  free_static_int_lists(set->children, 0);
  // Numbers are 0 A, 1 B, 2 C, 3 G3, 4 G4, 5 R. The row {0} closes the cycle 0, 1, 4, 0, and the
  // walk ends because 0 is already marked.
  set->children = lists({{1, 3}, {4}, {ABSENT}, {ABSENT}, {0}, {ABSENT}});
  using activate_fn = void (*)(concepts*, concepts_context*, const char*, int32_t);
  slot_fn<activate_fn>(129)(set, c, "Top/A", 7);
  // Reading back 7 and not 1 shows that the value is stored as given.
  for (const char* n : {"A", "B", "G3", "G4"}) EXPECT_EQ(is_active_concepts_context(c, n), 7) << n;
  EXPECT_EQ(is_active_concepts_context(c, "C"), 0);
  EXPECT_TRUE(errors.empty());
  // An unknown name changes nothing and says so.
  for (const char* unknown : {"nowhere", "Top/A/Z"}) {
    activate_subtree_concepts(set, c, unknown, 9);
    ASSERT_EQ(errors.size(), 1u) << unknown;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("No concept is called ") + unknown + "."));
    errors.clear();
  }
  EXPECT_EQ(is_active_concepts_context(c, "C"), 0);
  EXPECT_EQ(is_active_concepts_context(c, "nowhere"), 0);
  // Descendants first, siblings in list order, the parent last: the values
  // are keyed by leaf name, so a later write of the same leaf wins.
  free_static_int_lists(set->children, 0);
  set->children = lists({{1, 3}, {4}, {ABSENT}, {ABSENT}, {ABSENT}, {ABSENT}});
  release_static_hash_string(set->name_index, 0);
  // The function tests for a missing index, not for a version number, so clearing the field is
  // enough to get the old-version report.
  set->name_index = nullptr;
  activate_subtree_concepts(set, c, "A", 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "activate_subtree_concepts not supported for concepts binaries earlier than version 6.");
  free_concepts_context(c, 0);
  free_concepts(set, 0);
}

TEST(ConceptNames, WordListNeedsSentInfo) {
  capture_errors errors;
  concepts* set = concepts_test::sample_set(4);
  concepts_result* r = new_concepts_result(set);
  using words_fn = uint32_t (*)(concepts_result*);
  EXPECT_EQ(slot_fn<words_fn>(208)(r), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "SENT_INFO not created in CONCEPTS_RESULT object.  Call extract_concepts_with_sent_info.");
  // This call asks for the count again and so reports a second time, which is why the number of
  // errors is asserted before it.
  EXPECT_EQ(get_word_concepts_result(r, 0), nullptr);
  free_concepts_result(r, 0);
  free_concepts(set, 0);
}

}  // namespace
