/*
 * Takes a term filter from request text to sorted id lists, and checks the constraint-node pool
 * and the small structs beside it. A request is parsed into an attribute tree, the walks look its
 * terms up in a small alphabet and append ids to the filter, and the sorts reorder those ids. A
 * list's length lives in a counter of the filter, apart from the array, so the lists are read and
 * reset through that counter.
 */
#include "search/postings/filter/qix_term_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "search/query/request/protocol_parsed.h"
#include "search/query/request/request_language.h"
#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/postings/filter/doc_filter.h"
#include "containers/attr_tree/attr_tree.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// Built on the first call and held in a static, so both parses use one parser. Its refcount goes
// up before the context that built it is freed.
qy* shared_parser() {
  static qy* parser = [] {
    qy_context* c = new_qy_context();
    qy* p = new_request_parser_qix(new_protocol_lexer_qix(c), c);
    if (p) p->refcount++;
    free_qy_context(c, 0);
    return p;
  }();
  return parser;
}

uint32_t add_term(qix_alph* a, const char* text) {
  std::string t = text;
  return lookup_term_qix_alph(a, t.data(), 1, 1, 1, nullptr);
}

// Takes the count from the caller, since slots past the filter's counter may hold old values.
std::vector<uint32_t> list(const int_array* a, uint32_t n) {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < n; i++) v.push_back((uint32_t)get_int_array(a, i));
  return v;
}

// Every NBTERM value under node, in order (request preparation hands them to
// the excluded terms one by one).
void nbterm_values(attr_tree* t, attr_node* n, std::vector<std::string>& out, d_string* scratch) {
  // scratch is overwritten by each lookup, so the value is copied to out before the children are
  // visited.
  if (get_attribute_attr_tree(scratch, "NBTERM", n)) out.emplace_back(scratch->buf);
  for (uint32_t i = 0; i < n->child_count; i++)
    nbterm_values(t, get_node_attr_tree(get_child_id_attr_tree(n->id, i, t), t), out, scratch);
}

TEST(TermFilter, FilledFromRequestTree) {
  capture_errors errors;
  qix_alph* a = new_qix_alph();
  uint32_t red = add_term(a, "red"), blue = add_term(a, "blue"), t1 = add_term(a, "t1"), n1 = add_term(a, "n1");
  qix_vocabulary lookup = {a, nullptr, nullptr};

  qix_protocol_parsed_obj* p = new_qix_protocol_parsed_obj();
  qlex_run_context* rc = new_qlex_run_context();
  ASSERT_EQ(parse_str_qy(p,
                         "BSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=1 NORMBOOL=red,Missing|blue BLNDISP=1 "
                         "NBTERM=\"n1\",\"nx\" QUERY={q} ENDRQ",
                         shared_parser(), rc),
            1u);
  qix_term_filter* f = new_qix_term_filter();
  attr_node* root = get_root_attr_tree(p->tree);
  EXPECT_EQ(add_bool_terms_qix_term_filter(f, root, p->tree, &lookup, nullptr), 3u);
  // "|" closes a group: red and the missing term share group 1, blue is group 0.
  EXPECT_EQ(list(f->constraint_ids, f->constraint_count), (std::vector<uint32_t>{red, ABSENT, blue}));
  EXPECT_EQ(list(f->groups, f->constraint_count), (std::vector<uint32_t>{1, 1, 0}));
  EXPECT_EQ(f->group_count, 2u);
  std::vector<std::string> nb;
  d_string_holder scratch;
  nbterm_values(p->tree, root, nb, scratch.s);
  ASSERT_EQ(nb, (std::vector<std::string>{"n1", "nx"}));
  for (auto& t : nb) add_excluded_term_qix_term_filter(f, t.c_str(), &lookup, nullptr);
  EXPECT_EQ(list(f->excluded, f->excluded_count), (std::vector<uint32_t>{n1}));
  // red was added before blue and ABSENT lies above both, so the groups (1, 1, 0) must become (1,
  // 0, 1). A sort that left the groups behind would put blue in group 1.
  sort_bool_terms_qix_term_filter(f);
  EXPECT_EQ(list(f->constraint_ids, f->constraint_count), (std::vector<uint32_t>{red, blue, ABSENT}));
  EXPECT_EQ(list(f->groups, f->constraint_count), (std::vector<uint32_t>{1, 0, 1}));

  clear_qix_protocol_parsed_obj(p);
  ASSERT_EQ(parse_str_qy(p, "BSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=1 BLNDISP=1 BTERM=\"t1\",\"tx\",\"T1\" "
                            "NBTERM=\"n\" QUERY={q} ENDRQ",
                         shared_parser(), rc),
            1u);
  // tx is unknown and is dropped, while T1 finds the same term as t1. The walk doesn't merge
  // duplicates, so the id stands twice.
  EXPECT_EQ(add_bterms_qix_term_filter(f, get_root_attr_tree(p->tree), p->tree, &lookup, nullptr), 2u);
  EXPECT_EQ(list(f->others, f->other_count), (std::vector<uint32_t>{t1, t1}));
  EXPECT_TRUE(errors.empty());

  free_qix_term_filter(f);
  free_qlex_run_context(rc, 0);
  free_qix_protocol_parsed_obj(p, 0);
  release_qix_alph(a, 0);
}

// The second row tells a signed sort from an unsigned one: 0x80000000 is negative as int32_t and
// would come first, but must come last, after 5 and 100000000, with its group 1.
TEST(TermFilter, SortsMoveGroupsAndCompareUnsigned) {
  qix_term_filter* f = new_qix_term_filter();
  struct row {
    std::vector<uint32_t> ids, groups, sorted_ids, sorted_groups;
  } rows[] = {
      {{7, 3}, {1, 0}, {3, 7}, {0, 1}},
      {{ABSENT, 0x80000000u, 5}, {2, 1, 0}, {5, ABSENT, 0x80000000u}, {0, 2, 1}},
      {{4}, {0}, {4}, {0}},
  };
  for (auto& r : rows) {
    // Only the counter is reset. The arrays still hold the previous row, so the one-id row also
    // shows that the sort stops at the count.
    f->constraint_count = 0;
    for (size_t i = 0; i < r.ids.size(); i++) {
      set_int_array(f->groups, (uint32_t)i, (int32_t)r.groups[i]);
      set_int_array(f->constraint_ids, f->constraint_count++, (int32_t)r.ids[i]);
    }
    sort_bool_terms_qix_term_filter(f);
    EXPECT_EQ(list(f->constraint_ids, f->constraint_count), r.sorted_ids);
    EXPECT_EQ(list(f->groups, f->constraint_count), r.sorted_groups);
  }
  uint32_t excluded[] = {9, 0xFFFFFFFFu, 2, 9};
  for (uint32_t e : excluded) set_int_array(f->excluded, f->excluded_count++, (int32_t)e);
  sort_excluded_terms_qix_term_filter(f);
  EXPECT_EQ(list(f->excluded, f->excluded_count), (std::vector<uint32_t>{2, 9, 9, 0xFFFFFFFFu}));
  free_qix_term_filter(f);
}

TEST(TermFilter, NodePoolReusesLastGivenBackAndCopiesDeep) {
  counting_hooks_scope hooks;
  qix_filter_node_pool* pool = new_qix_filter_node_pool();
  qix_filter_node* a = take_qix_filter_node(pool);
  qix_filter_node* b = take_qix_filter_node(pool);
  EXPECT_EQ(a->field, ABSENT);
  // With a null pool the node's own pool is used, so a lands in the same spare list as b. b goes
  // in last and therefore comes out first.
  give_back_qix_filter_node(nullptr, a, 0);
  give_back_qix_filter_node(pool, b, 0);
  EXPECT_EQ(pool->count, 2u);
  EXPECT_EQ(take_qix_filter_node(pool), b);
  EXPECT_EQ(take_qix_filter_node(pool), a);
  EXPECT_EQ(a->pool, pool);

  // a (OR) -> b (range on field 2, 5..9), c (NOT) -> d (range, min 1)
  a->kind = 2;
  b->field = 2, b->has_min = 1, b->min = 5, b->has_max = 1, b->max = 9;
  qix_filter_node* c = take_qix_filter_node(pool);
  qix_filter_node* d = take_qix_filter_node(pool);
  c->kind = 3;
  d->field = 0, d->has_min = 1, d->min = 1;
  add_child_qix_filter_node(a, b);
  add_child_qix_filter_node(a, c);
  add_child_qix_filter_node(c, d);

  qix_filter_node* copy = copy_qix_filter_node(a);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->child_count, 2u);
  auto* cb = (qix_filter_node*)get_ptr_array(copy->children, 0);
  auto* cc = (qix_filter_node*)get_ptr_array(copy->children, 1);
  EXPECT_NE(cb, b);
  EXPECT_EQ(cb->field, 2u);
  EXPECT_EQ(cb->min, 5u);
  EXPECT_EQ(cb->max, 9u);
  EXPECT_EQ(cc->kind, 3u);
  ASSERT_EQ(cc->child_count, 1u);
  EXPECT_EQ(((qix_filter_node*)get_ptr_array(cc->children, 0))->min, 1u);

  // Returns a, b, c and d, which makes 4 spares; the copy stays whole because it shares no node
  // with them.
  give_back_qix_filter_node(nullptr, a, 1);
  EXPECT_EQ(pool->count, 4u);
  EXPECT_EQ(a->pool, nullptr);
  EXPECT_EQ(a->child_count, 0u);
  give_back_qix_filter_node(nullptr, a, 1);  // no pool any more: nothing
  EXPECT_EQ(pool->count, 4u);
  // Four more nodes bring the pool to 8. The copy must go back before the pool is freed, because
  // freeing the pool reaches spare nodes only.
  give_back_qix_filter_node(nullptr, copy, 1);
  EXPECT_EQ(pool->count, 8u);
  free_qix_filter_node_pool(pool);
  EXPECT_EQ(counting_hooks::live, 0);
}

TEST(TermFilter, WordPairAndCounter) {
  qix_word_pair* p = new_qix_word_pair();
  EXPECT_EQ(p->word, 0u);
  EXPECT_EQ(p->first, 0u);
  EXPECT_EQ(p->second, 9u);
  // All three fields get other values first, so the reset shows which two it touches.
  p->word = 77, p->first = 3, p->second = 4;
  init_qix_word_pair(p);
  EXPECT_EQ(p->word, 77u);
  EXPECT_EQ(p->first, 0u);
  EXPECT_EQ(p->second, 9u);
  free_mem(p);
  qix_int_box* x = new_qix_int_box();
  qix_int_box* y = new_qix_int_box();
  x->value = 12;
  copy_qix_int_box(y, x);
  EXPECT_EQ(y->value, 12u);
  free_mem(x);
  free_mem(y);
}

}  // namespace
