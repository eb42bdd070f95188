/*
 * Checks rule sets put together by hand in memory: what the accessors return, how release follows
 * key and count, and what survives saving and loading. filled_rules makes the base set and
 * stored_rules adds the parts that only the storage tests need. The storage tests choose a layout
 * by setting a compatibility date around save_li, then load the file again and compare. The
 * numbers in the tables are alphabet ids, so the expected names depend on the order in which the
 * names are added.
 */
#include "qbruxo/li/li.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "li_trigset_kit.h"
#include "qbdt/alph/alph_o.h"
#include "qbdt/hash/hash_string.h"
#include "qbdt/hash/hash_long.h"
#include "qbdt/static_hash/static_hash_long.h"
#include "qbmemd/mem/mem.h"
#include "qbstd/dstring/d_string.h"
#include "test_support.h"

namespace {

// The words are on the heap because the rule set takes them over and frees them at its last
// release.
uint32_t* words_of(std::initializer_list<uint32_t> w) {
  uint32_t* p = (uint32_t*)alloc_mem(w.size() * 4);
  memcpy(p, w.begin(), w.size() * 4);
  return p;
}

// n must count the zero bytes too. Callers pass sizeof of a literal, which covers the inner
// terminators and the last one.
char* bytes_of(const char* b, uint32_t n) {
  char* p = (char*)alloc_mem(n);
  memcpy(p, b, n);
  return p;
}

// The hash table is only a stage on the way: the static table is built from it, and then it is
// freed.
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
  hash_string* names = new_hash_string(16, 0);
  enable_ids_hash_string(names);
  r->alphabet = new_alph_o_hash_string(names);  // the alphabet now holds the table
  // The order fixes the ids: a, b, c, d become 0, 1, 2, 3, and the tables below refer to names by
  // these numbers.
  for (const char* n : {"a", "b", "c", "d"}) add_alph_o(r->alphabet, n);
  // d -> entry 0: a b c; a -> entry 1: a.
  r->nb_fullpaths = 2;
  r->nb_fullpath_items = 6;
  // Two lists in one array, each ended by QB_ABSENT. Entry 0 starts at word 0 and reads 0 1 2,
  // which is a/b/c; entry 1 starts at word 4 and reads 0, which is a. The six items include both
  // end marks.
  r->fullpath_items = words_of({0, 1, 2, QB_ABSENT, 0, QB_ABSENT});
  r->fullpath_starts = words_of({0, 4});
  r->fullpath_index = map_of({{3, 0}, {0, 1}});
  static const char preds[] = "p(x, y)\0q()";
  r->nb_predicates = 2;
  // "p(x, y)" takes 7 bytes and its terminator one more, so the second signature starts at 8.
  r->predicate_offsets = words_of({0, 8});
  r->predicate_bytes = bytes_of(preds, sizeof preds);
  r->predicate_byte_count = sizeof preds;
  r->nb_classifier_concepts = 2;
  // Ids 2 and 1 are c and b, deliberately not in alphabet order, so an accessor that returned the
  // index instead of the id would show.
  r->classifier_concepts = words_of({2, 1});
  static const char fields[] = "title\0body";
  r->nb_field_names = 2;
  // "title" and its terminator take 6 bytes, so "body" starts at 6.
  r->field_name_offsets = words_of({0, 6});
  r->field_name_bytes = bytes_of(fields, sizeof fields);
  r->field_name_byte_count = sizeof fields;
  // Only id 1 is mapped, to 3. Id 2 has no entry and is expected back unchanged.
  r->concept_map = map_of({{1, 3}});
  r->nb_levels = 2;
  r->levels = (li_trigset**)alloc_zeroed_mem(2 * sizeof(li_trigset*));
  // Level 0 stays null, so the storage test can check that a gap between levels is kept.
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

// Covers the edges as well as the plain cases. A full path that can't be found is an empty string,
// while a predicate, concept or field index past the end gives null. None of these misses may
// report an error.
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
  // The signature can be had without a buffer, but the classifier concept name further down gives
  // null without one.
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

// A release with the wrong key changes nothing, and one with the right key takes the count from 3
// to 2 while the content stays usable.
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

// ---- stored form

#include "qbruxo/li_classifier/li_classifier_test_util.h"
#include "qbstd/array/int_array.h"
#include "qbstd/dstrings/d_strings.h"
#include "qbstd/static_tables/static_d_strings.h"
#include "scratch_dir.h"
#include "stream_bytes.h"

namespace {

// filled_rules with one listed classifier, debug names, exceptions, enabled
// concepts and token-type exports: everything a layout may carry.
li* stored_rules() {
  li* r = filled_rules();
  r->nb_classifiers = 1;
  r->classifiers = (li_classifier**)alloc_zeroed_mem(sizeof(li_classifier*));
  r->classifiers[0] = li_classifier_test::sample();
  d_strings* names = new_d_strings(2);
  append_d_strings(names, "rule one");
  append_d_strings(names, "rule two");
  r->debug_names = new_static_d_strings(2, names);
  r->nb_debug_names = 2;
  // The static table was built from this list, which can go now.
  free_d_strings(names, 0);
  r->nb_exceptions = 2;
  // Two slots, of which only the first is filled, so a null exception is stored as well.
  r->exceptions = (li_trigset**)alloc_zeroed_mem(2 * sizeof(li_trigset*));
  r->exceptions[0] = trigset_of_sequences({{2, 59, 7, 60, 3}});
  r->enabled = new_hash_long(7);
  set_hash_long(r->enabled, 3, 1);
  r->nb_enabled = 1;
  r->export_concepts = new_int_array(1);
  set_int_array(r->export_concepts, 0, 2);
  r->export_types = new_int_array(1);
  set_int_array(r->export_types, 0, 9);
  // One count serves both export arrays: entry 0 pairs concept 2 with type 9.
  r->nb_exports = 1;
  r->tokenization_mode = 1;
  return r;
}

// Gives at most n whole 32-bit words in the machine's own byte order. A short file gives fewer: 10
// bytes make 2 words and the last 2 bytes are dropped.
std::vector<uint32_t> file_words(const std::string& path, size_t n) {
  std::string b = file_text(path);
  std::vector<uint32_t> w;
  for (size_t i = 0; i + 4 <= b.size() && w.size() < n; i += 4) {
    uint32_t x = 0;
    memcpy(&x, b.data() + i, 4);
    w.push_back(x);
  }
  return w;
}

// Holds a compatibility date for one scope. The destructor sets 0 and not the former date, so two
// of these must not be nested.
struct compat_date {
  explicit compat_date(int32_t d) { set_compatibility_date(d); }
  ~compat_date() { set_compatibility_date(0); }
};

}  // namespace

// Goes through every layout from 15 down to 3. Each layout carries fewer parts than a later one
// may, and a part that the layout lacks must come back empty or null rather than fail the load.
TEST(LiStored, LayoutsByDate) {
  capture_errors errors;
  scratch_dir dir;
  li* r = stored_rules();
  const struct {
    int32_t date;
    uint32_t layout;
  } dates[] = {{0, 15},        {20120405, 14}, {20120329, 13}, {20120312, 12}, {20120206, 11},
               {20111016, 10}, {20110706, 9},  {20110309, 8},  {20101014, 7},  {20101001, 6},
               {20100916, 5},  {20100609, 4},  {20090310, 3}};
  for (const auto& d : dates) {
    SCOPED_TRACE(d.date);
    std::string path = dir.path + "/r.li";
    {
      // The date ends with this block, so load_li below runs at date 0 and has to go by the layout
      // number in the file.
      compat_date date(d.date);
      ASSERT_EQ(save_li(path.c_str(), r), 1);
    }
    // The file opens with 1, the file type twice, and then the layout number.
    EXPECT_EQ(file_words(path, 4), (std::vector<uint32_t>{1, 2093840, 2093840, d.layout}));
    li* back = load_li(path.c_str());
    ASSERT_NE(back, nullptr) << (errors.empty() ? "" : errors[0].second);
    const uint32_t L = d.layout;
    // The listed classifier is the main one before layout 12.
    if (L >= 12) {
      EXPECT_EQ(back->main_classifier, nullptr);
      EXPECT_EQ(back->nb_classifiers, 1u);
    } else {
      EXPECT_NE(back->main_classifier, nullptr);
      EXPECT_EQ(back->nb_classifiers, 0u);
    }
    ASSERT_NE(back->alphabet, nullptr);
    ASSERT_EQ(back->nb_levels, 2u);
    EXPECT_EQ(back->levels[0], nullptr);
    ASSERT_NE(back->levels[1], nullptr);
    EXPECT_GE(walk_li_trigset(back->levels[1], {2, 4, 100, 5, 1, 3}), 0);
    ASSERT_NE(back->removal, nullptr);
    EXPECT_EQ(back->nb_enabled, 1u);
    EXPECT_EQ(back->nb_exports, 1u);
    EXPECT_EQ(back->tokenization_mode, 1u);
    d_string_holder out;
    EXPECT_STREQ(get_fullpath_li(out.s, "d", back), L >= 9 ? "a/b/c" : "");
    EXPECT_EQ(get_nb_predicates_li(back), L >= 8 ? 2u : 0u);
    if (L >= 8) EXPECT_STREQ(get_predicate_signature_li(nullptr, 0, back), "p(x, y)");
    EXPECT_EQ(get_nb_classifier_concepts_li(back), L >= 8 ? 2u : 0u);
    if (L >= 6) EXPECT_STREQ(get_field_string_li(1, back), "body");
    else EXPECT_EQ(get_field_string_li(1, back), nullptr);
    EXPECT_EQ(back->nb_debug_names, L >= 10 ? 2u : 0u);
    EXPECT_EQ(back->nb_exceptions, L >= 13 ? 2u : 0u);
    // Only layout 15 keeps the concept id map. Without it an id maps to itself, so 1 stays 1
    // instead of becoming 3.
    EXPECT_EQ(map_concept_id_li(1, back), L == 15 ? 3u : 1u);

    // Written again at the same date, the file is the same.
    std::string again = dir.path + "/again.li";
    {
      compat_date date(d.date);
      ASSERT_EQ(save_li(again.c_str(), back), 1);
    }
    // Equal bytes show that loading lost nothing that this layout can hold, including parts not
    // checked one by one above.
    EXPECT_EQ(file_text(again), file_text(path));
    free_li(back, 0);
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  free_li(r, 0);
}

// Layout 11 has a place for exactly one main classifier, so a rule set without one can't be
// written in it. The newest layout takes the same set.
TEST(LiStored, OldLayoutsNeedOneClassifier) {
  capture_errors errors;
  scratch_dir dir;
  li* r = filled_rules();  // no classifier at all
  std::string path = dir.path + "/none.li";
  {
    compat_date date(20120206);
    EXPECT_EQ(save_li(path.c_str(), r), 0);
  }
  // The refusal comes before any content is written.
  EXPECT_TRUE(file_text(path).empty());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].second.find("Unable to write rule set: layout 11 needs one classifier"), std::string::npos);
  // Cleared so that the check at the end sees only errors from the second save and the load.
  errors.clear();
  EXPECT_EQ(save_li(path.c_str(), r), 1);  // layout 15 carries none
  li* back = load_li(path.c_str());
  ASSERT_NE(back, nullptr);
  free_li(back, 0);
  EXPECT_TRUE(errors.empty());
  free_li(r, 0);
}
