// Index-wide counts the term weights of a search are scaled by: the header's
// first count and each term's row in the per-term count table.
//
// A loaded or mapped index numbers its count table by term id (rows 0 ..
// term_count - 1, the postings' entry counts); an index being built keeps one
// row per builder slot, found through its term-to-slot hash. Either way a
// term the table has no row for is absent (100000000) and counts 0.
#pragma once
#include <stdint.h>

struct qix;
struct qix_alph;

// The first count of the index header (loaded or builder): its unit count,
// the scale of the term weights. 0 for null, a set or a remote index.
uint32_t get_header_count_qix(const qix* index);
// The row of term in index's per-term count table, or 100000000 when the
// alphabet gives no such id or the table has no row for it.
uint32_t get_term_row_qix(const qix_alph* alph, uint32_t term, const qix* index);
// The per-term count table entry at row (postings entries of the term); 0 for
// 100000000 or a row the table does not hold.
uint32_t get_row_count_qix(const qix* index, uint32_t row);
