#include "rules/rule_sets/li_case.h"

#include <gtest/gtest.h>

#include <string>

#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_classifier/li_classifier.h"
#include "rules/rule_classifier/li_classifier_test_util.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "tokenizers/case/case_semantic.h"
#include "unicode/unicode_db/case_mapping.h"
#include "test_support.h"

namespace {

// Which case tables the rule set's classifiers carry.
enum tables { NO_CLASSIFIER, PLAIN, SEMANTICS, MAPPING };

// A classifier whose tables are: none, only case semantics whose letter table
// knows A (and no other capital), or a case mapping knowing only Q and É.
li_classifier* classifier_with(tables t) {
  li_classifier* c = li_classifier_test::full_sample();  // has both tables
  if (t != MAPPING) {
    release_case_mapping(c->case_mapping, 0);
    c->case_mapping = nullptr;
  } else {
    set_int_array(c->case_mapping->lower, 'Q', 'q');
    set_int_array(c->case_mapping->lower, 0xC9, 0xE9);
  }
  if (t == PLAIN) {
    free_case_semantic(c->case_semantic, 0);
    c->case_semantic = nullptr;
  }
  return c;
}

// A rule set whose first classifier has tables t: the main one when as_main,
// else the first listed one (a plain classifier listed after it must not count).
li* rules_with(tables t, bool as_main) {
  li* r = new_li();
  if (t == NO_CLASSIFIER) return r;
  if (as_main) {
    r->main_classifier = classifier_with(t);
    return r;
  }
  r->nb_classifiers = 2;
  r->classifiers = (li_classifier**)alloc_zeroed_mem(2 * sizeof(li_classifier*));
  r->classifiers[0] = classifier_with(t);
  r->classifiers[1] = classifier_with(PLAIN);
  return r;
}

}  // namespace

TEST(LiCase, FoldingFollowsTheFirstClassifiersTables) {
  capture_errors errors;
  struct {
    tables t;
    const char* text;
    const char* lower;
    uint32_t upper;
  } cases[] = {
      // Built-in table: A to Z (and Latin-1 capitals) lowered; upper case is A to Z only.
      {NO_CLASSIFIER, "QUAY St", "quay st", 1},
      {NO_CLASSIFIER, "quay", "quay", 0},
      {NO_CLASSIFIER, "", "", 0},
      {PLAIN, "Zebra", "zebra", 1},
      {PLAIN, "\xC9t\xE9", "\xE9t\xE9", 0},
      // Case semantics: only the letters its table knows.
      {SEMANTICS, "ABA", "aBa", 1},
      {SEMANTICS, "BA", "Ba", 0},
      // Case mapping: UTF-8 code points through its tables, nothing else.
      {MAPPING, "QUAY", "qUAY", 1},
      {MAPPING, "AQ", "Aq", 0},
      {MAPPING, "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 1},
  };
  d_string* out = new_d_string(8);
  for (bool as_main : {true, false}) {
    for (auto& c : cases) {
      li* r = rules_with(c.t, as_main);
      EXPECT_STREQ(lower_case_text_li(out, c.text, r), c.lower) << c.t << " " << c.text << " main " << as_main;
      EXPECT_EQ(is_upper_case_li(c.text, r), c.upper) << c.t << " " << c.text << " main " << as_main;
      free_li(r, 0);
    }
  }
  // No rule set: the built-in tables; missing arguments give nothing.
  EXPECT_STREQ(lower_case_text_li(out, "AbC", nullptr), "abc");
  EXPECT_EQ(is_upper_case_li("Abc", nullptr), 1u);
  EXPECT_STREQ(lower_case_text_li(out, nullptr, nullptr), "");
  EXPECT_EQ(lower_case_text_li(nullptr, "A", nullptr), nullptr);
  EXPECT_EQ(is_upper_case_li(nullptr, nullptr), 0u);
  free_d_string(out);
}
