// Feature extraction through each source: plain tokens, the H tagger's
// canonical forms, concept and fact matches, and the universal tagger.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cjk/universal_tagger/uhtagger_kit.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "morphology/stopwords/stopwords.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_build/li_build_entries.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/sam_rule/sam_grammars.h"
#include "sentiment/sam_stat/samstat.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "tagging/htagger/htagger_test_util.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_build.h"
#include "extract/concepts/concepts_build_test_util.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scoped_env.h"
#include "test_support.h"

namespace {

// Every counted feature string with its count.
std::map<std::string, int> counted(const char* text, tokenizer_o* t, htagger* tagger, stopwords* s,
                                   uint32_t* occurrences = nullptr, li* facts = nullptr, concepts* set = nullptr,
                                   uhtagger* u = nullptr) {
  alph_o* a = init_alp_dic_d143(new_alp_dic_d143(100));
  pool_set_holder* holder = new_pool_set_holder();
  int_array* features = new_int_array(10);
  int_array* counts = new_int_array(10);
  clear_int_array(counts);
  uint32_t occ = 0;
  uint32_t n = extract_features_sam_stat(features, counts, &occ, text, facts, set, t, nullptr, tagger, u,
                                         s, a, 1, holder);
  std::map<std::string, int> out;
  d_string* str = new_d_string(32);
  for (uint32_t i = 0; i < n; i++) {
    uint32_t f = (uint32_t)get_int_array(features, i);
    str_alph_o(a, str, f + 1);
    out[str->buf] = get_int_array(counts, f);
  }
  if (occurrences) *occurrences = occ;
  free_d_string(str);
  free_array(features);
  free_array(counts);
  free_pool_set_holder(holder, 0);
  release_alph_o(a, 0);
  return out;
}

}  // namespace

TEST(SamStatFeatures, TokensAndCanonicalForms) {
  capture_errors errors;
  stopwords* s = new_empty_stopwords();
  add_stopword(s, "the");
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[^ ]");
  uint32_t occ = 0;
  std::map<std::string, int> plain = counted("the dog , the dog x", t, nullptr, s, &occ);
  EXPECT_EQ(plain, (std::map<std::string, int>{{"dog", 2}, {",", 1}, {"x", 1}}));
  EXPECT_EQ(occ, 4u);

  // The H tagger path: "big" (ADJ, renamed here "Prep") and "cat" (NN, renamed "Md") are
  // never features; a one-character punctuation form is dropped, a one-letter word kept.
  scratch_dir dir;
  htagger* h = htagger_test::older_model(dir);
  release_static_hash_string(h->renames, 0);
  hash_string* renames = new_hash_string(16, 1);
  set_svalue_hash_string(renames, "ADJ", "Prep");
  set_svalue_hash_string(renames, "NN", "Md");
  h->renames = new_static_hash_string(renames);
  free_hash_string(renames);
  std::map<std::string, int> tagged = counted("the big dog , x cat .", h->tokenizer, h, s);
  EXPECT_EQ(tagged.count("big"), 0u);
  EXPECT_EQ(tagged.count("the"), 0u);
  EXPECT_EQ(tagged.count(","), 0u);
  EXPECT_EQ(tagged.count("."), 0u);
  EXPECT_EQ(tagged.count("x"), 1u);
  EXPECT_EQ(tagged.count("dog"), 1u);
  EXPECT_EQ(tagged.count("cat"), 0u);
  free_htagger(h, 0);
  free_tokenizer_o(t, 0);
  free_stopwords(s, 0);
}

TEST(SamStatFeatures, ConceptAndFactMatchesCountWhatTheTokensDidNot) {
  capture_errors errors;
  concepts_build_test::resources r;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  // A concept set whose only concept matches "dog".
  std::string words = r.write("words.txt", "dog,\n");
  std::string config = r.write("animals.cfg", r.head() + "CONCEPT=Animal:CLASSIFIER:" + words + "\n");
  testing::internal::CaptureStderr();
  concepts* set = build_from_config_concepts(config.c_str(), r.file("animals").c_str());
  testing::internal::GetCapturedStderr();
  ASSERT_NE(set, nullptr);
  // Fact rules over blank-separated words: "good movie" is no token of the
  // letter tokenizer, "cat" is. The builder warns that a blank tokenizer
  // cannot split span tags, and keeps it.
  std::string tokenizer = r.file("blank.tok");
  tokenizer_o* blank = new_charset_from_str_tokenizer_o("[^ \t\n]");
  ASSERT_EQ(save_tokenizer_o(tokenizer.c_str(), blank), 1);
  free_tokenizer_o(blank, blank->owner);
  start_grammars_sam();  // the operator rules' grammar
  li* facts = build_simple_from_lirdl_li(
      r.write("facts.lirdl", "tokenizer:" + tokenizer +
                                 "\n\nPREDICATE_RULE:Liked(a):(AND, \"_a{ good movie }\")\n"
                                 "PREDICATE_RULE:Pet(a):(AND, \"_a{ cat }\")\nENABLE:Liked\nENABLE:Pet\n")
          .c_str());
  ASSERT_NE(facts, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Tokenizer doesn't tokenize _per{ab} correctly")));
  errors.clear();

  tokenizer_o* letters = new_charset_from_str_tokenizer_o("[a-z]");
  const char* text = "dog cat dog good movie . good movie";
  struct row {
    const char* what;
    tokenizer_o* tokens;
    li* facts;
    concepts* set;
    std::map<std::string, int> expected;
  };
  const std::map<std::string, int> tokens = {{"dog", 2}, {"cat", 1}, {"good", 2}, {"movie", 2}};
  std::map<std::string, int> with_facts = tokens;
  // "good movie" is new to the tokens: counted, and raised by its second match;
  // the fact "cat" leaves the token's count as it was.
  with_facts["good movie"] = 2;
  const row rows[] = {
      {"tokens only", letters, nullptr, nullptr, tokens},
      {"the concept set alone matches dog twice", nullptr, nullptr, set, {{"dog", 2}}},
      {"a concept match equal to a counted token leaves its count", letters, nullptr, set, tokens},
      {"facts", letters, facts, nullptr, with_facts},
      {"both", letters, facts, set, with_facts},
  };
  for (const row& c : rows) {
    uint32_t occurrences = 0;
    EXPECT_EQ(counted(text, c.tokens, nullptr, nullptr, &occurrences, c.facts, c.set), c.expected) << c.what;
    uint32_t total = 0;
    for (auto& e : c.expected) total += (uint32_t)e.second;
    EXPECT_EQ(occurrences, total) << c.what;
  }
  free_tokenizer_o(letters, 0);
  free_li(facts, facts->owner);
  free_concepts(set, 0);
  for (size_t i = 0; i < errors.size(); i++) ADD_FAILURE() << errors[i].first << ": " << errors[i].second;
}

TEST(SamStatFeatures, UniversalTaggerPath) {
  // A bundle of the H tagger over the Chinese lattice tokenizer: its words are
  // the features, stop words excepted.
  using namespace uhtagger_kit;
  capture_errors errors;
  uhtagger* u = kind0(h_model(), c_mdic_tokenizer());
  stopwords* s = new_empty_stopwords();
  add_stopword(s, "barks");
  uint32_t occ = 0;
  std::map<std::string, int> got = counted("中国人民 dog barks 人民", nullptr, nullptr, s, &occ, nullptr, nullptr, u);
  EXPECT_EQ(got, (std::map<std::string, int>{{"中国", 1}, {"人民", 2}, {"dog", 1}}));
  EXPECT_EQ(occ, 4u);
  free_stopwords(s, 0);
  free_uhtagger(u, 0);
  EXPECT_TRUE(errors.empty());
}
