/*
 * Checks the tree built for a concept request and the shared ownership of its automaton.
 * request_fixture owns the lists a request points to, query_language_index supplies the alphabet
 * and query context, and dump turns the tree at pool node 0 into text for comparison. The second
 * test takes one bundle through a series of automata while the test holds references of its own.
 */
#include "search/exec/question_search/concept_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/query/request/protocol_parser_set.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/exec/question_search/concept_automaton.h"
#include "search/query/languages/query_language_fixture.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_word.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

// Built on first use and kept for the rest of the process, so the cases share one parser set.
qix_protocol_parser* shared_parsers() {
  static qix_protocol_parser* set = new_protocol_parser_qix();
  return set;
}

// "OR(...)", "AND(...)", "SENT(...)" and term texts.
std::string dump(vterm* v, qix_alph* a) {
  if (v->kind == VTERM_WORD) {
    const char* t = get_term_qix_alph(a, v->term->term_id);
    return t ? t : "?";
  }
  // Another node kind shows as #, so that it cannot pass for an operator.
  if (v->kind != VTERM_BOOL) return "#";
  uint32_t op = v->bool_part->op;
  std::string s = op == VTERM_OR ? "OR(" : op == VTERM_AND ? "AND(" : op == VTERM_SENT ? "SENT(" : "OP(";
  for (uint32_t i = 0; i < v->bool_part->count; i++)
    s += (i ? "," : "") + dump((vterm*)get_ptr_array(v->bool_part->children, i), a);
  return s + ")";
}

// Owns the query text and the lists but not r.automaton, which starts null and is set by the test
// that needs it.
struct request_fixture {
  qix_concept_request r{};
  request_fixture() {
    r.query = new_d_string(16);
    r.term_counts = new_int_array(4);
    r.terms = new_array_2d(4);
    r.group_term_counts = new_int_array(4);
    r.group_terms = new_array_2d(4);
  }
  ~request_fixture() {
    free_d_string(r.query);
    free_array(r.term_counts);
    free_d_strings_2d(r.terms);
    free_array(r.group_term_counts);
    free_d_strings_2d(r.group_terms);
  }
  // Fills either the concept lists or the group lists and sets the flag to match; set_kind is left
  // alone.
  void set(std::vector<std::vector<std::string>> lists, bool groups) {
    for (uint32_t k = 0; k < lists.size(); k++) {
      set_int_array(groups ? r.group_term_counts : r.term_counts, k, (int32_t)lists[k].size());
      for (uint32_t i = 0; i < lists[k].size(); i++)
        set_d_strings_2d(groups ? r.group_terms : r.terms, k, i, lists[k][i].c_str());
    }
    (groups ? r.group_count : r.concept_count) = (uint32_t)lists.size();
    r.use_field_groups = groups;
  }
};

// AND(Q, SENT(OR(C1 terms), OR(C2 terms))); an unknown concept leaves an
// empty OR, which field groups do not count; kinds 2 and 3 build no OR.
TEST(ConceptQuery, TreeOfTheConceptRequest) {
  capture_errors errors;
  // The index knows apple, pie and x, so zzz and yyy find nothing. In the fourth row the empty
  // node of zzz is taken over by pie, and in the last, kind 2 leaves SENT empty though pie is
  // known.
  struct {
    std::string query;
    std::vector<std::vector<std::string>> lists;
    bool groups;
    int32_t kind;
    std::string tree;
  } cases[] = {
      {"^apple^", {{"pie", "x"}, {"x", "zzz"}}, false, 0, "AND(apple,SENT(OR(pie,x),OR(x)))"},
      {"", {{"pie"}, {"x"}}, false, 0, "SENT(OR(pie),OR(x))"},
      {"", {{"zzz"}, {"yyy"}}, false, 0, "SENT(OR())"},
      {"", {{"zzz"}, {"pie"}}, false, 0, "SENT(OR(pie))"},
      {"", {{"zzz"}, {"pie"}}, true, 0, "SENT(OR(pie))"},
      {"", {{"zzz"}}, true, 0, "SENT()"},
      {"(AND,", {{"pie"}}, false, 0, "SENT(OR(pie))"},  // a query that does not parse: no root
      {"^apple^", {{"pie"}}, false, 2, "AND(apple,SENT())"},
  };
  for (const auto& k : cases) {
    query_language_index ix{{"apple", "pie", "x"}, {"title"}};
    request_fixture f;
    set_d_string(f.r.query, k.query.c_str());
    f.set(k.lists, k.groups);
    f.r.set_kind = k.kind;
    qix_query_bundle* b = new_qix_query_bundle();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(build_concept_query_qix(b, &f.r, ix.x->alph, shared_parsers(), ix.c, ix.x), 1u);
    // Node 0 is read next, so an empty pool must end the test here.
    ASSERT_GT(b->pool->count, 0u);
    EXPECT_EQ(dump((vterm*)get_ptr_array(b->pool->vterms, 0), ix.x->alph), k.tree) << k.query;
    reset_qix_query_bundle(b);
    EXPECT_EQ(b->pool->count, 0u);
    free_qix_query_bundle(b);
  }
  EXPECT_TRUE(errors.empty());
}

// The bundle shares the question's automaton: handing it the one it already
// holds, then another, never frees an automaton its holder still has.
TEST(ConceptQuery, BundleSharesTheQuestionsAutomaton) {
  capture_errors errors;
  query_language_index ix{{"apple"}, {"title"}};
  request_fixture f;
  qix_query_bundle* b = new_qix_query_bundle();
  fsobject* first = new_concept_automaton_qix(ix.x->alph);
  fsobject* second = new_concept_automaton_qix(ix.x->alph);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Counting holders: first goes to 2, stays at 2 when handed over again, falls to 1 as second
  // goes to 2, and ends at 2 with second back at 1.
  for (fsobject* a : {first, first, second, first}) {
    f.r.automaton = a;
    reset_qix_query_bundle(b);
    EXPECT_EQ(build_concept_query_qix(b, &f.r, ix.x->alph, shared_parsers(), ix.c, ix.x), 1u);
    EXPECT_EQ(b->automaton, a);
  }
  // The holders let go first; the bundle's reference keeps its own alive.
  release_or_destroy_fso(second);
  // After this the bundle is the sole holder of first, and reading nb_states below relies on it
  // still being alive. second had only the test as holder and is gone already.
  release_or_destroy_fso(first);
  EXPECT_EQ(b->automaton, first);
  EXPECT_EQ(b->automaton->nb_states, 0u);
  free_qix_query_bundle(b);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
