/*
 * Tests the life of one search query record: its creation defaults, what a reset restores and what
 * it keeps, how ORs are appended, and how the two users of the record shown here work with it. The
 * BSEARCH parser fills the query's term set and root term, and the authorization check reads the
 * filter together with an index. Each test captures the reported errors, so a case that should
 * stay silent is checked for silence as well as for its result.
 */
#include "search/query/search_query/search_query.h"

#include <gtest/gtest.h>

#include "search/index/doc_values/auth_set.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/index/core/qix.h"
#include "search/postings/filter/doc_filter_fixture.h"
#include "search/query/languages/bsearch_query.h"
#include "search/query/languages/expr_parser.h"
#include "search/query/languages/query_language_fixture.h"
#include "search/postings/cursors/vterm.h"
#include "containers/frozen_hash/ml_hash_string.h"
#include "base/array/float_array.h"
#include "base/dstring/d_string.h"
#include "memory/mem/mem.h"
#include "test_support.h"

namespace {

// The value that concept_return and the filter's to_date hold in a query nobody has filled in.
constexpr uint32_t NONE = 100000000;

// The caller passes the expected end of the hit range because creation and reset differ there: a
// new record has to at 0, a reset one has 10. The other defaults checked are the same for both.
void expect_defaults(const qix_search_query* q, uint32_t to) {
  EXPECT_EQ(q->kind, 0u);
  EXPECT_EQ(q->to, to);
  EXPECT_EQ(q->sort, 0u);
  EXPECT_EQ(q->or_count, 0u);
  EXPECT_EQ(q->terms->count, 0u);
  EXPECT_EQ(q->display_counting, 1u);
  EXPECT_EQ(q->concept_return, NONE);
  EXPECT_EQ(q->ccd_line_width, 72u);
  EXPECT_EQ(q->ccd_prev_words, 3u);
  EXPECT_EQ(q->ccd_next_words, 5u);
  EXPECT_EQ(q->ccd_nb_shown, 3u);
  EXPECT_EQ(q->ccd_max_lines, 9u);
  EXPECT_EQ(q->ccd_max_lines_per_word, 4u);
  EXPECT_EQ(q->ccd_disp, 1u);
  EXPECT_EQ(q->filter->constraint_count, 0u);
  EXPECT_EQ(q->filter->to_date, NONE);
  EXPECT_EQ(q->type_names->entry_count, 1u);  // entry 0 only
  EXPECT_EQ(q->sortexpr, nullptr);
}

TEST(SearchQuery, CreationResetAndOrs) {
  capture_errors errors;
  qix_search_query* q = new_qix_search_query();
  ASSERT_NE(q, nullptr);
  expect_defaults(q, 0);
  // A request leaves its marks everywhere; the reset brings the defaults back.
  q->kind = SEARCH_QUERY_BSEARCH;
  q->to = 3;
  q->sort = 24;
  q->ccd_line_width = 10;
  q->concept_return = 4;
  q->display_counting = 0;
  q->global_nb_docs = 77;
  q->filter->from_date = 2001;
  set_d_string(q->index_prefix, "/ix/last");
  set_d_string(q->query_text, "last words");
  add_ml_hash_string(q->type_names, "title", 1, 0);
  // The vterms are numbered in the order they are added, so a is 0 and b is 1. The ORs below are
  // added b first, which keeps an OR's position apart from its term number: OR 0 must hold term 1.
  vterm* a = add_vterm(q->terms);
  vterm* b = add_vterm(q->terms);
  EXPECT_EQ(add_or_term_qix_search_query(q, b, 2.0f, 0), 1u);
  EXPECT_EQ(add_or_term_qix_search_query(q, a, 0.5f, 1), 1u);
  EXPECT_EQ(q->or_count, 2u);
  EXPECT_EQ(get_int_array(q->or_terms, 0), 1);
  EXPECT_EQ(get_int_array(q->or_groups, 1), 1);
  EXPECT_FLOAT_EQ(q->or_weights->items[0], 2.0f);
  // The group is kept twice, in or_groups by OR position and in the term itself.
  EXPECT_EQ(a->group, 1);
  reset_qix_search_query(q);
  q->display_counting = 1;  // the reset leaves it as the request set it
  expect_defaults(q, 10);
  EXPECT_EQ(q->global_nb_docs, 77u);
  EXPECT_EQ(q->filter->from_date, 0u);
  EXPECT_EQ(q->index_prefix->len, 0u);  // a request naming no index loads none
  EXPECT_EQ(q->query_text->len, 0u);    // nor is it corrected or mapped as the last one was
  free_qix_search_query(q, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(SearchQuery, BsearchRootIntoTheQuery) {
  capture_errors errors;
  query_language_index ix({"a", "b"}, {"title"});
  qix_search_query* q = new_qix_search_query();
  add_field_qix_term_filter(q->filter, 0);
  expr_parser* parser = new_bsearch_query_expr_parser();
  bsearch_query_context* c = (bsearch_query_context*)ix.c->bsearch_context;
  EXPECT_EQ(parse_query_bsearch_query_expr(parser, c, "(OR,^a^,^b^)", q, &ix.lookup, ix.x, ix.c), 1u);
  EXPECT_EQ(q->root_term, 1u);
  vterm* root = (vterm*)get_ptr_array(q->terms->vterms, 1);
  EXPECT_EQ(root->kind, VTERM_BOOL);
  EXPECT_EQ(get_chunks_vterm(root)->field_count, 1u);
  // Neither an empty text nor one with its closing parenthesis missing parses, and root_term still
  // holds the number from the successful parse.
  EXPECT_EQ(parse_query_bsearch_query_expr(parser, c, "", q, &ix.lookup, ix.x, ix.c), 0u);
  EXPECT_EQ(parse_query_bsearch_query_expr(parser, c, "(OR,^a^", q, &ix.lookup, ix.x, ix.c), 0u);
  EXPECT_EQ(q->root_term, 1u);
  free_expr_parser(parser);
  free_qix_search_query(q, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(SearchQuery, NeedsAuthorization) {
  capture_errors errors;
  qix_search_query* q = new_qix_search_query();
  // The two indexes differ only in the last argument, which decides whether there is authorization
  // data.
  qix* with = doc_filter_test::make_doc_index({{}}, 0, true, true);
  qix* without = doc_filter_test::make_doc_index({{}}, 0, true, false);
  qix* set = new_qix();
  set->kind = QIX_SET;
  // One member is enough, since the check looks at the first member of a set.
  set->member_count = 1;
  set->members = (qix**)alloc_zeroed_mem(sizeof(qix*));
  set->members[0] = doc_filter_test::make_doc_index({{}}, 0, true, true);
  qix* remote = new_qix();
  remote->kind = QIX_REMOTE;
  EXPECT_EQ(needs_authorization_qix_search_query(q, with), 0u);  // the set is not in use
  q->filter->auth->in_use = 1;
  EXPECT_EQ(needs_authorization_qix_search_query(q, with), 1u);
  EXPECT_EQ(needs_authorization_qix_search_query(q, without), 0u);
  EXPECT_EQ(needs_authorization_qix_search_query(q, set), 1u);
  // Checked before the remote index is asked, so that the single error expected afterwards can
  // only come from that call.
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(needs_authorization_qix_search_query(q, remote), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "not supported mode"}));
  for (qix* x : {with, without, set, remote}) rm_qix(x, 0);
  free_qix_search_query(q, 0);
}

}  // namespace
