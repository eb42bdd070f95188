// The host's query languages and geo shapes: bsearch, picoquery and simple
// query texts parsed into trees and written back (what a written text parses
// into writes the same again; a simple query also parsed into a query tree),
// picoquery trees converted, and geo shape texts read and related. The
// selector's low bits pick the reader.
#include <stdlib.h>

#include <string>

#include "search/postings/cursors/geo_shape.h"
#include "search/query/languages/bsearch_tree.h"
#include "search/query/languages/picoquery.h"
#include "search/query/languages/squery.h"
#include "search/query/terms/query_terms.h"
#include "harness.h"
#include "search/query/tree/query_tree.h"
#include "base/dstring/d_string.h"

namespace {

struct parsers {
  expr_parser* bsearch = new_bsearch_parser();
  expr_parser* pico = new_picoquery_parser();
  expr_parser* simple = new_squery_parser();
};

parsers& shared() {
  static parsers p;
  if (!p.bsearch || !p.pico || !p.simple) abort();
  return p;
}

void check_same(const std::string& a, const char* b) {
  if (a != b) abort();
}

void bsearch_text(const char* text, expr_parse_context* h, d_string* out, d_string* again) {
  node_pool* pool = new_node_pool();
  bsearch_node* root = (bsearch_node*)parse_tree_expr_parser(text, pool, shared().bsearch, h);
  if (root) {
    std::string written = write_bsearch_tree(root, out);
    bsearch_node* copy = copy_bsearch_tree(root, 1, pool);
    check_same(written, write_bsearch_tree(copy, again));
    release_bsearch_tree(pool, copy);
    bsearch_node* reread = (bsearch_node*)parse_tree_expr_parser(written.c_str(), pool, shared().bsearch, h);
    if (reread) check_same(written, write_bsearch_tree(reread, again));
    release_bsearch_tree(pool, reread);
    release_bsearch_tree(pool, root);
  }
  free_bsearch_node_pool(pool);
}

void pico_text(const char* text, expr_parse_context* h, d_string* out, d_string* again) {
  node_pool* pool = new_node_pool();
  node_pool* bpool = new_node_pool();
  picoquery_node* root = (picoquery_node*)parse_tree_expr_parser(text, pool, shared().pico, h);
  if (root) {
    std::string written = write_picoquery_tree(root, out);
    picoquery_node* reread = (picoquery_node*)parse_tree_expr_parser(written.c_str(), pool, shared().pico, h);
    if (!reread) abort();
    check_same(written, write_picoquery_tree(reread, again));
    release_picoquery_tree(pool, reread);
    // A required group nested in a list is converted twice, so conversions
    // grow exponentially with such nesting: only small trees go through them.
    if (written.size() < 64) {
      bsearch_node* b = picoquery_to_bsearch_tree(root, bpool);
      if (b) write_bsearch_tree(b, again);
      release_bsearch_tree(bpool, b);
      squery_terms* l = new_squery_terms();
      if (picoquery_to_squery_terms(root, l)) write_squery_terms(l, again);
      free_squery_terms(l);
    }
    release_picoquery_tree(pool, root);
  }
  free_bsearch_node_pool(bpool);
  free_picoquery_node_pool(pool);
}

// A node and its descendants hold only the shapes the parser makes.
void check_tree(const query_tree* t, uint32_t depth) {
  bool leaf = t->type == QUERY_TREE_WORD || t->type == QUERY_TREE_WILDCARD;
  if (t->type < QUERY_TREE_WORD || t->type > QUERY_TREE_PROXIMITY || leaf != (t->count == 0) || depth > 3) abort();
  for (uint32_t i = 0; i < t->count; i++) check_tree(get_child_query_tree(t, i), depth + 1);
}

void squery_text(const char* text, expr_parse_context* h, d_string* out, d_string* again) {
  squery_terms* l = new_squery_terms();
  bool simple = parse_squery(text, l, shared().simple, h) != 0;
  // The query tree reads the same text: what it takes, the simple query takes
  // too, with as many terms. The simple query's lexer is built of regular
  // expressions, which reserve the bytes 16 to 20 for themselves: a text
  // holding one is a word to the query tree only.
  query_tree* tree = parse_query_tree(text, nullptr, nullptr);
  if (tree) {
    check_tree(tree, 0);
    uint32_t terms = tree->type == QUERY_TREE_PROXIMITY ? tree->count : 1;
    bool reserved = false;
    for (const char* p = text; *p; p++) reserved |= *p >= 16 && *p <= 20;
    if (!reserved && (!simple || terms != get_count_squery_terms(l))) abort();
  }
  free_query_tree(nullptr, tree);
  if (simple) {
    std::string written = write_squery_terms(l, out);
    squery_terms* reread = new_squery_terms();
    if (parse_squery(written.c_str(), reread, shared().simple, h)) check_same(written, write_squery_terms(reread, again));
    free_squery_terms(reread);
    node_pool* pool = new_node_pool();
    // Conversions grow with the items times the constraints.
    if (written.size() < 1024) {
      bsearch_node* b = squery_to_bsearch_tree(l, pool);
      write_bsearch_tree(b, again);
      release_bsearch_tree(pool, b);
    }
    free_bsearch_node_pool(pool);
  }
  free_squery_terms(l);
}

void shape_text(const char* text, d_string* out) {
  geo_shape* s = parse_geo_shape(text, out);
  if (!s) return;
  geo_point p = {GEO_POINT, 10, 10};
  geo_rectangle r = {GEO_RECTANGLE, 170, -170, -10, 10};
  geo_point centre = {GEO_POINT, 0, 0};
  geo_circle c = {GEO_CIRCLE, &centre, 1000, 9};
  geo_shape* others[] = {s, (geo_shape*)&p, (geo_shape*)&r, (geo_shape*)&c};
  for (geo_shape* o : others) {
    int32_t there = relate_geo_shape(s, o), back = relate_geo_shape(o, s);
    if (there < 0 || there > 3 || back < 0 || back > 3) abort();
  }
  free_geo_shape(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();  // a query text that does not parse is a warning
  std::string text = fuzz::text_of(data + 1, size - 1);
  expr_parse_context* h = new_expr_parse_context();
  d_string* out = new_d_string(64);
  d_string* again = new_d_string(64);
  switch (fuzz::pick(data[0], 4)) {
    case 0:
      bsearch_text(text.c_str(), h, out, again);
      break;
    case 1:
      pico_text(text.c_str(), h, out, again);
      break;
    case 2:
      squery_text(text.c_str(), h, out, again);
      break;
    default:
      shape_text(text.c_str(), out);
      break;
  }
  free_d_string(again);
  free_d_string(out);
  free_expr_parse_context(h);
  return 0;
}

// Seeds: texts written by the engine's own writers from parsed trees.
void fuzz_seeds(std::vector<std::string>& out) {
  expr_parse_context* h = new_expr_parse_context();
  d_string* w = new_d_string(64);
  node_pool* pool = new_node_pool();
  const char* bsearch[] = {"(AND,^a^,_f:^b^,(OR,_g=\"c d\",(NOT,^e\\*^)))",
                           "(NOTIN,(DIST_3,^x^,^y^),(ORDDIST_2,(SENT,^z^),(MINOC_1,^w^)))",
                           "(MIN_2,(START_1,^a^),(END_4,^b^),(NOTDIST_5,^c^),(ORD,^d^),(NOTSENT,^e^),(PAR,^f^),(NOTPAR,^g^))"};
  for (const char* t : bsearch) {
    bsearch_node* n = (bsearch_node*)parse_tree_expr_parser(t, pool, shared().bsearch, h);
    if (n) fuzz::add_seed(out, 0, write_bsearch_tree(n, w));
    release_bsearch_tree(pool, n);
  }
  free_bsearch_node_pool(pool);
  pool = new_node_pool();
  const char* pico[] = {"a b +c -d", "cat & (dog | \"big bird\") NOT fish", "+(a OR b) -\"c d\" e-mail c++"};
  for (const char* t : pico) {
    picoquery_node* n = (picoquery_node*)parse_tree_expr_parser(t, pool, shared().pico, h);
    if (n) fuzz::add_seed(out, 1, write_picoquery_tree(n, w));
    release_picoquery_tree(pool, n);
  }
  free_picoquery_node_pool(pool);
  squery_terms* l = new_squery_terms();
  if (parse_squery("laptop \"battery life\" +review -refurbished \\-x c++", l, shared().simple, h))
    fuzz::add_seed(out, 2, write_squery_terms(l, w));
  free_squery_terms(l);
  fuzz::add_seed(out, 3, "{\"type\":\"Circle\",\"coordinates\":[178,0],\"radius\":500}");
  fuzz::add_seed(out, 3, "{\"type\":\"rectangle\",\"coordinates\":[[170,10],[-170,-10]]}");
  fuzz::add_seed(out, 3, "{\"type\":\"Point\",\"coordinates\":[1.5,-2]}");
  free_d_string(w);
  free_expr_parse_context(h);
}
