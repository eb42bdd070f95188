/*
 * Runs the fact rule walk on small graphs and rules built by hand, and checks the matches, the
 * items and relations added, and the stop at the node budget. Each test builds a graph first,
 * because the rules are then compiled over that graph's own run alphabet and so share its label
 * numbers. The rules go into the fixture's engine, and the walk writes into the matches of the
 * fixture's work state. Tests end with the fixture's drop, which frees rules and graph before the
 * destructor frees the rest.
 */
#include "facts/engine/lei_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_rules.h"
#include "facts/engine/text_item_graph.h"
#include "facts/relations/ssem_db.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// A graph whose token i carries one item per label of tokens[i].
text_item_graph* graph_of(const std::vector<std::vector<const char*>>& tokens) {
  text_item_graph* g = new_text_item_graph();
  reset_text_text_item_graph(g, "");
  // Engines number their symbols in a dictionary alphabet.
  fsobject* view = get_fso_text_item_graph(g);
  view->setAlph(view, 0, init_alp_dic_d143(new_alp_dic_d143(100)));
  for (uint32_t i = 0; i < tokens.size(); i++)
    for (const char* label : tokens[i]) {
      // Item i spans tokens i to i + 1, so several labels of one token become parallel items
      // between the same two positions.
      text_item* x = new_item_text_item_graph(g, TEXT_ITEM_WORD, i, i + 1, label_text_item_graph(g, label), 1);
      add_item_text_item_graph(g, x);
    }
  return g;
}

// One rule step from state to state: the label it reads and the output it writes. A null output
// means that the step marks no argument.
struct rule_trans {
  uint32_t from;
  const char* label;
  const char* output;
  uint32_t to;
};

// Fact rules from a two-band source over the graph's run alphabet.
fact_rules* rules_of(text_item_graph* g, const std::vector<rule_trans>& ts, const std::vector<uint32_t>& finals,
                     ssem_db* db) {
  alph_o* run = get_fso_text_item_graph(g)->getAlph(get_fso_text_item_graph(g), 0);
  // The graph's own hold on its run alphabet, which the rule automata share.
  add_ref_alph_o(run);
  // Both bands use the graph's alphabet, so a rule label and an item label with the same text get
  // the same number, which is what the walk compares.
  alph_o* bands[2] = {run, run};
  fsobject* src = new_fso_from_alphs(2, bands, 1);
  uint32_t n = 0;
  // States are not listed, so their number comes from the highest one named: a last transition
  // from 3 to 4 gives n = 5. They must exist before transitions are added.
  for (const rule_trans& t : ts) n = std::max(n, std::max(t.from, t.to) + 1);
  for (uint32_t s = 0; s < n; s++) src->addState(src);
  for (const rule_trans& t : ts) {
    // Adding a label the graph already holds has to give its existing number, or the rule could
    // not match the item.
    uint32_t l[2] = {run->add(run, t.label), t.output ? run->add(run, t.output) : ABSENT};
    src->addTrans(src, t.from, l, t.to);
  }
  for (uint32_t f : finals) src->setStateType(src, f, 1);
  if (src->syncCounts) src->syncCounts(src);
  fsobject* four = convert_fact_rules_fso(src, "WORKS_FOR");
  release_or_destroy_fso(src);
  return build_fact_rules(four, db, run);
}

// The destructor does not free a test's graph, so drop has to run before the fixture goes out of
// scope.
struct fixture {
  capture_errors errors;
  d_string_holder name{16};
  ssem_db* db = build_predicate_ssem_db(name.s, "WORKS_FOR(PERSON,COMPANY)");
  lei_d* engine = new_lei_d();
  lei_walk* walk = new_lei_walk();
  // The rules share the graph's alphabet: they go first.
  void drop(text_item_graph* g) {
    free_fact_rules(engine->facts, 0);
    // The engine outlives the rules and is freed in the destructor, so it must not keep a pointer
    // to them.
    engine->facts = nullptr;
    free_text_item_graph(g, engine, 0);
  }
  ~fixture() {
    free_lei_walk(walk, 0);
    engine->relations = nullptr;
    free_lei_d(engine, 0);
    free_ssem_db(db, 0);
  }
};

TEST(LeiWalk, FinalStateInsideALongerPathGivesTwoMatches) {
  fixture fx;
  text_item_graph* g = graph_of({{"john"}, {"works"}, {"for"}, {"acme"}});
  // Rule states 2 and 4 are both final, so the single path through the four tokens is recorded at
  // depth 2 and again at depth 4.
  fx.engine->facts = rules_of(g,
                              {{0, "john", "PERSON-1", 1},
                               {1, "works", nullptr, 2},
                               {2, "for", nullptr, 3},
                               {3, "acme", "COMPANY-2", 4}},
                              {2, 4}, fx.db);
  ASSERT_NE(fx.engine->facts, nullptr);
  uint32_t items_before = g->item_count;
  fact_matches* m = fx.walk->matches;
  ASSERT_EQ(walk_fact_rules(m, 0, g, fx.engine, fx.walk), 2u);
  add_facts_fact_rules(g, fx.engine, m);
  // Depth-first: the longer path's nodes are pushed last, so either order may come; find each.
  uint32_t short_match = get_int_array(m->step_counts, 0) == 2 ? 0 : 1, long_match = 1 - short_match;
  ASSERT_EQ(get_int_array(m->step_counts, short_match), 2);
  ASSERT_EQ(get_int_array(m->step_counts, long_match), 4);
  // The short match is a prefix of the long one, so their first two steps must agree in all five
  // values.
  for (uint32_t s = 0; s < 2; s++)
    for (uint32_t w = 0; w < FACT_MATCH_STEP_WORDS; w++)
      EXPECT_EQ(get_step_fact_matches(m, short_match, s, w), get_step_fact_matches(m, long_match, s, w));
  EXPECT_EQ(get_int_array(m->start_tokens, long_match), 0);
  EXPECT_EQ(get_int_array(m->end_tokens, long_match), 4);
  EXPECT_EQ(get_int_array(m->end_tokens, short_match), 2);
  EXPECT_EQ(get_step_fact_matches(m, long_match, 0, 3), FACT_ARGUMENT_CODE);
  EXPECT_EQ(get_step_fact_matches(m, long_match, 3, 4), FACT_ARGUMENT_WEIGHT);
  EXPECT_EQ(get_step_fact_matches(m, long_match, 1, 3), 0u);
  EXPECT_EQ(get_step_fact_matches(m, long_match, 4, 0), ABSENT);

  // Facts and arguments: the short match marks one argument, the long two.
  uint32_t facts = 0, arguments = 0;
  // Ids from items_before on belong to items added after the graph was built, here the facts and
  // arguments.
  for (uint32_t id = items_before; id < g->item_count; id++) {
    text_item* x = get_item_text_item_graph(g, id);
    if (x->kind == TEXT_ITEM_FACT) {
      facts++;
      EXPECT_EQ(x->weight, 1000u);
      EXPECT_EQ(x->predicate, 0u);
      d_string_holder t(16);
      alph_o* run = get_fso_text_item_graph(g)->getAlph(get_fso_text_item_graph(g), 0);
      run->str(run, t.s, x->label);
      EXPECT_EQ(t.text(), "WORKS_FOR");
    }
    if (x->kind == TEXT_ITEM_ARGUMENT) arguments++;
  }
  EXPECT_EQ(facts, 2u);
  // "john" is an argument in both matches and "acme" only in the long one: 1 + 2 = 3.
  EXPECT_EQ(arguments, 3u);
  uint32_t argument_relations = 0;
  for (uint32_t i = 0; i < g->relation_count; i++)
    if (get_relation_kind_text_item_graph(g, i) == TEXT_RELATION_ARGUMENT) {
      argument_relations++;
      text_item* from = get_item_text_item_graph(g, get_relation_from_text_item_graph(g, i));
      text_item* to = get_item_text_item_graph(g, get_relation_to_text_item_graph(g, i));
      // The kind of the source tells the two relations apart: an argument points to the word it
      // consumed, a fact to its argument.
      if (from->kind == TEXT_ITEM_ARGUMENT) {
        EXPECT_EQ(to->kind, TEXT_ITEM_WORD);
        EXPECT_EQ(from->start, to->start);
        EXPECT_TRUE(from->position == 1 || from->position == 2);
      } else {
        EXPECT_EQ(from->kind, TEXT_ITEM_FACT);
        EXPECT_EQ(to->kind, TEXT_ITEM_ARGUMENT);
      }
    }
  // Three arguments with two relations each.
  EXPECT_EQ(argument_relations, 6u);
  for (size_t i = 0; i < fx.errors.size(); i++) ADD_FAILURE() << fx.errors[i].second;
  fx.drop(g);
}

TEST(LeiWalk, NoRulesNoMatchesAndPathsWithoutItems) {
  fixture fx;
  text_item_graph* g = graph_of({{"john"}, {"works"}});
  EXPECT_EQ(apply_fact_rules(g, fx.engine, fx.walk), 0u);
  // A path whose first step consumes no item starts at its first item.
  add_transition_text_item_graph(g, 0, ABSENT, 5, label_text_item_graph(g, "#wp"));
  // Together with the line above this makes a detour 0 to 5 to 1 around "john" whose two steps
  // carry no item.
  add_transition_text_item_graph(g, 5, ABSENT, 1, label_text_item_graph(g, "#wp"));
  fx.engine->facts = rules_of(g, {{0, "#wp", nullptr, 1}, {1, "#wp", nullptr, 2}, {2, "works", "PERSON-1", 3}},
                              {2, 3}, fx.db);
  ASSERT_NE(fx.engine->facts, nullptr);
  // The two-step path consumes no item: only the three-step one matches.
  ASSERT_EQ(walk_fact_rules(fx.walk->matches, 0, g, fx.engine, fx.walk), 1u);
  // All three steps are kept, including the two without an item, but the span 1 to 2 comes from
  // "works" alone.
  EXPECT_EQ(get_int_array(fx.walk->matches->step_counts, 0), 3);
  EXPECT_EQ(get_int_array(fx.walk->matches->start_tokens, 0), 1);
  EXPECT_EQ(get_int_array(fx.walk->matches->end_tokens, 0), 2);
  fx.drop(g);
}

TEST(LeiWalk, AlternativesOverParallelItemsStopAtTheBudget) {
  fixture fx;
  // Sixty tokens of four parallel items each; the first token also carries
  // "a", walked first, which ends a rule at once.
  std::vector<std::vector<const char*>> tokens(60, std::vector<const char*>{"x", "x", "x", "x"});
  // Added last, so its node is pushed last and popped first. Its match is therefore recorded
  // before the other paths use up the budget.
  tokens[0].push_back("a");
  text_item_graph* g = graph_of(tokens);
  // State 1 loops on "x" and is not final, so these paths multiply by four per token without
  // matching. Ten tokens would already need 4 + 16 + ... + 4^10 = 1398100 nodes, more than the
  // budget.
  fx.engine->facts =
      rules_of(g, {{0, "x", "PERSON-1", 1}, {1, "x", nullptr, 1}, {0, "a", "PERSON-1", 2}}, {2}, fx.db);
  ASSERT_NE(fx.engine->facts, nullptr);
  uint32_t found = walk_fact_rules(fx.walk->matches, 0, g, fx.engine, fx.walk);
  EXPECT_EQ(fx.walk->stopped, 1u);
  EXPECT_EQ(fx.walk->node_count, LEI_WALK_NODE_BUDGET);
  EXPECT_EQ(found, 1u);
  EXPECT_EQ(fx.walk->matches->count, 1u);
  EXPECT_EQ(get_int_array(fx.walk->matches->step_counts, 0), 1);
  ASSERT_EQ(fx.errors.size(), 1u);
  EXPECT_EQ(fx.errors[0].first, 1u);
  EXPECT_EQ(fx.errors[0].second, "The fact rule walk from state 0 stopped after 1000000 nodes.");
  // The next walk starts afresh.
  fx.errors.clear();
  // The matches are not cleared between the walks: this one again reports 1 found, while the table
  // then holds 2.
  uint32_t again = walk_fact_rules(fx.walk->matches, 0, g, fx.engine, fx.walk);
  EXPECT_EQ(again, 1u);
  EXPECT_EQ(fx.walk->matches->count, 2u);
  fx.drop(g);
}

}  // namespace
