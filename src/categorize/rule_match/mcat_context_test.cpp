/*
 * Exercises the matching context, the engine and the name list through their public calls, then
 * reads struct fields directly to check the state left behind. Rule requests are added first and
 * closed over their dependencies afterwards; marker tags come from the rule set's paragraph
 * splitter and are loaded into the context. The tests also fix what lookups answer for unknown
 * ids, and which side owns an object that one structure lends to another.
 */
#include "categorize/rule_match/mcat_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/hash/hash_string.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "extract/concepts/concepts.h"
#include "categorize/rule_match/mcat_occurrences_test_rules.h"
#include "test_support.h"

namespace {

// What find_hash_string gives for a missing key. The weight lookup below also receives it as an
// index, just as match_field passes it on for a field without a weight.
constexpr uint32_t ABSENT = 100000000;

// Copies only the first requested_count entries, read as unsigned, so that order and length are
// compared in one step.
std::vector<uint32_t> listed(const mcatrules_context* c) {
  return std::vector<uint32_t>((uint32_t*)c->requested_rules->items,
                               (uint32_t*)c->requested_rules->items + c->requested_count);
}

TEST(McatContext, ClosingTheRequestedListFollowsDependencies) {
  struct row {
    const char* name;
    std::vector<std::vector<uint32_t>> dependencies;  // per rule
    std::vector<uint32_t> requested;
    std::vector<uint32_t> closed;
    std::vector<uint32_t> flags;  // is_dependency of each closed entry
  };
  // In the first row rule 0 brings in 1 and 2, then 1 brings 3 and 2 brings 4, hence the order 0,
  // 1, 2, 3, 4. In the cycle, 1 brings 2 and 2 brings 0; rule 0 points back to 1, which is already
  // listed, so the walk ends.
  const std::vector<row> rows = {
      {"breadth first", {{1, 2}, {3}, {4}, {}, {}}, {0}, {0, 1, 2, 3, 4}, {0, 1, 1, 1, 1}},
      {"a cycle ends", {{1}, {2}, {0}}, {1}, {1, 2, 0}, {0, 1, 1}},
      {"a requested dependency stays requested", {{1}, {}, {1}}, {0, 1, 2}, {0, 1, 2}, {0, 0, 0}},
      {"a dependency requested later keeps its flag", {{1}, {}}, {0}, {0, 1}, {0, 1}},
      {"no dependency table", {}, {2}, {2}, {0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    test_rules_spec s;
    s.term_rules = {0};
    s.rule_count = 5;
    s.dependencies = r.dependencies;
    mcatrules* rules = make_test_rules(s);
    mcatrules_context* c = new_mcatrules_context();
    for (uint32_t rule : r.requested) EXPECT_EQ(1, add_rule_mcatrules_context(c, rule, 0));
    close_rules_mcatrules_context(c, rules);
    close_rules_mcatrules_context(c, rules);  // closing again adds nothing
    EXPECT_EQ(r.closed, listed(c));
    std::vector<uint32_t> flags;
    for (uint32_t rule : r.closed) flags.push_back(is_dependency_mcatrules_context(rule, c));
    EXPECT_EQ(r.flags, flags);
    add_rule_mcatrules_context(c, r.closed.back(), 0);  // already listed: unchanged
    EXPECT_EQ(r.flags.back(), is_dependency_mcatrules_context(r.closed.back(), c));
    // Rule 99 is not on the list, so both questions get 0 while the list has entries.
    EXPECT_EQ(0u, is_dependency_mcatrules_context(99, c));
    EXPECT_EQ(0u, is_requested_mcatrules_context(99, c));
    free_mcatrules_context(c, 0);
    free_mcatrules(rules, 0);
  }
  mcatrules_context* empty = new_mcatrules_context();
  // With nothing requested there is no restriction, so the same unlisted rule now counts as
  // requested.
  EXPECT_EQ(1u, is_requested_mcatrules_context(99, empty));
  free_mcatrules_context(empty, 0);
}

// Holds a rule set and a context for one test. The destructor frees just these two, so whatever
// hangs from the rule set must still be valid when the test ends.
struct paragraph_world {
  mcatrules* rules = new_mcatrules();
  mcatrules_context* context = new_mcatrules_context();
  // The separator cuts the string into two patterns. The second has text before its tag, so the
  // test also covers a tag that does not open its pattern.
  paragraph_world() { rules->paragraph_splitter = build_from_config_str_sentence_tkzo("<p>|x <div>", "|"); }
  ~paragraph_world() {
    free_mcatrules_context(context, 0);
    free_mcatrules(rules, 0);
  }
  bool has(const char* tag) { return find_hash_string(tag, context->marker_tags) != ABSENT; }
};

TEST(McatContext, ParagraphPatternsGiveTheirTags) {
  capture_errors errors;
  paragraph_world w;
  ASSERT_NE(nullptr, w.rules->paragraph_splitter);
  // The tag walk accepts this automaton format only; the next test swaps the format and gets an
  // error instead of tags.
  ASSERT_EQ((uint32_t)FSO_AT_L13, w.rules->paragraph_splitter->patterns->rev_fso->fso_type_code);
  set_paragraph_markers_to_ignore_tag_mcatrules_context(w.context, w.rules);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(1u, w.context->marker_tags_loaded);
  EXPECT_EQ(1u, w.context->use_marker_tags);
  EXPECT_EQ(2u, w.context->marker_tags->count);
  EXPECT_TRUE(w.has("p"));
  EXPECT_TRUE(w.has("div"));
}

TEST(McatContext, ParagraphPatternsOfAnotherFormatAreNotWalked) {
  capture_errors errors;
  paragraph_world w;
  fpat* d = w.rules->paragraph_splitter->patterns;
  // The conversion reads the old automaton, so the old object can be released only after it has
  // succeeded.
  at_dir_13* dir = at_l13_to_at_dir_13((at_l13*)d->rev_fso->inner, nullptr, 0);
  ASSERT_NE(nullptr, dir);
  fsobject* other = fso_from_at_dir_13(dir);
  ASSERT_NE(nullptr, other);
  release_or_destroy_fso(d->rev_fso);
  // The pointer must be replaced at once, because the walk and the fixture's destructor still
  // reach it through the rule set.
  d->rev_fso = other;
  set_paragraph_markers_to_ignore_tag_mcatrules_context(w.context, w.rules);
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ(0u, errors[0].first);
  EXPECT_EQ("FSO in paragraph FPAT must be of type AT_L13", errors[0].second);
  // The loaded flag is set even when the walk fails. As document_matcher tests this flag, it does
  // not walk the patterns again with the same context.
  EXPECT_EQ(1u, w.context->marker_tags_loaded);
  EXPECT_EQ(0u, w.context->marker_tags->count);
  EXPECT_EQ(0u, w.context->use_marker_tags);

  // Without a paragraph splitter only the loaded flag moves.
  mcatrules* bare = new_mcatrules();
  mcatrules_context* c = new_mcatrules_context();
  set_paragraph_markers_to_ignore_tag_mcatrules_context(c, bare);
  EXPECT_EQ(1u, c->marker_tags_loaded);
  EXPECT_EQ(0u, c->use_marker_tags);
  free_mcatrules_context(c, 0);
  free_mcatrules(bare, 0);
}

TEST(McatContext, FieldWeightsAndTheirLookup) {
  mcatrules_context* c = new_mcatrules_context();
  EXPECT_NE(0, add_field_weight_mcatrules_context(c, "title", 2.0f));
  EXPECT_NE(0, add_field_weight_mcatrules_context(c, "body", 0.5f));
  // An empty name is refused and takes no index, so the count stays 2 and "body" keeps index 1.
  EXPECT_EQ(0, add_field_weight_mcatrules_context(c, "", 3.0f));
  EXPECT_EQ(2u, c->field_weight_count);
  EXPECT_EQ(1u, find_hash_string("body", c->field_weight_index));
  EXPECT_FLOAT_EQ(0.5f, get_field_weight_mcatrules_context(c, 1));
  // A missing name, an index beyond the count and a null context all give the neutral weight 1.
  EXPECT_FLOAT_EQ(1.0f, get_field_weight_mcatrules_context(c, ABSENT));
  EXPECT_FLOAT_EQ(1.0f, get_field_weight_mcatrules_context(c, 7));
  EXPECT_FLOAT_EQ(1.0f, get_field_weight_mcatrules_context(nullptr, 0));
  free_mcatrules_context(c, 0);
}

TEST(McatContext, EngineTakesTheFirstStringsItIsGiven) {
  capture_errors errors;
  init_mcat();
  mcat_engine* e = new_mcat_engine();
  ASSERT_NE(nullptr, e);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(1, take_strings_mcat_engine(e, "/", 1, "qz_", 3));
  // The second call also returns 1, so the result does not tell whether the strings were taken;
  // the first ones stay.
  EXPECT_EQ(1, take_strings_mcat_engine(e, "::", 2, "other_", 6));
  EXPECT_STREQ("/", e->separator);
  EXPECT_EQ(1u, e->separator_length);
  EXPECT_STREQ("qz_", e->prefix);
  // A categorizer without the strings changes nothing either.
  EXPECT_EQ(1, take_strings_mcat_engine(e, nullptr, 0, "p", 1));
  EXPECT_STREQ("qz_", e->prefix);
  // A rule set without a ruxo link leaves no rule set to release the state with.
  mcatrules* r = new_mcatrules();
  prepare_ruxo_mcat_engine(e, r);
  EXPECT_EQ(nullptr, e->ruxo_rules);
  free_mcatrules(r, 0);
  free_mcat_engine(e, 0);
  release_mcat();
}

TEST(McatContext, LentConceptsContextIsReferencedNotOwned) {
  mcatrules_context* c = new_mcatrules_context();
  concepts_context* lent = new_concepts_context();
  // The first 32-bit word of the concepts context is read as its reference count.
  uint32_t start = *(uint32_t*)lent;
  lend_concepts_context_mcatrules_context(c, lent);
  EXPECT_EQ(start + 1, *(uint32_t*)lent);
  EXPECT_EQ(lent, take_back_concepts_context_mcatrules_context(c));
  EXPECT_EQ(start, *(uint32_t*)lent);
  EXPECT_EQ(nullptr, c->lent_concepts);
  lend_concepts_context_mcatrules_context(c, lent);
  free_mcatrules_context(c, 0);  // does not release the lent context
  // The count is still one too high, so it is put back by hand before the lent context is freed.
  EXPECT_EQ(start + 1, *(uint32_t*)lent);
  *(uint32_t*)lent = start;
  free_concepts_context(lent, 0);
}

TEST(McatContext, NameListCollectsNewNamesOnly) {
  hash_string* table = new_hash_string(100, 0);
  set_hash_string(table, "known", 3);
  mcat_name_list* l = new_mcat_name_list(table, 10);
  // A known name returns its stored id 3 and is not listed. New names take 10 and 11, and a
  // repeated "alpha" gets 10 again, which leaves two names and 12 as the next id.
  EXPECT_EQ(3u, add_mcat_name_list(l, "known"));
  EXPECT_EQ(10u, add_mcat_name_list(l, "alpha"));
  EXPECT_EQ(11u, add_mcat_name_list(l, "beta"));
  EXPECT_EQ(10u, add_mcat_name_list(l, "alpha"));
  EXPECT_EQ(2u, l->names_count);
  EXPECT_EQ(12u, l->next_id);
  EXPECT_STREQ("beta", get_d_strings(nullptr, l->names, 1));
  EXPECT_EQ(11, get_int_array(l->ids, 1));
  // New names are written to the shared table too. The test frees that table itself, after the
  // list.
  EXPECT_EQ(11u, find_hash_string("beta", table));
  clear_mcat_name_list(l);
  EXPECT_EQ(0u, l->names_count);
  free_mcat_name_list(l, 0);
  free_hash_string(table);
}

}  // namespace
