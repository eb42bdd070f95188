#include "rules/rule_sets/li_select.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "containers/hash/hash_long.h"
#include "containers/static_hash/static_hash_long.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_result.h"
#include "rules/rule_sets/li_result_test_util.h"
#include "rules/rule_sets/trigset_machine_fixture.h"
#include "test_support.h"

namespace {

struct select_fixture : machine_fixture {
  // Concept names go into the rule set's alphabet before any text is filled:
  // text labels are numbered after them.
  select_fixture() {
    for (const char* n : {"A","B","C","D","F","G","I","K","L","M","N","O","P","Q","R","S","V","W","X","Y","Z","A1","A2","PERSON","REF","HIDDEN","SHOWN","CITY","STEM","OTHER","FIRST","SECOND","LONG","SHORT","HIGH","LOW"}) concept_id(n);
    // A fresh ti: the chained alphabet takes the base size at its first sync.
    free_ti(t, rules, t->owner);
    t = new_ti();
    sync_alph_ti(t, rules->alphabet);
  }
  li_context* context = new_li_context();
  li_result* result = new_li_result();
  ~select_fixture() {
    free_li_result(result, 0);
    free_li_context(context, 0);
  }
  uint32_t item(uint32_t label, uint32_t start, uint32_t end, uint32_t priority, uint32_t origin = 1) {
    ti_item* it = new_item_ti(t);
    it->label = label, it->start = start, it->end = end, it->priority = priority, it->origin = origin;
    it->sentence = (uint32_t)get_int_array(t->word_sentences, start);
    return add_item_ti(t, it);
  }
  uint32_t fact(uint32_t label, std::vector<std::pair<uint32_t, uint32_t>> args, uint32_t arg_label) {
    uint32_t s = args[0].first, e = args[0].second;
    for (auto& a : args) s = std::min(s, a.first), e = std::max(e, a.second);
    uint32_t f = item(label, s, e, 10, TI_ORIGIN_FACT);
    for (auto& a : args) add_arg_link_ti(t, 1, f, item(arg_label, a.first, a.second, 10, TI_ORIGIN_ARGUMENT));
    return f;
  }
  void select(int32_t mode, int32_t same_span = 0) {
    reset_li_result(result);
    context->selection_mode = mode;
    context->same_span = same_span;
    select_results_li(result, t, rules, context, state);
  }
  // "name:start-end" of every concept output, in output order.
  std::vector<std::string> concepts() { return li_test::concept_tokens(result); }
};

TEST(LiSelect, ModesResolveOverlaps) {
  capture_errors errors;
  struct item_row {
    const char* name;
    uint32_t start, end, priority;
  };
  struct row {
    int32_t mode;
    int32_t same_span;
    std::vector<item_row> items;
    std::vector<std::string> want;  // sorted
  } rows[] = {
      // mode 1: the longer wins whatever the priority
      {1, 0, {{"LONG", 4, 7, 1}, {"SHORT", 5, 6, 50}}, {"LONG"}},
      // mode 2: the higher priority wins over the longer
      {2, 0, {{"HIGH", 1, 3, 20}, {"LOW", 1, 4, 10}}, {"HIGH"}},
      // mode 3: the higher priority, then the shorter
      {3, 0, {{"A", 1, 4, 10}, {"B", 2, 3, 10}}, {"B"}},
      // mode 0: overlapping items all go out
      {0, 0, {{"A", 1, 4, 10}, {"B", 2, 3, 10}}, {"A", "B"}},
      // same-span switch: equal spans both out, a third overlapping differently not
      {1, 1, {{"A", 2, 4, 10}, {"B", 2, 4, 5}, {"C", 3, 5, 1}}, {"A", "B"}},
      {1, 0, {{"A", 2, 4, 10}, {"B", 2, 4, 5}}, {"A"}},
      // modes 2 and 3 also want the same priority
      {2, 1, {{"A", 2, 4, 10}, {"B", 2, 4, 5}}, {"A"}},
      {2, 1, {{"A", 2, 4, 10}, {"B", 2, 4, 10}}, {"A", "B"}},
      {3, 1, {{"A", 2, 4, 10}, {"B", 2, 4, 10}}, {"A", "B"}},
      {3, 1, {{"A", 2, 4, 7}, {"B", 2, 4, 10}}, {"B"}},
      // ties on everything go to the smaller item id
      {1, 0, {{"FIRST", 2, 4, 10}, {"SECOND", 2, 4, 10}}, {"FIRST"}},
  };
  for (const row& r : rows) {
    select_fixture f;
    f.fill("a b c d e f g h i");
    for (const item_row& i : r.items) f.item(f.concept_id(i.name), i.start, i.end, i.priority);
    f.select(r.mode, r.same_span);
    std::vector<std::string> got;
    for (std::string s : f.concepts()) got.push_back(s.substr(0, s.find(':')));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, r.want) << "mode " << r.mode << " same span " << r.same_span << " first " << r.items[0].name;
  }
  EXPECT_TRUE(errors.empty());
}

TEST(LiSelect, OutputRestrictionCoversTokensOnlyInModeThree) {
  capture_errors errors;
  for (int32_t mode : {1, 2, 3}) {
    select_fixture f;
    f.fill("a b c d e");
    uint32_t hidden = f.concept_id("HIDDEN"), shown = f.concept_id("SHOWN");
    f.rules->enabled = new_hash_long(5);
    set_hash_long(f.rules->enabled, shown, 1);
    f.rules->nb_enabled = 1;
    f.item(hidden, 1, 4, 50);
    f.item(shown, 2, 3, 10);
    f.select(mode);
    std::vector<std::string> want = mode == 3 ? std::vector<std::string>{} : std::vector<std::string>{"SHOWN:2-3"};
    EXPECT_EQ(f.concepts(), want) << mode;
  }
  EXPECT_TRUE(errors.empty());
}

TEST(LiSelect, FactDedupActivationStemmingCanonicalAndCoref) {
  capture_errors errors;
  select_fixture g;
  // The same argument texts in the other order: two facts for the text items,
  // one once de-duplicated.
  g.fill("x y y x");
  uint32_t P2 = g.concept_id("P"), A2 = g.concept_id("A");
  g.fact(P2, {{0, 1}, {1, 2}}, A2);
  g.fact(P2, {{2, 3}, {3, 4}}, A2);
  g.select(0);
  EXPECT_EQ(get_nb_facts_li_result(g.result), 2u);
  g.context->fact_dedup = 1;
  g.select(0);
  EXPECT_EQ(get_nb_facts_li_result(g.result), 1u);
  // A fact label outside the fact activation set gives no fact.
  add_second_activation_li_context(g.context, g.rules->alphabet, "A");
  clear_hash_string(g.t->fact_keys);
  g.select(0);
  EXPECT_EQ(get_nb_facts_li_result(g.result), 0u);

  select_fixture h;
  h.fill("new york city");
  uint32_t C = h.concept_id("CITY"), S = h.concept_id("STEM"), O = h.concept_id("OTHER");
  hash_long* stems = new_hash_long(5);
  set_hash_long(stems, S, 1);
  h.rules->stemming = new_static_hash_long(stems);
  free_hash_long(stems);
  uint32_t city = h.item(C, 0, 2, 10);
  h.item(S, 2, 3, 10);
  uint32_t other = h.item(O, 2, 3, 10);
  h.context->canonical_concepts = new_hash_long(5);
  set_hash_long(h.context->canonical_concepts, C, 1);
  h.context->coref_switch = 1;
  set_hash_long(h.state->coref_links, other, city);
  h.select(0);
  EXPECT_EQ(h.concepts(), (std::vector<std::string>{"CITY:0-2", "OTHER:2-3"}));
  d_string_holder text;
  EXPECT_EQ(get_concept_canonical_li_result(text.s, 0, h.result), 1);
  EXPECT_EQ(text.text(), "new#york");
  EXPECT_EQ(get_concept_coref_li_result(text.s, 1, h.result), 1);
  EXPECT_EQ(text.text(), "new york");
  // The concept activation set filters concepts.
  add_activation_li_context(h.context, h.rules->alphabet, "OTHER");
  h.select(0);
  EXPECT_EQ(h.concepts(), (std::vector<std::string>{"OTHER:2-3"}));
  EXPECT_TRUE(errors.empty());
}

TEST(LiSelect, StopFlagSelectsNothingAndReportsOnce) {
  capture_errors errors;
  select_fixture f;
  f.fill("a b c");
  f.item(f.concept_id("A"), 0, 1, 10);
  clear_d_string(f.state->message);
  std::atomic_ref<uint32_t>(f.state->stop).store(1);
  f.select(1);
  f.select(1);
  EXPECT_TRUE(f.concepts().empty());
  std::string message(f.state->message->buf, f.state->message->len);
  EXPECT_NE(message.find("timed out"), std::string::npos);
  EXPECT_EQ(message.find("timed out"), message.rfind("timed out"));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
