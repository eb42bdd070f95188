// For the tests of sort expressions: the expression text a tree reads back
// from (parse, write, parse, write gives the same text), synthetic hits and
// the accessors that reach them.
#pragma once
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "search/query/sort_expr/sortexpr.h"
#include "base/dstring/d_string.h"

namespace sortexpr_test {

// Indexed by a node's op, so each word must stand at its operator's own number; a word put in the
// middle shifts all that follow. Entries 0 and 10 are empty.
inline const char* const OPERATOR_WORDS[] = {"",     "cosine", "date",  "nfield",    "dist",     "geodist",  "+",
                                             "-",    "*",      "/",     "",          "info",     "tiebreaker",
                                             "reverse", "range", "nterm", "nbfield", "proximity", "position",
                                             "density", "freshness"};

// The text of the tree under n ("?" for what no text can give).
inline std::string text_of(const sortexpr_node* n) {
  if (!n) return "?";
  if (n->op == SORTEXPR_CONSTANT) {
    sortexpr_argument* a = get_sortexpr_argument_qix(n, 0);
    if (!a || a->kind != SORTEXPR_ARG_NUMBER) return "?";
    // Numbers are written without sign or exponent; too large for a double
    // reads back as infinity.
    if (!isfinite(a->number)) return std::string(400, '9');
    // The longest finite value fits: a sign, 309 digits before the point, the point, 17 after it
    // and the final zero make 329 bytes.
    char b[400];
    snprintf(b, sizeof b, "%.17f", a->number);
    return b;
  }
  if (n->op == 0 || n->op > SORTEXPR_FRESHNESS) return "?";
  std::string s = std::string("(") + OPERATOR_WORDS[n->op];
  for (uint32_t i = 0; i < n->argument_count; i++) {
    sortexpr_argument* a = get_sortexpr_argument_qix(n, i);
    // A range has five arguments: its brackets are texts 1 and 4, its bounds stand between them.
    // Arguments 2 to 4 get no comma in front and 2 gets one behind, so X, "[", low, high, "]" come
    // out as (range,X,[low,high]).
    bool bracket = n->op == SORTEXPR_RANGE && (i == 1 || i == 4);
    // An open bound has no node and is written as nothing; a missing node anywhere else becomes
    // "?".
    bool bound = n->op == SORTEXPR_RANGE && (i == 2 || i == 3);
    if (!(n->op == SORTEXPR_RANGE && i >= 2 && i <= 4)) s += ",";
    if (!a) return "?";
    if (bracket) s += a->text ? a->text : "?";
    else if (a->kind == SORTEXPR_ARG_TEXT) s += std::string("\"") + (a->text ? a->text : "") + "\"";
    else if (a->kind == SORTEXPR_ARG_NODE && (a->node || !bound)) s += text_of(a->node);
    if (n->op == SORTEXPR_RANGE && i == 2) s += ",";
  }
  return s + ")";
}

struct doc_row {
  std::string price, title;
  double x, y;
};

struct hit_row {
  double score, date;
  uint32_t doc;
  double terms, fields, features[4];
};

struct hit_table {
  std::vector<doc_row> docs;
  bool has_coordinates = true;
};

inline double score_of(void*, const void* h) { return ((const hit_row*)h)->score; }
inline double date_of(void*, const void* h) { return ((const hit_row*)h)->date; }
inline uint32_t doc_of(void*, const void* h) { return ((const hit_row*)h)->doc; }
inline double terms_of(void*, const void* h) { return ((const hit_row*)h)->terms; }
inline double fields_of(void*, const void* h) { return ((const hit_row*)h)->fields; }
// i is not checked: features has 4 entries, so it must be 0 to 3.
inline double feature_of(void*, const void* h, uint32_t i) { return ((const hit_row*)h)->features[i]; }
// The result points into out and lasts only until out is next written or freed. A name other than
// price or title gives an empty string.
inline const char* info_of(void* data, uint32_t doc, const char* name, d_string* out) {
  const doc_row& d = ((hit_table*)data)->docs[doc];
  std::string n = name;
  set_d_string(out, n == "price" ? d.price.c_str() : n == "title" ? d.title.c_str() : "");
  return out->buf;
}
inline uint32_t coordinates_of(void* data, uint32_t doc, double* x, double* y) {
  hit_table* t = (hit_table*)data;
  // x and y are not written on this way, so the caller may read them only after a 1.
  if (!t->has_coordinates) return 0;
  *x = t->docs[doc].x, *y = t->docs[doc].y;
  return 1;
}

// Every accessor filled, location (40.5, -73.25); the scratch strings freed at scope end.
struct accessors {
  hit_table table;
  sortexpr_hits hits = {};
  accessors() {
    hits.data = &table;
    hits.score = score_of, hits.date = date_of, hits.doc = doc_of, hits.info_field = info_of;
    hits.coordinates = coordinates_of, hits.term_count = terms_of, hits.field_count = fields_of;
    hits.feature = feature_of;
    hits.has_location = 1, hits.loc_x = 40.5, hits.loc_y = -73.25;
    hits.first = new_d_string(16), hits.second = new_d_string(16);
  }
  ~accessors() {
    free_d_string(hits.first);
    free_d_string(hits.second);
  }
  // hits.data points at this object's own table and the destructor frees both strings, so a copy
  // would point at the other's table and free the strings twice.
  accessors(const accessors&) = delete;
  accessors& operator=(const accessors&) = delete;
};

}  // namespace sortexpr_test
