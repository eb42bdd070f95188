// The allocation-failure sweep (oom_sweep.h) over the host's query languages
// and geo shapes: each run parses with a fresh handle and pool through parsers
// built once, converts, writes, and gives everything back. A run that met a
// failure must leave nothing allocated; one that met none must write what a
// run without failures writes.
#include <string>

#include "search/postings/cursors/geo_shape.h"
#include "search/query/languages/bsearch_tree.h"
#include "search/query/languages/picoquery.h"
#include "search/query/languages/squery.h"
#include "search/query/terms/query_terms.h"
#include "search/query/tree/query_tree.h"
#include "oom_sweep.h"

using namespace oom;

namespace {

const char* const BSEARCH = "(AND,^a^,_f:^b\\*^,(OR,_g=\"c d\",(NOT,^e^)),(DIST_3,^x^,(NOTIN,^y^,^z^)))";
const char* const PICO = "a b +(c OR d) -\"e f\" g AND h";
const char* const SIMPLE = "laptop \"battery life\" +review -refurbished \\-x c++";
// Every node type of a query tree parsed from text.
const char* const PROXIMITY = "big \"new yor*\" +pie* {NYC} \"a b\"";
const char* const SHAPES[] = {"{\"type\":\"Circle\",\"coordinates\":[178,0],\"radius\":500}",
                              "{\"type\":\"rectangle\",\"coordinates\":[[170,10],[-170,-10]]}"};

// Appends the tree's node types and texts.
void append_tree(d_string* all, const query_tree* t) {
  append_uint_d_string(all, t->type);
  append_fast_d_string(all, t->text->buf);
  for (uint32_t i = 0; i < t->count; i++) append_tree(all, get_child_query_tree(t, i));
}

// The texts one run writes; null after any refused allocation.
d_string* run(expr_parser* b, expr_parser* p, expr_parser* s) {
  d_string* all = new_d_string(256);
  d_string* out = new_d_string(64);
  expr_parse_context* h = new_expr_parse_context();
  node_pool* bpool = new_node_pool();
  node_pool* ppool = new_node_pool();
  squery_terms* terms = new_squery_terms();
  if (all && out && h && bpool && ppool && terms) {
    bsearch_node* root = (bsearch_node*)parse_tree_expr_parser(BSEARCH, bpool, b, h);
    if (root) {
      append_fast_d_string(all, write_bsearch_tree(root, out));
      bsearch_node* copy = copy_bsearch_tree(root, 1, bpool);
      bsearch_node* extra = take_bsearch_node(bpool);
      if (copy && extra) add_alternative_bsearch_node(copy, extra, bpool);
      // Without room for it the further node stays the caller's.
      if (extra && (!copy || get_child_bsearch_node(copy, get_child_count_bsearch_node(copy) - 1) != extra))
        release_bsearch_node(bpool, extra);
      release_bsearch_tree(bpool, copy);
    }
    release_bsearch_tree(bpool, root);
    picoquery_node* pico = (picoquery_node*)parse_tree_expr_parser(PICO, ppool, p, h);
    if (pico) {
      append_fast_d_string(all, write_picoquery_tree(pico, out));
      bsearch_node* converted = picoquery_to_bsearch_tree(pico, bpool);
      if (converted) append_fast_d_string(all, write_bsearch_tree(converted, out));
      release_bsearch_tree(bpool, converted);
    }
    release_picoquery_tree(ppool, pico);
    if (parse_squery(SIMPLE, terms, s, h)) {
      append_fast_d_string(all, write_squery_terms(terms, out));
      bsearch_node* converted = squery_to_bsearch_tree(terms, bpool);
      if (converted) append_fast_d_string(all, write_bsearch_tree(converted, out));
      release_bsearch_tree(bpool, converted);
    }
    query_tree* tree = parse_query_tree(PROXIMITY, nullptr, nullptr);
    if (tree) append_tree(all, tree);
    free_query_tree(nullptr, tree);
    for (const char* text : SHAPES) {
      geo_shape* shape = parse_geo_shape(text, out);
      if (shape) append_uint_d_string(all, (uint32_t)relate_geo_shape(shape, shape));
      free_geo_shape(shape);
    }
  }
  free_squery_terms(terms);
  free_picoquery_node_pool(ppool);
  free_bsearch_node_pool(bpool);
  free_expr_parse_context(h);
  free_d_string(out);
  if (counting_hooks::refused > 0) {
    free_d_string(all);
    return nullptr;
  }
  return all;
}

}  // namespace

TEST(OutOfMemory, HostQueryTrees) {
  capture_errors errors;
  expr_parser* b = new_bsearch_parser();
  expr_parser* p = new_picoquery_parser();
  expr_parser* s = new_squery_parser();
  ASSERT_NE(b, nullptr);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(s, nullptr);
  loader l = {[&]() -> void* { return run(b, p, s); },
              [](void* x) { return std::string(((d_string*)x)->buf); },
              [](void* x) { free_d_string((d_string*)x); }};
  d_string* whole = (d_string*)l.load();
  ASSERT_NE(whole, nullptr);
  EXPECT_NE(std::string(whole->buf).find("(AND,\"a\",_f:\"b\\*\""), std::string::npos);
  free_d_string(whole);
  EXPECT_GT(sweep("host query trees", l), 100u);
  free_expr_parser(s);
  free_expr_parser(p);
  free_expr_parser(b);
}
