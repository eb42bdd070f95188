#include "rules/rule_sets/li_classifier_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_long.h"
#include "automata/at_l44/at_l44.h"
#include "rules/rule_sets/trigset_machine_fixture.h"
#include "rules/rule_classifier/li_classifier_test_util.h"
#include "test_support.h"

namespace {

// The rule set's main classifier is the classifier sample (PERSON, ANIMAL;
// "/big/dog/" and "/dog/" terms, an annotated "/The/big/" entry with one
// ANIMAL group of term "a", a regex entry of ANIMAL), with the fixture's tokenizers.
struct pass_fixture : machine_fixture {
  uint32_t person, animal;
  pass_fixture() {
    person = concept_id("PERSON");
    animal = concept_id("ANIMAL");
    free_ti(t, rules, t->owner);
    t = new_ti();
    sync_alph_ti(t, rules->alphabet);
    li_classifier* old = rules->main_classifier;
    li_classifier* c = li_classifier_test::sample();
    std::swap(c->tokenizer, old->tokenizer);
    std::swap(c->sentence_tokenizer, old->sentence_tokenizer);
    std::swap(c->paragraph_tokenizer, old->paragraph_tokenizer);
    free_li_classifier(old, 0);
    rules->main_classifier = c;
  }
  // (label, start, end, first char, rule, priority, INFO text) of the items kind 1.
  using row = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, std::string>;
  std::vector<row> items() {
    std::vector<row> out;
    d_string* info = new_d_string(8);
    for (uint32_t i = 0; i < t->item_count; i++) {
      ti_item* it = get_item_ti(t, i);
      if (!it->active || it->origin != TI_ORIGIN_CONCEPT) continue;
      clear_d_string(info);
      if (it->info != QB_ABSENT) get_key_hash_string(info, it->info, t->infos);
      out.emplace_back(it->label, it->start, it->end, it->first_char, it->rule, it->priority,
                       it->info == QB_ABSENT ? "-" : std::string(info->buf, info->len));
    }
    free_d_string(info);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<uint32_t> second_path() {
    std::vector<uint32_t> path;
    at_l44* au = state->first_list->second_set->automaton;
    uint32_t s = 0;
    while (at_l44_trans* x = first_trans_at_l44(au, s)) {
      path.push_back(x->label);
      s = x->arrival;
    }
    return path;
  }
};

TEST(LiClassifierPass, MatchesBecomeItemsWithInfoRulesAndPaths) {
  capture_errors errors;
  pass_fixture f;
  hash_long* stems = new_hash_long(5);
  set_hash_long(stems, f.animal, 1);
  f.rules->stemming = new_static_hash_long(stems);
  free_hash_long(stems);
  f.fill("The big dog ate a dog");
  EXPECT_EQ(match_li_classifier_li(f.t, f.rules, nullptr, f.state), 0);
  using row = pass_fixture::row;
  uint32_t P = f.person, A = f.animal;
  std::vector<row> want = {
      row{P, 0, 2, 0, LI_CLASSIFIER_RULE, 10, "t"},               // annotated entry
      row{P, 1, 3, 4, LI_CLASSIFIER_RULE, 10, "x"},               // "big dog": PERSON
      row{P, 2, 3, 8, LI_CLASSIFIER_RULE, 10, "z"},               // "dog"
      row{P, 5, 6, 18, LI_CLASSIFIER_RULE, 10, "z"},
      row{A, 1, 3, 4, LI_MORPHOLOGY_EXPNASION_RULE, 10, "-"},     // its info id is PERSON's
      // The regex "big dog" gives an item equal to the one above: not added.
      // Its "dog" lies inside "big dog" and is not reported.
      row{A, 5, 6, 18, LI_REGEX_RULE, 10, "r"},
  };
  std::sort(want.begin(), want.end());
  EXPECT_EQ(f.items(), want);
  ASSERT_FALSE(errors.empty());
  for (size_t i = 0; i < errors.size(); i++) {
    EXPECT_EQ(errors[i].first, 0u);
    EXPECT_EQ(errors[i].second, "info id does not match with classifier id ");
  }
  // The annotated entry's group: its term "a", then ANIMAL, program type 29 and priority 10.
  EXPECT_EQ(f.state->first_list->second_pass, 1u);
  uint32_t a = (uint32_t)get_int_array(f.t->word_labels, 4);
  EXPECT_EQ(f.second_path(), (std::vector<uint32_t>{2, 4, a, 5, A, 3, 7, 29, 10}));
}

TEST(LiClassifierPass, UnknownGroupTermAddsNoPathAndNoClassifierAddsNothing) {
  capture_errors errors;
  pass_fixture f;
  li_classifier* c = f.rules->main_classifier;
  free_mem(c->token_texts);
  c->token_texts = li_classifier_test::bytes("q");  // not a word of the text
  f.fill("The big cat");
  match_li_classifier_li(f.t, f.rules, nullptr, f.state);
  EXPECT_EQ(f.state->first_list->second_pass, 0u);
  EXPECT_EQ(f.items().size(), 1u);  // the annotated entry alone
  EXPECT_TRUE(errors.empty());

  pass_fixture g;
  g.fill("The big dog");
  li_classifier* main = g.rules->main_classifier;
  g.rules->main_classifier = nullptr;
  uint32_t before = g.t->item_count;
  match_li_classifier_li(g.t, g.rules, nullptr, g.state);
  EXPECT_EQ(g.t->item_count, before);
  g.rules->main_classifier = main;
  EXPECT_TRUE(errors.empty());
}

}  // namespace
