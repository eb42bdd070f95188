/*
 * Exercises the occurrence store, the rule hits accumulator and the node pool against small rule
 * sets built from a test_rules_spec. Records made by rec go in under a rule term, land in the slot
 * of that term's rule, and are read back by slot through records_of to be compared word for word.
 * The order is the same throughout the store tests: build the rules, clear the store with them,
 * add, then look up. The last test runs the longer path, from the store through the rule hits into
 * a result, twice over the same objects.
 */
#include "categorize/rule_match/mcat_occurrences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_occurrences_test_rules.h"
#include "categorize/rule_match/mcat_result.h"
#include "test_support.h"

namespace {

// Same value as the store's answer for a rule without a slot and as the "no field weight" index in
// a record, so one constant serves both kinds of check.
constexpr uint32_t ABSENT = 100000000;

// One record: (term, start, end, sentence, paragraph, field, weight, source, weight index, field paragraph).
std::vector<uint32_t> rec(uint32_t start, uint32_t end, uint32_t field = 0, uint32_t weight_index = ABSENT) {
  // Word 0 stays 0 because the store and the accumulator write the term they are called with.
  // Sentence and paragraph are 0 too, and the weight word is 1.
  return {0, start, end, 0, 0, field, 1, 0, weight_index, 0};
}

// Reads back what the store holds for a rule as one flat vector, ten words per record. A rule that
// is no candidate gives an empty vector, so tests can compare it with an empty expectation without
// asking for the slot first.
std::vector<uint32_t> records_of(mcat_occurrences* s, uint32_t rule) {
  uint32_t slot = get_slot_mcat_occurrences(s, rule);
  if (slot == ABSENT) return {};
  int_array* out = new_int_array(10);
  uint32_t n = get_records_mcat_occurrences(out, slot, s, nullptr);
  // The items pointer is taken after the lookup, which may have to grow the array well past the 10
  // words it was created with. The copy lets the array be freed here.
  std::vector<uint32_t> v((uint32_t*)out->items, (uint32_t*)out->items + 10 * n);
  free_array(out);
  return v;
}

// Owns one store, context and rule set for a test and frees all three as owner 0. Pass it by
// reference: a copy would hold the same pointers and free them again. The rules are filled in by
// the test, since each needs its own spec.
struct store_world {
  mcat_occurrences* store = new_mcat_occurrences();
  mcatrules_context* context = new_mcatrules_context();
  mcatrules* rules = nullptr;
  ~store_world() {
    free_mcat_occurrences(store, 0);
    free_mcatrules_context(context, 0);
    free_mcatrules(rules, 0);
  }
  uint32_t add(uint32_t term, const std::vector<uint32_t>& records) {
    // The record count comes from the vector's length, so a batch must be a multiple of ten words;
    // an empty one would ask for an existence record. The engine is null in these tests.
    return add_mcat_occurrences(store, term, (uint32_t)records.size() / 10, records.data(), context, rules, nullptr);
  }
};

// Terms 0, 1 belong to rule 0, term 2 to rule 1, term 3 to rule 3, term 4 to rule 5.
test_rules_spec five_rules() {
  test_rules_spec s;
  s.term_rules = {0, 0, 1, 3, 5};
  // Ids 0 to 5 count as rules although 2 and 4 have no term, which leaves gaps between rule ids
  // and slots.
  s.rule_count = 6;
  return s;
}

TEST(McatOccurrences, AddingFollowsActivityRequestsAndLevels) {
  // spec adjusts the five_rules description before the rules are built from it, act adds the
  // occurrences and check looks at the store afterwards.
  struct row {
    const char* name;
    std::function<void(test_rules_spec&)> spec;
    std::function<void(store_world&)> act;
    std::function<void(store_world&)> check;
  };
  const std::vector<row> rows = {
      {"an inactive term is dropped and its rule is no candidate",
       [](test_rules_spec& s) { s.active = {1, 1, 0, 1, 1}; },
       [](store_world& w) { EXPECT_EQ(0u, w.add(2, rec(1, 1))); },
       [](store_world& w) {
         EXPECT_EQ(0u, w.store->candidate_count);
         EXPECT_EQ(ABSENT, get_slot_mcat_occurrences(w.store, 1));
         EXPECT_EQ(0u, get_level_count_mcat_occurrences(w.store, 0));
       }},
      {"only requested rules take occurrences",
       [](test_rules_spec&) {},
       [](store_world& w) {
         // With rule 3 requested, the list is no longer empty and begins to filter. Term 4 belongs
         // to rule 5 and is dropped without using up a slot, so rule 3 still gets slot 0.
         add_rule_mcatrules_context(w.context, 3, 0);
         EXPECT_EQ(0u, w.add(4, rec(1, 1)));
         EXPECT_EQ(1u, w.add(3, rec(2, 2)));
       },
       [](store_world& w) {
         EXPECT_EQ(1u, w.store->candidate_count);
         EXPECT_EQ(ABSENT, get_slot_mcat_occurrences(w.store, 5));
         EXPECT_EQ(0u, get_slot_mcat_occurrences(w.store, 3));
       }},
      {"no record gives one existence record",
       [](test_rules_spec&) {},
       [](store_world& w) { EXPECT_EQ(1u, add_mcat_occurrences(w.store, 1, 0, nullptr, w.context, w.rules, nullptr)); },
       [](store_world& w) {
         // An existence record holds the term and the absent field paragraph; the other words are
         // 0, including the weight and the weight index, unlike in a record from rec.
         EXPECT_EQ((std::vector<uint32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, ABSENT}), records_of(w.store, 0));
       }},
      {"word 0 becomes the term, records keep their order, slots their first-come order",
       [](test_rules_spec&) {},
       [](store_world& w) {
         // The first call brings two records at positions 5 and 1, a later one position 3. The 77
         // in word 0 must not survive.
         std::vector<uint32_t> two = rec(5, 6);
         two[0] = 77;
         auto second = rec(1, 2);
         two.insert(two.end(), second.begin(), second.end());
         EXPECT_EQ(2u, w.add(2, two));
         EXPECT_EQ(1u, w.add(0, rec(9, 9)));
         EXPECT_EQ(1u, w.add(2, rec(3, 3)));
       },
       [](store_world& w) {
         // Rule 1 reads back starts 5, 1, 3: arrival order, not position order, and unbroken by
         // the record of rule 0 stored in between.
         std::vector<uint32_t> got = records_of(w.store, 1);
         ASSERT_EQ(30u, got.size());
         EXPECT_EQ((std::vector<uint32_t>{2, 5, 2, 1, 2, 3}),
                   (std::vector<uint32_t>{got[0], got[1], got[10], got[11], got[20], got[21]}));
         // Rule 1 came first and has slot 0, rule 0 has slot 1. Index 2 is one past the end of the
         // level's list and gives the absent value.
         EXPECT_EQ(2u, get_level_count_mcat_occurrences(w.store, 0));
         EXPECT_EQ(0u, get_level_slot_mcat_occurrences(w.store, 0, 0));
         EXPECT_EQ(1u, get_level_slot_mcat_occurrences(w.store, 0, 1));
         EXPECT_EQ(ABSENT, get_level_slot_mcat_occurrences(w.store, 0, 2));
       }},
      {"a rule at macro level 1 goes to level 1's slots",
       [](test_rules_spec& s) { s.macro_levels = {0, 1, 0, 0, 0, 1}; },
       [](store_world& w) {
         // Rules 1, 0 and 5 open slots 0, 1 and 2 in that order, while the levels split them:
         // level 0 lists slot 1, level 1 lists slots 0 and 2.
         w.add(2, rec(1, 1));
         w.add(0, rec(2, 2));
         w.add(4, rec(3, 3));
       },
       [](store_world& w) {
         EXPECT_EQ(1u, get_level_count_mcat_occurrences(w.store, 0));
         EXPECT_EQ(2u, get_level_count_mcat_occurrences(w.store, 1));
         EXPECT_EQ(get_slot_mcat_occurrences(w.store, 0), get_level_slot_mcat_occurrences(w.store, 0, 0));
         EXPECT_EQ(get_slot_mcat_occurrences(w.store, 5), get_level_slot_mcat_occurrences(w.store, 1, 1));
       }},
      {"in a one-level set a rule's level is never read",
       [](test_rules_spec&) {},
       [](store_world& w) {
         w.add(2, rec(1, 1));
         w.add(4, rec(3, 3));
       },
       [](store_world& w) { EXPECT_EQ(2u, get_level_count_mcat_occurrences(w.store, 0)); }},
      {"a rule id beyond the rule count still takes a slot, found again later",
       [](test_rules_spec& s) { s.rule_count = 4; },
       [](store_world& w) {
         // Rule 5 lies beyond a rule count of 4, so this covers the lookup for ids outside the
         // direct index. The third call must find the slot opened here instead of opening another.
         w.add(4, rec(1, 1));
         w.add(0, rec(2, 2));
         w.add(4, rec(3, 3));
       },
       [](store_world& w) {
         EXPECT_EQ(2u, w.store->candidate_count);
         EXPECT_EQ(0u, get_slot_mcat_occurrences(w.store, 5));
         EXPECT_EQ(1u, get_slot_mcat_occurrences(w.store, 0));
         EXPECT_EQ(2u, records_of(w.store, 5).size() / 10);
       }},
      {"the term mask of a slot covers the 64 terms from the lowest asked for",
       [](test_rules_spec&) {},
       [](store_world& w) {
         w.add(1, rec(1, 1));
         auto two = rec(2, 2), third = rec(3, 3);
         two.insert(two.end(), third.begin(), third.end());
         w.add(0, two);
       },
       [](store_world& w) {
         // The slot holds term 1 once and term 0 twice. From term 0 both bits are set, giving 3;
         // from term 1 only bit 0 is, since term 0 lies below the range. The returned count is 3
         // either way because it covers the whole slot.
         uint64_t mask = 0;
         EXPECT_EQ(3u, get_terms_mask_mcat_occurrences(w.store, 0, 0, &mask));
         EXPECT_EQ(3u, mask);
         EXPECT_EQ(3u, get_terms_mask_mcat_occurrences(w.store, 0, 1, &mask));
         EXPECT_EQ(1u, mask);
         // Slot 7 was not opened. The mask still holds 1 from the call before, so reading 0
         // afterwards shows that it is written even when there is nothing to report.
         EXPECT_EQ(0u, get_terms_mask_mcat_occurrences(w.store, 7, 0, &mask));
         EXPECT_EQ(0u, mask);
       }},
      {"a term beyond the set is dropped",
       [](test_rules_spec&) {},
       [](store_world& w) { EXPECT_EQ(0u, w.add(5, rec(1, 1))); },
       [](store_world& w) { EXPECT_EQ(0u, w.store->candidate_count); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    store_world w;
    test_rules_spec s = five_rules();
    r.spec(s);
    w.rules = make_test_rules(s);
    // Clearing comes after the rules are built and before the first add, because it sets up the
    // slot counts for the macro levels of this rule set.
    clear_mcat_occurrences(w.store, w.rules);
    r.act(w);
    r.check(w);
  }
}

TEST(McatOccurrences, ClearEmptiesTheDocumentAndKeepsCapacity) {
  store_world w;
  test_rules_spec s = five_rules();
  s.macro_levels = {0, 1, 0, 0, 0, 1};
  w.rules = make_test_rules(s);
  clear_mcat_occurrences(w.store, w.rules);
  w.add(0, rec(1, 1));
  w.add(4, rec(2, 2));
  clear_mcat_occurrences(w.store, w.rules);
  EXPECT_EQ(0u, w.store->candidate_count);
  EXPECT_EQ(0u, get_level_count_mcat_occurrences(w.store, 0));
  EXPECT_EQ(0u, get_level_count_mcat_occurrences(w.store, 1));
  EXPECT_EQ(ABSENT, get_slot_mcat_occurrences(w.store, 0));
  w.add(4, rec(7, 7));
  // Rule 5 had slot 1 in the first document and gets slot 0 now: slots are numbered afresh after a
  // clear.
  EXPECT_EQ(0u, get_slot_mcat_occurrences(w.store, 5));
  EXPECT_EQ(1u, records_of(w.store, 5).size() / 10);
  // Rule 0 held slot 0 in the first document: that must not make it a candidate now.
  EXPECT_EQ(ABSENT, get_slot_mcat_occurrences(w.store, 0));
  EXPECT_EQ(1u, w.store->candidate_count);
}

TEST(McatOccurrences, FullStoreDropsAndWarnsOncePerDocument) {
  capture_errors errors;
  store_world w;
  w.rules = make_test_rules(five_rules());
  // The limit stops an add only once the stored data has passed it. Two records make 88 bytes, so
  // the third is still taken and brings the total to 132; the fourth to tenth are dropped.
  w.store->record_limit = 100;  // three records of 44 bytes pass it
  // The second pass shows that clearing both makes room again and lets the warning be given once
  // more, so the error list grows by one per document, not by one per dropped record.
  for (int doc = 0; doc < 2; doc++) {
    clear_mcat_occurrences(w.store, w.rules);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < 10; i++) kept += w.add(i % 2, rec(i, i));
    EXPECT_EQ(3u, kept);
    EXPECT_EQ(3u, records_of(w.store, 0).size() / 10);
    ASSERT_EQ((size_t)doc + 1, errors.size());
    EXPECT_EQ(1u, errors[doc].first);
    EXPECT_EQ("Occurrence store full: occurrences dropped.", errors[doc].second);
  }
}

// The weights come from the context's field weights, looked up by each record's weight index; an
// absent index counts as 1.0. For indexes 0, 1, 0, mode 1 gives 2.0 + 0.5 = 2.5, the repeated
// field adding nothing. For 0, 0, mode 2 gives 2.0 + 2.0 = 4.0.
TEST(McatOccurrences, RuleHitsFoldRecordsPerTermWithFieldWeights) {
  mcatrules_context* c = new_mcatrules_context();
  add_field_weight_mcatrules_context(c, "title", 2.0f);  // index 0
  add_field_weight_mcatrules_context(c, "body", 0.5f);   // index 1
  mcat_rule_hits* h = new_mcat_rule_hits();
  struct row {
    uint32_t mode;
    std::vector<uint32_t> weight_indexes;  // records of term 7, then one of term 9 (index 1)
    float weight7;
  };
  // Mode 1 counts each field once; mode 2 every occurrence; other modes keep no weight.
  const std::vector<row> rows = {
      {1, {0, 0}, 2.0f}, {2, {0, 0}, 4.0f}, {1, {0, 1, 0}, 2.5f}, {2, {ABSENT, 1}, 1.5f},
      {1, {ABSENT, ABSENT}, 1.0f}, {0, {0, 0}, 0.0f}, {4, {0, 1}, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode << " with " << r.weight_indexes.size() << " records");
    clear_mcat_rule_hits(h);
    uint32_t i = 0;
    for (uint32_t index : r.weight_indexes) {
      std::vector<uint32_t> one = rec(i, i + 1, 0, index);
      // Weight words 4, 5, 6 differ per record, so the check for 4 below proves that the first one
      // is kept. They have no part in the accumulated weight.
      one[6] = 4 + i;
      i++;
      ASSERT_EQ(1, add_mcat_rule_hits(h, 7, one.data(), 1, r.mode, c));
    }
    std::vector<uint32_t> nine = rec(50, 51, 0, 1);
    // Term 9 follows term 7 because records must arrive in increasing term order. Its
    // keep_positions is 0, so it gets an entry and a weight but no stored record.
    ASSERT_EQ(1, add_mcat_rule_hits(h, 9, nine.data(), 0, r.mode, c));
    ASSERT_EQ(2u, h->entry_count);
    EXPECT_EQ(7, h->terms->items[0]);
    EXPECT_EQ((int32_t)r.weight_indexes.size(), h->counts->items[0]);
    EXPECT_EQ(4, h->first_weights->items[0]);
    EXPECT_EQ((int32_t)r.weight_indexes[0], h->first_weight_indexes->items[0]);
    EXPECT_FLOAT_EQ(r.weight7, h->weights->items[0]);
    // In the row with indexes 0, 1, 0, term 7 has already counted field 1, yet term 9 still gets
    // its 0.5: the set of counted fields starts over with each entry.
    EXPECT_FLOAT_EQ(r.mode == 1 || r.mode == 2 ? 0.5f : 0.0f, h->weights->items[1]);
    // Kept positions store the records of term 7 only (term 9 came without).
    EXPECT_EQ((int32_t)r.weight_indexes.size(), h->record_counts->items[0]);
    EXPECT_EQ(0, h->record_counts->items[1]);
    EXPECT_EQ(10 * r.weight_indexes.size(), h->words_used);
    // rec left word 0 at 0, so the 7 here was written from the term argument. The next check reads
    // the start word of the second stored record, ten words on; every row has at least two records
    // for term 7.
    EXPECT_EQ(7, h->records->items[0]);
    EXPECT_EQ(1, h->records->items[10 + 1]);
  }
  free_mcat_rule_hits(h, 0);
  free_mcatrules_context(c, 0);
}

TEST(McatOccurrences, NodePoolHandsOutTheSameStatesAgain) {
  mcat_node_pool* p = new_mcat_node_pool();
  mcat_node_state* a = take_mcat_node_pool(p);
  mcat_node_state* b = take_mcat_node_pool(p);
  ASSERT_TRUE(a && b && a != b);
  EXPECT_FLOAT_EQ(1.0f, a->weight);
  EXPECT_EQ(0u, a->count);
  // A changed weight marks the state, to show below that emptying the pool hands it out again
  // without resetting it. Whoever takes a state must set up the fields it relies on.
  a->weight = 0.25f;
  empty_mcat_node_pool(p);
  EXPECT_EQ(a, take_mcat_node_pool(p));
  EXPECT_EQ(b, take_mcat_node_pool(p));
  EXPECT_FLOAT_EQ(0.25f, a->weight);
  mcat_node_state* c = take_mcat_node_pool(p);
  EXPECT_EQ(3u, p->allocated);
  EXPECT_EQ(c, get_mcat_node_pool(p, 2));
  // Three states exist, so index 2 is the last valid one.
  EXPECT_EQ(nullptr, get_mcat_node_pool(p, 3));
  // A state shared elsewhere loses one reference and survives the pool.
  b->count = 2;
  free_mcat_node_pool(p, 7);  // another owner: nothing
  EXPECT_EQ(3u, p->allocated);
  free_mcat_node_pool(p, 0);
  EXPECT_EQ(1u, b->count);
  // A count of 0 is what a fresh state has, so the next free releases it instead of just lowering
  // the count.
  b->count = 0;
  // b now belongs to the test alone; release its arrays through a pool of its own.
  mcat_node_pool* q = new_mcat_node_pool();
  set_ptr_array(q->nodes, 0, b);
  // Storing the pointer is not enough: allocated tells how many states the pool has created, and
  // no take call raised it for this one.
  q->allocated = 1;
  free_mcat_node_pool(q, 0);
}

// Records of two rules arrive interleaved, one or several per call, while the
// record data grows many times over: each rule reads back its own in arrival
// order, with the term of its call, and its term mask holds both terms.
TEST(McatOccurrences, InterleavedRecordsReadBackInArrivalOrderAcrossGrowth) {
  store_world w;
  w.rules = make_test_rules(five_rules());
  std::vector<uint32_t> want0, want1;
  for (uint32_t i = 0; i < 200; i++) {
    // Calls cycle through terms 1, 0 and 2, so rule 0 receives two of every three. With 1 to 4
    // records per call, the 200 calls store 500 records, or 20000 bytes at 40 each.
    uint32_t term = i % 3 == 0 ? 1 : i % 3 == 1 ? 0 : 2;  // terms 0, 1 -> rule 0; term 2 -> rule 1
    std::vector<uint32_t> batch;
    for (uint32_t k = 0; k <= i % 4; k++) {
      std::vector<uint32_t> one = rec(i, i + k);
      one[0] = 77;  // the store writes the term over it
      batch.insert(batch.end(), one.begin(), one.end());
      // The batch was copied with 77 in word 0; the expectation gets the real term.
      one[0] = term;
      (term == 2 ? want1 : want0).insert((term == 2 ? want1 : want0).end(), one.begin(), one.end());
    }
    ASSERT_EQ(batch.size() / 10, w.add(term, batch));
  }
  EXPECT_EQ(2u, w.store->candidate_count);
  EXPECT_EQ(want0, records_of(w.store, 0));
  EXPECT_EQ(want1, records_of(w.store, 1));
  uint64_t mask = 0;
  EXPECT_EQ(want0.size() / 10, get_terms_mask_mcat_occurrences(w.store, get_slot_mcat_occurrences(w.store, 0), 0, &mask));
  EXPECT_EQ(3u, mask);
}

// Hundreds of rules open their slots over three documents, well past the room the
// store starts with, their terms arriving in a scrambled order, some calls with no
// records (one existence record each). Every rule reads back its own records in
// arrival order, its term mask, and the level lists the slots in opening order; a
// later, smaller document sees nothing of the earlier ones.
TEST(McatOccurrences, ManySlotsOpenAcrossGrowthAndDocuments) {
  constexpr uint32_t RULES = 700;
  test_rules_spec spec;
  // Rule r owns terms 2r and 2r + 1, so 700 rules have 1400 terms and term / 2 gives the rule
  // back.
  for (uint32_t t = 0; t < 2 * RULES; t++) spec.term_rules.push_back(t / 2);
  spec.rule_count = RULES;
  store_world w;
  w.rules = make_test_rules(spec);
  for (uint32_t doc = 0; doc < 3; doc++) {
    clear_mcat_occurrences(w.store, w.rules);
    uint32_t rules_used = doc == 2 ? 150 : RULES;
    std::vector<std::vector<uint32_t>> want(RULES);
    std::vector<uint32_t> opened;
    // A fixed seed per document makes the sequence differ between documents yet repeat on every
    // run. The unsigned multiplication below wraps, which is well defined.
    uint32_t x = 12345 + doc;
    for (uint32_t call = 0; call < 3 * rules_used; call++) {
      x = x * 1103515245u + 12345u;
      // The shift skips the lowest bits, which repeat with short periods in this kind of
      // generator.
      uint32_t term = (x >> 8) % (2 * rules_used), rule = term / 2;
      // Calls 3, 10, 17 and so on pass no records; the others pass 1 to 3.
      uint32_t n = call % 7 == 3 ? 0 : 1 + (x >> 20) % 3;
      std::vector<uint32_t> batch;
      for (uint32_t k = 0; k < n; k++) {
        // The document number goes into the field word, so a record left over from an earlier
        // document would not match.
        std::vector<uint32_t> one = rec(call, call + k, doc);
        batch.insert(batch.end(), one.begin(), one.end());
        one[0] = term;
        want[rule].insert(want[rule].end(), one.begin(), one.end());
      }
      if (n == 0) want[rule].insert(want[rule].end(), {term, 0, 0, 0, 0, 0, 0, 0, 0, ABSENT});
      if (std::find(opened.begin(), opened.end(), rule) == opened.end()) opened.push_back(rule);
      ASSERT_EQ(n ? n : 1, add_mcat_occurrences(w.store, term, n, n ? batch.data() : nullptr, w.context, w.rules,
                                                nullptr));
    }
    ASSERT_EQ(opened.size(), w.store->candidate_count);
    ASSERT_EQ(opened.size(), get_level_count_mcat_occurrences(w.store, 0));
    for (uint32_t i = 0; i < opened.size(); i++) {
      // The set has a single macro level, so its list holds every slot, and the i-th entry must be
      // slot i, belonging to the i-th rule opened.
      uint32_t slot = get_level_slot_mcat_occurrences(w.store, 0, i);
      ASSERT_EQ(i, slot);
      ASSERT_EQ(slot, get_slot_mcat_occurrences(w.store, opened[i]));
    }
    // All 700 rules are checked even in the last document, which uses only 150: the rest must read
    // back empty although they had slots before.
    for (uint32_t rule = 0; rule < RULES; rule++) {
      ASSERT_EQ(want[rule], records_of(w.store, rule)) << "document " << doc << ", rule " << rule;
      if (want[rule].empty()) continue;
      uint64_t mask = 0, expected = 0;
      // Word 0 of every tenth word is the term, and subtracting the rule's first term gives bit 0
      // or 1. For rule 10, term 21 sets bit 1.
      for (size_t k = 0; k < want[rule].size(); k += 10) expected |= (uint64_t)1 << (want[rule][k] - 2 * rule);
      EXPECT_EQ(want[rule].size() / 10,
                get_terms_mask_mcat_occurrences(w.store, get_slot_mcat_occurrences(w.store, rule), 2 * rule, &mask));
      EXPECT_EQ(expected, mask) << "document " << doc << ", rule " << rule;
    }
  }
}

// Matching a document a second time over warm work objects allocates nothing:
// clearing, storing, folding and recording reuse what the first pass grew.
TEST(McatOccurrences, SecondDocumentAllocatesNothing) {
  test_rules_spec s = five_rules();
  s.metadata = {11, 12, 13, 14, 15};
  s.texts = {"alpha", "", "gamma", "", ""};
  s.trailers = {100, 101, 102, 103, 104, 105};
  mcatrules* r = make_test_rules(s);
  mcat_occurrences* store = new_mcat_occurrences();
  mcatrules_context* c = new_mcatrules_context();
  mcat_rule_hits* hits = new_mcat_rule_hits();
  mcat_result* result = new_mcat_result();
  int_array* slot_records = new_int_array(10);
  std::vector<uint32_t> many;
  for (uint32_t i = 0; i < 300; i++) {
    // Weight indexes 0 and 1 match the two field weights added below, and positions run up to 300,
    // within the 400 tokens given byte spans.
    std::vector<uint32_t> one = rec(i, i + 1, i % 3, i % 2);
    many.insert(many.end(), one.begin(), one.end());
  }
  add_field_weight_mcatrules_context(c, "a", 1.5f);
  add_field_weight_mcatrules_context(c, "b", 2.5f);
  auto document = [&] {
    clear_mcat_occurrences(store, r);
    clear_mcat_result(result);
    for (uint32_t k = 0; k < 400; k++) set_token_bytes_mcat_occurrences(store, k, 3 * k, 3 * k + 2);
    // Terms go in rising order, so the slot of rule 0 holds the 300 records of term 0 before those
    // of term 1. The fold below depends on that order.
    for (uint32_t t = 0; t < 5; t++) add_mcat_occurrences(store, t, 300, many.data(), c, r, nullptr);
    for (uint32_t slot = 0; slot < store->candidate_count; slot++) {
      clear_mcat_rule_hits(hits);
      // One array serves all slots and is overwritten from its start, so only the first n records
      // belong to the current slot.
      uint32_t n = get_records_mcat_occurrences(slot_records, slot, store, nullptr);
      for (uint32_t i = 0; i < n; i++)
        add_mcat_rule_hits(hits, slot_records->items[10 * i], (uint32_t*)slot_records->items + 10 * i, 1, 1, c);
      add_rule_mcat_result(result, (uint32_t)store->slot_rules->items[slot], 1.0f);
      add_rule_positions_mcat_result(result, n, (uint32_t*)slot_records->items, 1,
                                     (uint32_t)store->slot_rules->items[slot], slot, store, r, c, 0,
                                     nullptr, nullptr);
      list_recorded_mcat_result(result, slot);
    }
    sort_spans_mcat_result(result);
  };
  document();
  uint32_t first_rules = result->nb_rules;
  // Installed after the first pass, which is allowed to allocate while the work objects grow. The
  // count is read and the hooks removed before the checks, so only the second pass is measured.
  counting_hooks::install();
  document();
  uint64_t calls = counting_hooks::calls();
  counting_hooks::remove();
  EXPECT_EQ(0u, calls);
  // Five terms over rules 0, 1, 3 and 5 give four matched rules, which shows that the passes did
  // real work and that zero allocations do not come from an empty document.
  EXPECT_EQ(4u, first_rules);
  EXPECT_EQ(first_rules, result->nb_rules);
  free_array(slot_records);
  free_mcat_result(result, 0);
  free_mcat_rule_hits(hits, 0);
  free_mcatrules_context(c, 0);
  free_mcat_occurrences(store, 0);
  free_mcatrules(r, 0);
}

}  // namespace
