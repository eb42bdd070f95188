// Rule classifier terms segmented by a universal tagger bundle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cjk/universal_tagger/uhtagger_kit.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

TEST(LiClassifierUHTagger, TermsAreTheBundlesItems) {
  capture_errors errors;
  li_classifier_builder* b = new_li_classifier_builder();
  ASSERT_NE(b, nullptr);
  set_uhtagger_li_classifier_builder(b, uhtagger_kit::kind0(uhtagger_kit::h_model(), uhtagger_kit::c_mdic_tokenizer()));
  d_strings* out = new_d_strings(4);
  ASSERT_EQ(tokenize_term_li_classifier_builder(out, "中国人民 dog", b), 3u);
  std::vector<std::string> got;
  for (uint32_t i = 0; i < out->count; i++) got.push_back(get_d_strings(nullptr, out, i));
  EXPECT_EQ(got, (std::vector<std::string>{"中国", "人民", "dog"}));
  // Again: the result and context made by the first call serve.
  EXPECT_EQ(tokenize_term_li_classifier_builder(out, "人民", b), 1u);
  free_d_strings(out, 0);
  free_li_classifier_builder(b, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
