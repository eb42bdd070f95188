// Boolean display: the most telling boolean terms (field values) among the
// hits a request shows, one group per display prefix, each term weighted by
// its group's mode against its index-wide frequency.
//
// Weights of a term with count x (the result is truncated to an integer; D is
// the index header count, f the term's per-term count, k the group's balance
// factor, H the result's total hit count, x' the count scaled to H):
//   1  D x / f                               single precision
//   2  D x / sqrt(f)                         double precision
//   3  D x / ln(f), and D x / f for f = 1    double precision
//   4  (1 + k k) x' / (H + k k f) D          single precision
//   5  (1 + k k) x' / (H + k k f) 100000000  single precision
//   other modes: x, without reading f.
// Modes 1 to 5 give 0 for a term the count table has no row for or whose f is
// 0, and 0 wherever the arithmetic would not give a finite non-negative value;
// weights above 4294967295 are held there.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct qix;
struct qix_query_context;
struct qix_result_list;
struct qix_search_query;
struct qix_search_result;

// The counting record of the term being weighted.
struct qix_bool_counts {
  uint32_t scaled_count;  // x': the term's count times the result's scale
  uint32_t reserved;
  uint32_t total;         // H: the result's total hit count
};
static_assert(sizeof(qix_bool_counts) == 12);
static_assert(offsetof(qix_bool_counts, total) == 8);

// The weight of term (count x) in display group by the group's mode (query's
// BLNSORT, balance from BLNFBAL; a group without one has mode 0 and balance 0).
uint32_t weight_term_frequency_qix(uint32_t term, uint32_t x, uint32_t group, const qix_bool_counts* counts,
                                   qix* index, const qix_search_query* query, qix_query_context* context);

// Counts the boolean terms of the shown hits into the query's display groups
// (BLNRTN prefixes, in order), weighs them, keeps the best MAXBLN of each
// group and appends them, group by group and best first, to r's returned
// terms with their weight times the scale H / shown hits. Each boolean term
// also counts for the concept return when the query names a concept and the
// index has concept-return data. Uses the context's slot hash, prefix table,
// work arrays and heaps.
void count_boolean_terms_qix(qix_search_result* r, const qix_result_list* shown, const qix_search_query* query,
                             qix* index, qix_query_context* context);
