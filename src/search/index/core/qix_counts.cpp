/*
 * Finds a term's row and a row's count, in the builder's slot tables while the index has a builder
 * and in its per-term table otherwise.
 */
#include "search/index/core/qix_counts.h"

#include "search/index/doc_values/qix_doc_access.h"
#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "containers/hash/hash_long.h"
#include "base/array/int_array.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

bool local(const qix* index) { return index && index->kind == QIX_LOCAL; }

}  // namespace

uint32_t get_header_count_qix(const qix* index) {
  if (!local(index)) return 0;
  return get_vdoc_count_qix((qix*)index);
}

uint32_t get_term_row_qix(const qix_alph* alph, uint32_t term, const qix* index) {
  // With a null alph the id is checked against the table alone.
  if (!local(index) || term >= ABSENT || (alph && term >= id_span_qix_alph(alph))) return ABSENT;
  if (const qix_builder* b = index->builder) {
    if (!b->slot_of_term) return ABSENT;
    uint32_t slot = find_hash_long(term, b->slot_of_term);
    // A slot outside the table counts as no row.
    return slot < b->slot_count ? slot : ABSENT;
  }
  return term < index->term_count && index->term_doc_freq ? term : ABSENT;
}

// ABSENT is refused here too, so a result of get_term_row_qix can be passed in unchecked.
uint32_t get_row_count_qix(const qix* index, uint32_t row) {
  if (!local(index) || row >= ABSENT) return 0;
  if (const qix_builder* b = index->builder) {
    if (row >= b->slot_count || !b->slot_doc_freq) return 0;
    return (uint32_t)get_int_array(b->slot_doc_freq, row);
  }
  return row < index->term_count && index->term_doc_freq ? index->term_doc_freq[row] : 0;
}
