#include "qbruxo/li/li.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "li_trigset_kit.h"
#include "qbdt/alph/alph_o.h"
#include "qbdt/alph/hash_alph.h"
#include "qbdt/hash/hash_long.h"
#include "qbdt/static_hash/static_hash_long.h"
#include "qbmemd/mem/mem.h"
#include "qbstd/dstring/d_string.h"
#include "test_support.h"

namespace {

uint32_t* words_of(std::initializer_list<uint32_t> w) {
  uint32_t* p = (uint32_t*)alloc_mem(w.size() * 4);
  memcpy(p, w.begin(), w.size() * 4);
  return p;
}

char* bytes_of(const char* b, uint32_t n) {
  char* p = (char*)alloc_mem(n);
  memcpy(p, b, n);
  return p;
}

static_hash_long* map_of(std::initializer_list<std::pair<uint32_t, uint32_t>> pairs) {
  hash_long* h = new_hash_long(7);
  for (auto& p : pairs) set_hash_long(h, p.first, p.second);
  static_hash_long* t = new_static_hash_long(h);
  free_hash_long(h);
  return t;
}

// A rule set with an alphabet a b c d, full paths, predicates, classifier
// concepts, field names, a concept id map and two trigger-set levels.
li* filled_rules() {
  li* r = new_li();
  r->alphabet = new_hash_alph(nullptr);
  for (const char* n : {"a", "b", "c", "d"}) add_alph_o(r->alphabet, n);
  // d -> entry 0: a b c; a -> entry 1: a.
  r->nb_fullpaths = 2;
  r->nb_fullpath_items = 6;
  r->fullpath_items = words_of({0, 1, 2, QB_ABSENT, 0, QB_ABSENT});
  r->fullpath_starts = words_of({0, 4});
  r->fullpath_index = map_of({{3, 0}, {0, 1}});
  static const char preds[] = "p(x, y)\0q()";
  r->nb_predicates = 2;
  r->predicate_offsets = words_of({0, 8});
  r->predicate_bytes = bytes_of(preds, sizeof preds);
  r->predicate_byte_count = sizeof preds;
  r->nb_classifier_concepts = 2;
  r->classifier_concepts = words_of({2, 1});
  static const char fields[] = "title\0body";
  r->nb_field_names = 2;
  r->field_name_offsets = words_of({0, 6});
  r->field_name_bytes = bytes_of(fields, sizeof fields);
  r->field_name_byte_count = sizeof fields;
  r->concept_map = map_of({{1, 3}});
  r->nb_levels = 2;
  r->levels = (li_trigset**)alloc_zeroed_mem(2 * sizeof(li_trigset*));
  r->levels[1] = trigset_of_sequences({{2, 4, 100, 5, 1, 3}});
  r->removal = trigset_of_sequences({{27, 1, 21}});
  return r;
}

}  // namespace

TEST(Li, NewRuleSetIsEmpty) {
  li* r = new_li();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->owner, 0u);
  EXPECT_EQ(r->ref_count, 0u);
  EXPECT_EQ(r->default_fields, QB_ABSENT);
  EXPECT_EQ(r->ignore_fields, QB_ABSENT);
  EXPECT_EQ(get_nb_predicates_li(r), 0u);
  EXPECT_EQ(find_tokenizer_li(r), nullptr);
  free_li(r, 0);
}

TEST(Li, Accessors) {
  capture_errors errors;
  li* r = filled_rules();
  d_string_holder out;
  EXPECT_STREQ(get_fullpath_li(out.s, "d", r), "a/b/c");
  EXPECT_STREQ(get_fullpath_li(out.s, "a", r), "a");
  EXPECT_STREQ(get_fullpath_li(out.s, "zz", r), "");  // unknown name
  EXPECT_STREQ(get_fullpath_li(out.s, "b", r), "");   // no entry
  EXPECT_STREQ(get_fullpath_li(out.s, nullptr, r), "");

  EXPECT_EQ(get_nb_predicates_li(r), 2u);
  EXPECT_STREQ(get_predicate_signature_li(nullptr, 0, r), "p(x, y)");
  EXPECT_STREQ(get_predicate_signature_li(out.s, 1, r), "q()");
  EXPECT_EQ(out.text(), "q()");
  EXPECT_EQ(get_predicate_signature_li(out.s, 2, r), nullptr);

  EXPECT_EQ(get_nb_classifier_concepts_li(r), 2u);
  EXPECT_STREQ(get_classifier_concept_name_li(out.s, 0, r), "c");
  EXPECT_STREQ(get_classifier_concept_name_li(out.s, 1, r), "b");
  EXPECT_EQ(get_classifier_concept_name_li(out.s, 2, r), nullptr);
  EXPECT_EQ(get_classifier_concept_name_li(nullptr, 0, r), nullptr);

  EXPECT_STREQ(get_field_string_li(1, r), "body");
  EXPECT_EQ(get_field_string_li(2, r), nullptr);
  EXPECT_EQ(map_concept_id_li(1, r), 3u);
  EXPECT_EQ(map_concept_id_li(2, r), 2u);

  EXPECT_EQ(get_nb_predicates_li(nullptr), 0u);
  EXPECT_EQ(get_nb_classifier_concepts_li(nullptr), 0u);
  EXPECT_TRUE(errors.empty());
  free_li(r, 0);
}

TEST(Li, ReleaseFollowsOwnerAndCount) {
  li* r = filled_rules();
  r->owner = 5;
  r->ref_count = 3;
  free_li(r, 6);  // a foreign key leaves it intact
  EXPECT_EQ(r->ref_count, 3u);
  d_string_holder out;
  EXPECT_STREQ(get_fullpath_li(out.s, "d", r), "a/b/c");
  free_li(r, 5);
  EXPECT_EQ(r->ref_count, 2u);
  // The shared parts are released under the rule set's key; these were made
  // under key 0, so the last release is made under 0 too.
  r->owner = 0;
  r->ref_count = 0;
  free_li(r, 0);  // everything released (ASan checks for leaks)
}
