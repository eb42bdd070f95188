/*
 * Runs the record actions on match records written by hand, so an action can be checked without a
 * trigger-set pass in front of it. A test fills a text, adds concept items, appends records to the
 * state's first match list and evaluates them, then reads back the items, argument links,
 * removals, coreference links and second-pass path they left. Records stay in the list after a
 * run, so a test that evaluates new ones first sets record_count to 0. The captured-concept test
 * near the end goes through the matching passes instead, with a one-sequence trigger set.
 */
#include "rules/rule_sets/li_actions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "containers/hash/hash_long.h"
#include "containers/static_hash/static_hash_long.h"
#include "automata/at_l44/at_l44.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/trigset_machine_fixture.h"
#include "test_support.h"

namespace {

constexpr uint32_t GE = 100000100;

// Match records written by hand, as the trigger-set machine leaves them.
struct actions_fixture : machine_fixture {
  // Concept names go into the rule set's alphabet before any text is filled:
  // text labels are numbered after them.
  actions_fixture() {
    // A test that asks for a concept name missing from this list has to add it here, or the name
    // would get its label after the text's alphabet was synced.
    for (const char* n : {"A","B","C","D","F","G","I","K","L","M","N","O","P","Q","R","S","V","W","X","Y","Z","A1","A2","PERSON","REF","HIDDEN","SHOWN","CITY","STEM","OTHER","FIRST","SECOND","LONG","SHORT","HIGH","LOW"}) concept_id(n);
    // A fresh ti: the chained alphabet takes the base size at its first sync.
    free_ti(t, rules, t->owner);
    t = new_ti();
    sync_alph_ti(t, rules->alphabet);
  }
  li_context* context = new_li_context();
  ~actions_fixture() { free_li_context(context, 0); }

  // A record appended to the first match list; memory is top of the stack first.
  li_match_record* record(uint32_t type, uint32_t program, const std::vector<uint32_t>& memory,
                          const std::vector<uint32_t>& params = {}) {
    // created counts the record objects the list holds, record_count those in use. After
    // record_count is set to 0 the next record therefore takes over slot 0 instead of allocating.
    li_match_list* l = state->first_list;
    uint32_t i = l->record_count;
    li_match_record* r;
    if (i < l->created) {
      r = (li_match_record*)get_ptr_array(l->records, i);
    } else {
      r = new_li_match_record();
      set_ptr_array(l->records, i, r);
      l->created++;
    }
    // A reused object still holds the memory and parameters of its last use; the appends below
    // start at memory_count and param_count, so both have to be back at zero first.
    clear_li_match_record(r);
    r->program_type = type;
    r->program = program;
    // Actions read the memory from this position on, so 0 puts the label, or the capture mark
    // before it, first.
    r->read_position = 0;
    for (uint32_t v : memory) set_int_array(r->memory, r->memory_count++, (int32_t)v);
    for (uint32_t v : params) set_int_array(r->params, r->param_count++, (int32_t)v);
    l->record_count++;
    return r;
  }
  // A group's memory entries for items given in text order: last first, then the end mark.
  static std::vector<uint32_t> group(std::vector<uint32_t> ids) {
    // Items 7, 8 in text order become 8, 7, GE, the order in which popping a stack yields them.
    std::vector<uint32_t> out(ids.rbegin(), ids.rend());
    out.push_back(GE);
    return out;
  }
  // Joins the head and the groups into one memory: cat({{L}, group({7, 8})}) gives L, 8, 7, GE.
  static std::vector<uint32_t> cat(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  // Looks the item up by label and position together, since the label alone cannot tell equal
  // words apart, such as the two x of "x y x z".
  uint32_t word_item(uint32_t k) { return item_at(get_int_array(t->word_labels, k), k); }
  int32_t evaluate() { return evaluate_nodes_li(state->first_list, t, rules, context, state); }
  // The removed array may be shorter than the item count; an id beyond its length counts as not
  // removed, and the length test has to come before the read.
  bool removed(uint32_t id) { return t->removed->len > id && t->removed->buf[id]; }
  // The labels of the single path of the second-pass trigger set.
  std::vector<uint32_t> second_path() {
    std::vector<uint32_t> path;
    // Follows the first transition out of each state, from state 0 to a state that has none. The
    // result describes the whole set only while it holds a single path without a loop; an empty
    // set gives an empty vector.
    at_l44* au = state->first_list->second_set->automaton;
    uint32_t s = 0;
    while (at_l44_trans* x = first_trans_at_l44(au, s)) {
      path.push_back(x->label);
      s = x->arrival;
    }
    return path;
  }
  // The range is half open: words(1, 3) gives the labels of words 1 and 2.
  std::vector<uint32_t> words(uint32_t from, uint32_t to) {
    std::vector<uint32_t> out;
    for (uint32_t k = from; k < to; k++) out.push_back((uint32_t)get_int_array(t->word_labels, k));
    return out;
  }
  // Active items of label, as [start,end) pairs.
  std::vector<std::pair<uint32_t, uint32_t>> spans(uint32_t label) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    // Walks in id order, so the item added last comes last; tests rely on this when they take
    // back().
    for (uint32_t i = 0; i < t->item_count; i++) {
      ti_item* it = get_item_ti(t, i);
      // Rejected duplicates keep their slot with the active flag down, so the flag has to be
      // tested as well as the removal.
      if (it->active && !removed(i) && it->label == label) out.emplace_back(it->start, it->end);
    }
    return out;
  }
  // Null when no item has the label, which callers test before reading fields. Several items fail
  // the test and the last of them is returned.
  ti_item* only(uint32_t label) {
    ti_item* found = nullptr;
    for (uint32_t i = 0; i < t->item_count; i++) {
      ti_item* it = get_item_ti(t, i);
      if (it->active && !removed(i) && it->label == label) {
        EXPECT_EQ(found, nullptr) << "more than one item of the label";
        found = it;
      }
    }
    return found;
  }
  // Only the number of links matters to the tests, so the listed ids go into an array that is
  // freed at once.
  uint32_t links_of(uint32_t fact) {
    int_array* out = new_int_array(8);
    uint32_t n = list_arg_links_ti(out, fact, t);
    free_array(out);
    return n;
  }
};

// The group covers words 3 to 6, the span [3, 7), so its inner positions 4, 5 and 6 get blocked
// while its edges 3 and 7 stay free. Items [2, 4) and [5, 6) end at an inner position and go; [0,
// 3), [7, 9) and word 2, which is [2, 3), do not and stay.
TEST(LiActions, NoBreakBlocksInnerPositionsAndRemovesItemsEndingThere) {
  capture_errors errors;
  actions_fixture f;
  f.fill("a b c d e f g h i j");
  uint32_t X = f.concept_id("X"), Y = f.concept_id("Y"), Z = f.concept_id("Z"), W = f.concept_id("W"),
           F = f.concept_id("F"), L = f.concept_id("L");
  uint32_t ends_at_4 = f.add(X, 2, 4), starts_at_5 = f.add(Y, 5, 6), before = f.add(Z, 0, 3),
           after = f.add(W, 7, 9);
  // The fact is filled in before it is added, because the argument link needs the id that adding
  // returns. It ends at 6 like its argument, so both are expected to go.
  ti_item* fact = new_item_ti(f.t);
  fact->label = F, fact->start = 5, fact->end = 6, fact->origin = TI_ORIGIN_FACT;
  uint32_t fact_id = add_item_ti(f.t, fact);
  add_arg_link_ti(f.t, 1, fact_id, starts_at_5);

  f.record(LIT_PROGT_NO_BREAK, 10,
           actions_fixture::cat({{L}, actions_fixture::group({f.word_item(3), f.word_item(4), f.word_item(5),
                                                               f.word_item(6)})}));
  EXPECT_EQ(f.evaluate(), 1);
  for (uint32_t p = 0; p < 10; p++) EXPECT_EQ(get_int_array(f.t->blocked, p) != 0, p >= 4 && p <= 6) << p;
  EXPECT_TRUE(f.removed(ends_at_4));
  EXPECT_TRUE(f.removed(starts_at_5));
  EXPECT_TRUE(f.removed(fact_id));
  EXPECT_TRUE(f.removed(f.word_item(4)));
  EXPECT_FALSE(f.removed(before));
  EXPECT_FALSE(f.removed(after));
  EXPECT_FALSE(f.removed(f.word_item(2)));
  EXPECT_TRUE(f.removed(f.word_item(3)));  // [3, 4) ends at 4
  // Nothing new may start inside the span.
  EXPECT_EQ(f.add(X, 5, 8), 0u);
  EXPECT_TRUE(errors.empty());
}

TEST(LiActions, RemoveItemAddsTheRemovePathOnlyWithCapture) {
  capture_errors errors;
  // Each round has its own fixture, so the second-pass set starts empty and a path found there can
  // only come from this round's record.
  for (bool capture : {false, true}) {
    actions_fixture f;
    f.fill("a b c d e");
    uint32_t X = f.concept_id("X");
    uint32_t x1 = f.add(X, 1, 2), x2 = f.add(X, 2, 3);
    // The capture mark sits on top of the label; the rest of the record is the same in both
    // rounds, so the mark alone decides about the path.
    std::vector<uint32_t> head = capture ? std::vector<uint32_t>{LI_TOP_EXPORT, X} : std::vector<uint32_t>{X};
    f.record(LIT_PROGT_REMOVE_ITEM, 10, actions_fixture::cat({head, actions_fixture::group({x1, x2})}));
    EXPECT_EQ(f.evaluate(), 1);
    EXPECT_TRUE(f.removed(x1));
    EXPECT_TRUE(f.removed(x2));
    // second_pass is the flag that says the second set has been given something to match; a plain
    // removal has to leave it at 0.
    EXPECT_EQ(f.state->first_list->second_pass, capture ? 1u : 0u);
    if (capture) {
      std::vector<uint32_t> want = {27, X, 21, 2, 4, X, 5, X, 3, 2};
      // The removed items covered words 1 and 2, so the path spells out those two words; its last
      // value equals the record's program, 10.
      for (uint32_t w : f.words(1, 3)) want.push_back(w);
      for (uint32_t v : {3, 22, 7, 30, 10}) want.push_back(v);
      EXPECT_EQ(f.second_path(), want);
    } else {
      EXPECT_TRUE(f.second_path().empty());
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST(LiActions, ConceptSequenceAddsOnceMapsItsLabelAndCapturesAPath) {
  capture_errors errors;
  actions_fixture f;
  f.fill("a b c d e f");
  uint32_t C = f.concept_id("C"), D = f.concept_id("D"), M = f.concept_id("M");
  // C is listed in the id map as M.
  hash_long* map = new_hash_long(5);
  set_hash_long(map, C, M);
  // The static map is built from the hash, which is freed right after, and it has to be in place
  // before the action runs because the label is mapped there.
  f.rules->concept_map = new_static_hash_long(map);
  free_hash_long(map);

  std::vector<uint32_t> g = actions_fixture::group({f.word_item(2), f.word_item(3)});
  // The record is kept and run directly, not through evaluate, so the action's own return value
  // can be seen and the same record run twice.
  li_match_record* r = f.record(LIT_PROGT_CONCEPT_SEQUENCE, 30, actions_fixture::cat({{C}, g}));
  EXPECT_EQ(run_concept_sequence_li(r, f.t, f.rules, f.context, f.state), 1);
  ti_item* it = f.only(M);
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->start, 2u);
  // Words 2 and 3 give [2, 4): the end is one past the last word of the group.
  EXPECT_EQ(it->end, 4u);
  EXPECT_EQ(it->origin, (uint32_t)TI_ORIGIN_CONCEPT);
  // The item's priority is the record's program value, 30.
  EXPECT_EQ(it->priority, 30u);
  EXPECT_TRUE(f.spans(C).empty());
  // The same match again: nothing new, and it does not count as run.
  uint32_t count = f.t->item_count;
  // Puts the record back to its start; the first run read through the label and the group, and a
  // second run has to find them again.
  r->read_position = 0;
  EXPECT_EQ(run_concept_sequence_li(r, f.t, f.rules, f.context, f.state), 0);
  EXPECT_EQ(f.spans(M).size(), 1u);
  f.state->first_list->record_count = 0;
  f.record(LIT_PROGT_CONCEPT_SEQUENCE, 30, actions_fixture::cat({{C}, g}));
  // The list's one record repeats the known concept and returns 0, so no record counts as run and
  // evaluate returns 0 too.
  EXPECT_EQ(f.evaluate(), 0);
  // A rejected item may still take up a slot, so the count may grow although M keeps a single
  // active span.
  EXPECT_GE(f.t->item_count, count);

  // With capture: the path 2 4 words 5 label 3 7 29 weight, then the program.
  f.state->first_list->record_count = 0;
  // The rule id parameter is expected in two places: as the rule of the new item, and copied to
  // the end of the follow-up path, so that items found by that path can carry 77 as well.
  f.record(LIT_PROGT_CONCEPT_SEQUENCE, 40,
           actions_fixture::cat({{LI_TOP_EXPORT, D}, actions_fixture::group({f.word_item(4), f.word_item(5)})}),
           {LI_TOP_RULEID, 77});
  EXPECT_EQ(f.evaluate(), 1);
  EXPECT_EQ(f.state->first_list->second_pass, 1u);
  std::vector<uint32_t> want = {2, 4};
  for (uint32_t w : f.words(4, 6)) want.push_back(w);
  for (uint32_t v : {5u, D, 3u, 7u, 29u, 40u, (uint32_t)LI_TOP_RULEID, 77u}) want.push_back(v);
  EXPECT_EQ(f.second_path(), want);
  ASSERT_NE(f.only(D), nullptr);
  EXPECT_EQ(f.only(D)->rule, 77u);
  EXPECT_TRUE(errors.empty());
}

TEST(LiActions, InternalConceptAddsOneUniqueItem) {
  capture_errors errors;
  actions_fixture f;
  f.fill("a b c d");
  uint32_t I = f.concept_id("I");
  // Both records are in the list before the single evaluate call, so the second one meets the item
  // the first has just made, and [1, 3) must still appear once.
  for (int k = 0; k < 2; k++)
    f.record(LIT_PROGT_INTERNAL_CONCEPT, 12,
             actions_fixture::cat({{I}, actions_fixture::group({f.word_item(1), f.word_item(2)})}));
  EXPECT_EQ(f.evaluate(), 1);
  EXPECT_EQ(f.spans(I), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 3}}));
  EXPECT_TRUE(errors.empty());
}

TEST(LiActions, FactsFromGroupsAndFromArgumentSpecifications) {
  capture_errors errors;
  actions_fixture f;
  f.fill("a b c d e f g h");
  uint32_t P = f.concept_id("P"), A1 = f.concept_id("A1"), A2 = f.concept_id("A2");
  auto w = [&](uint32_t k) { return f.word_item(k); };

  // Without specifications: each group is one argument.
  f.record(LIT_PROGT_PREDICATE_SEQUENCE, 15,
           actions_fixture::cat({{P, A2}, actions_fixture::group({w(5), w(6)}), {A1},
                                 actions_fixture::group({w(1)})}));
  EXPECT_EQ(f.evaluate(), 1);
  // Words 5 and 6 give argument A2 at [5, 7) and word 1 gives A1 at [1, 2). The fact runs from the
  // lowest start to the highest end of its arguments, hence [1, 7).
  ti_item* fact = f.only(P);
  ASSERT_NE(fact, nullptr);
  EXPECT_EQ(fact->origin, (uint32_t)TI_ORIGIN_FACT);
  EXPECT_EQ(fact->start, 1u);
  EXPECT_EQ(fact->end, 7u);
  EXPECT_EQ(fact->priority, 15u);
  EXPECT_EQ(f.links_of(fact->id), 2u);
  for (uint32_t link = 0; link < f.t->links->count; link++) {
    uint32_t of, arg, number;
    ASSERT_EQ(get_arg_link_ti(f.t, link, &of, &arg, &number), 1);
    EXPECT_EQ(of, fact->id);
    EXPECT_EQ(number, 1u);
    // The links lead to new items of argument origin, not to the word items listed in the record.
    EXPECT_EQ(get_item_ti(f.t, arg)->origin, (uint32_t)TI_ORIGIN_ARGUMENT);
  }
  EXPECT_EQ(f.spans(A1), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}}));
  EXPECT_EQ(f.spans(A2), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 7}}));
  ASSERT_NE(f.only(A1), nullptr);
  EXPECT_EQ(f.only(A1)->origin, (uint32_t)TI_ORIGIN_ARGUMENT);

  // The same fact again adds neither arguments nor links.
  uint32_t items = f.t->item_count;
  uint32_t link_count = f.t->links->count;
  f.state->first_list->record_count = 0;
  f.record(LIT_PROGT_PREDICATE_SEQUENCE, 15,
           actions_fixture::cat({{P, A2}, actions_fixture::group({w(5), w(6)}), {A1},
                                 actions_fixture::group({w(1)})}));
  f.evaluate();
  EXPECT_EQ(f.spans(P).size(), 1u);
  EXPECT_EQ(f.spans(A1).size(), 1u);
  EXPECT_EQ(f.t->links->count, link_count);
  EXPECT_GT(f.t->item_count, items);  // records were made, but stay inactive

  // A code-67 label leaves its arguments out of the span; 32 values are kept as key arguments.
  uint32_t Q = f.concept_id("Q");
  f.state->first_list->record_count = 0;
  // A2 covers words 6 and 7, [6, 8), and A1 covers word 2, [2, 3). With A2 left out the fact is
  // [2, 3); with both it would be [2, 8).
  f.record(LIT_PROGT_PREDICATE_SEQUENCE, 15,
           actions_fixture::cat({{Q, A2}, actions_fixture::group({w(6), w(7)}), {A1},
                                 actions_fixture::group({w(2)})}),
           {LI_TOP_Q, A1, LI_TOP_O, A2});
  f.evaluate();
  ti_item* q = f.only(Q);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->start, 2u);
  EXPECT_EQ(q->end, 3u);
  // Key arguments take two steps to read: the index maps the fact's id to an entry, the entry
  // gives a count and a first offset, and the values start at that offset.
  uint32_t entry = find_hash_long(q->id, f.t->sequence_index);
  ASSERT_NE(entry, QB_ABSENT);
  EXPECT_EQ(get_int_array(f.t->sequence_counts, entry), 1);
  EXPECT_EQ((uint32_t)get_int_array(f.t->sequence_values, (uint32_t)get_int_array(f.t->sequence_first, entry)), A1);

  // Specifications: one group, two arguments at positions (0..1) and (3..3) of it;
  // the arguments are items of their own and the label-item pairs are recorded.
  uint32_t R = f.concept_id("R");
  f.state->first_list->record_count = 0;
  // After the start mark, 1 is the number of groups and 2 the number of arguments in it. Positions
  // count in text order although memory holds the group backwards: A1 at 0 to 1 is words 2 and 3,
  // [2, 4), and A2 at 3 to 3 is word 5, [5, 6). The fact itself covers the whole group, [2, 6).
  f.record(LIT_PROGT_PREDICATE_SEQUENCE, 20,
           actions_fixture::cat({{R, R}, actions_fixture::group({w(2), w(3), w(4), w(5)})}),
           {LI_TOP_RULE_PARAMS, LI_TOP_RULEID, 9, LI_TOP_RULE_START_PARAMS, 1, 2, A1, 0, 1, A2, 3, 3,
            LI_TOP_RULE_END_PARAMS});
  f.evaluate();
  ti_item* r = f.only(R);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->start, 2u);
  EXPECT_EQ(r->end, 6u);
  EXPECT_EQ(r->rule, 9u);
  EXPECT_EQ(f.links_of(r->id), 2u);
  // A1 and A2 items of the earlier facts are still active, so the one made here is the last in the
  // list.
  EXPECT_EQ(f.spans(A1).back(), (std::pair<uint32_t, uint32_t>{2, 4}));
  EXPECT_EQ(f.spans(A2).back(), (std::pair<uint32_t, uint32_t>{5, 6}));
  EXPECT_NE(find_hash_long(r->id, f.t->pairs->keys), QB_ABSENT);
  EXPECT_TRUE(errors.empty());
}

TEST(LiActions, UniqueFactWithEqualArgumentTextsIsDropped) {
  capture_errors errors;
  actions_fixture f;
  f.fill("x y x z");
  uint32_t P = f.concept_id("P"), A = f.concept_id("A");
  auto w = [&](uint32_t k) { return f.word_item(k); };
  // Words 2 and 0 are two different items that both read x, so the fact can only be rejected by
  // comparing texts, not ids.
  f.record(LIT_PROGT_PREDICATE_SEQUENCE_UNIQ, 5,
           actions_fixture::cat({{P, A}, actions_fixture::group({w(2)}), {A}, actions_fixture::group({w(0)})}));
  f.evaluate();
  EXPECT_TRUE(f.spans(P).empty());
  // The argument items must not outlive the dropped fact.
  EXPECT_TRUE(f.spans(A).empty());
  // Different texts: the fact stays.
  f.state->first_list->record_count = 0;
  f.record(LIT_PROGT_PREDICATE_SEQUENCE_UNIQ, 5,
           actions_fixture::cat({{P, A}, actions_fixture::group({w(3)}), {A}, actions_fixture::group({w(0)})}));
  f.evaluate();
  EXPECT_EQ(f.spans(P).size(), 1u);
  EXPECT_TRUE(errors.empty());
}

TEST(LiActions, CorefSequenceLinksTheReferenceToTheCanonicalItem) {
  capture_errors errors;
  actions_fixture f;
  f.fill("john smith said he left");
  uint32_t C = f.concept_id("PERSON"), R = f.concept_id("REF");
  auto w = [&](uint32_t k) { return f.word_item(k); };
  // _c{john smith} said _ref{he}
  f.record(LIT_PROGT_COREF_SEQUENCE, 10,
           actions_fixture::cat({{C}, actions_fixture::group({w(0), w(1), w(2), w(3)})}),
           {LI_TOP_C_MARKER, 0, 1, LI_TOP_REF_MARKER, R, 3, 3});
  // Positions 0 to 1 of the group are words 0 and 1, so the canonical item is [0, 2). Its marker
  // names no label and it takes the record's own, C; the reference marker names R and takes
  // position 3, the word "he".
  EXPECT_EQ(f.evaluate(), 1);
  ti_item* c = f.only(C);
  ti_item* r = f.only(R);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(c->start, 0u);
  EXPECT_EQ(c->end, 2u);
  // The table maps an item's id to that of its canonical item. The canonical item maps to itself,
  // so looking up either one gives the same id.
  EXPECT_EQ(find_hash_long(r->id, f.state->coref_links), c->id);
  EXPECT_EQ(find_hash_long(c->id, f.state->coref_links), c->id);
  EXPECT_TRUE(errors.empty());
}

TEST(LiActions, CanonicalLinksFollowTheirDirection) {
  capture_errors errors;
  // (direction, canonical item start) -> linked
  struct row {
    // QB_ABSENT stands for a record without a direction marker, which links even with the
    // canonical item behind the new one.
    uint32_t direction;
    uint32_t canonical_start;
    bool linked;
  } rows[] = {
      {LI_TOP_REF_FOLLOW_MARKER, 0, true},   // the new item follows K
      {LI_TOP_REF_FOLLOW_MARKER, 4, false},
      {LI_TOP_REF_PRECEDE_MARKER, 4, true},  // K follows the new item
      {LI_TOP_REF_PRECEDE_MARKER, 0, false},
      {QB_ABSENT, 4, true},
  };
  for (const row& x : rows) {
    actions_fixture f;
    f.fill("a b c d e f");
    uint32_t K = f.concept_id("K"), C = f.concept_id("C");
    // The new item is [2, 4), so a canonical item at word 0 lies wholly before it and one at word
    // 4 wholly after it.
    uint32_t k = f.add(K, x.canonical_start, x.canonical_start + 1);
    std::vector<uint32_t> params = {LI_TOP_CANONICAL_ITEM, k};
    if (x.direction != QB_ABSENT) params.push_back(x.direction);
    f.record(LIT_PROGT_CONCEPT_SEQUENCE, 10,
             actions_fixture::cat({{C}, actions_fixture::group({f.word_item(2), f.word_item(3)})}), params);
    f.evaluate();
    ti_item* c = f.only(C);
    // When the direction does not fit, the concept item itself must be missing, not just its link.
    EXPECT_EQ(c != nullptr, x.linked) << x.direction << " " << x.canonical_start;
    if (c) {
      EXPECT_EQ(find_hash_long(c->id, f.state->coref_links), k);
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST(LiActions, CorefRulePicksTheGroupWithTheExpectedLabels) {
  capture_errors errors;
  actions_fixture f;
  f.fill("a b c d e f");
  uint32_t C = f.concept_id("C"), N = f.concept_id("N"), V = f.concept_id("V"), G = f.concept_id("G");
  uint32_t n = f.add(N, 4, 5), v = f.add(V, 1, 2);
  // Two groups read, one expected (labels N): group 0 of the markers is the one holding N.
  std::vector<uint32_t> params = {LI_TOP_START_OR_UNLESS_TYPE, 1, 1, N, LI_TOP_END_OR_UNLESS_TYPE,
                                  LI_TOP_C_MARKER, 0, 0, 0};
  // The group holding v at [1, 2) comes first in memory, yet marker group 0 means the first
  // expected group, the one with label N. C therefore lands on n at [4, 5).
  f.record(LIT_PROGT_COREF_RULE, 10,
           actions_fixture::cat({{C, G}, actions_fixture::group({v}), {G}, actions_fixture::group({n})}), params);
  f.evaluate();
  EXPECT_EQ(f.spans(C), (std::vector<std::pair<uint32_t, uint32_t>>{{4, 5}}));
  // No group carries the expected label: the marker is skipped.
  uint32_t X = f.concept_id("X");
  f.state->first_list->record_count = 0;
  // Index 3 is the expected label inside the parameters, so only the label changes and the marker
  // stays as it was.
  params[3] = X;
  uint32_t D = f.concept_id("D");
  f.record(LIT_PROGT_COREF_RULE, 10,
           actions_fixture::cat({{D, G}, actions_fixture::group({v}), {G}, actions_fixture::group({n})}), params);
  f.evaluate();
  EXPECT_TRUE(f.spans(D).empty());
  EXPECT_TRUE(errors.empty());
}

// The machine's own records through the matching passes: a concept found
// after "x" is captured, and its follow-up path finds "a b" again without it.
TEST(LiActions, CapturedConceptIsFoundAgainBySecondPass) {
  capture_errors errors;
  actions_fixture f;
  uint32_t C = f.concept_id("C");
  f.fill("x a b y a b");
  uint32_t x = f.label("x"), a = f.label("a"), b = f.label("b");
  // Only the items between the push marks reach the record, so x is needed for the match but is no
  // part of the concept. C and then the capture mark are pushed last and so lie on top of the
  // memory, the order the hand-written records use.
  li_trigset* set = trigset_of_sequences({{LI_TOP_START_MATCH, x, LI_TOP_START_PUSH, a, b, LI_TOP_END_PUSH, C,
                                           LI_TOP_EXPORT, LI_TOP_END_MATCH, LI_TOP_SET_PROG_POINTER,
                                           LIT_PROGT_CONCEPT_SEQUENCE, 10}});
  f.rules->extra = set;
  EXPECT_EQ(match_trigsets_li(f.state, f.t, f.rules, f.context), 1);
  EXPECT_EQ(f.state->first_list->second_pass, 1u);
  // The sequence itself matches only words 1 and 2, after x. Words 4 and 5 follow y, so [4, 6) can
  // come only from the follow-up path.
  EXPECT_EQ(f.spans(C), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 3}, {4, 6}}));
  EXPECT_TRUE(errors.empty());
}

TEST(LiActions, StopFlagEndsTheLoopAndReportsOnce) {
  capture_errors errors;
  actions_fixture f;
  f.fill("a b c");
  uint32_t I = f.concept_id("I");
  f.record(LIT_PROGT_INTERNAL_CONCEPT, 1, actions_fixture::cat({{I}, actions_fixture::group({f.word_item(0)})}));
  std::atomic_ref<uint32_t>(f.state->stop).store(1);
  // Emptied so that the text counted below comes from the two calls that follow.
  clear_d_string(f.state->message);
  EXPECT_EQ(f.evaluate(), 0);
  EXPECT_EQ(f.evaluate(), 0);
  EXPECT_TRUE(f.spans(I).empty());
  std::string message(f.state->message->buf, f.state->message->len);
  // First and last occurrence at the same place means there is no second one. This also holds when
  // the text is missing, which the next check rules out.
  EXPECT_EQ(message.find("timed out"), message.rfind("timed out"));
  EXPECT_NE(message.find("timed out"), std::string::npos);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
