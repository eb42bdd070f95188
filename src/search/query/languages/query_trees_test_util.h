// What the query-tree tests share: parsers built once per program, and a
// caller's handle and pools for each test.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "search/query/languages/bsearch_tree.h"
#include "search/query/languages/picoquery.h"
#include "search/query/languages/squery.h"
#include "counting_hooks.h"
#include "test_support.h"

inline expr_parser* bsearch_parser() {
  static expr_parser* p = new_bsearch_parser();
  return p;
}
inline expr_parser* picoquery_parser() {
  static expr_parser* p = new_picoquery_parser();
  return p;
}
inline expr_parser* squery_parser() {
  static expr_parser* p = new_squery_parser();
  return p;
}

// A caller's handle, a bsearch pool and a picoquery pool, freed at scope end.
struct query_caller {
  expr_parse_context* handle = new_expr_parse_context();
  node_pool* bsearch = new_node_pool();
  node_pool* pico = new_node_pool();
  d_string* out = new_d_string(64);
  ~query_caller() {
    free_d_string(out);
    free_picoquery_node_pool(pico);
    free_bsearch_node_pool(bsearch);
    free_expr_parse_context(handle);
  }
  bsearch_node* parse(const char* text) {
    return (bsearch_node*)parse_tree_expr_parser(text, bsearch, bsearch_parser(), handle);
  }
  picoquery_node* pico_parse(const char* text) {
    return (picoquery_node*)parse_tree_expr_parser(text, pico, picoquery_parser(), handle);
  }
  std::string write(bsearch_node* n) { return write_bsearch_tree(n, out); }
  std::string write(picoquery_node* n) { return write_picoquery_tree(n, out); }
};
