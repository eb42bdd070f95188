/*
 * Builds and releases the phrase record, and gives the fixed answers of its cursor operations. A
 * new record owns a term list and a filter record, and both go when it is freed. The seeks, the
 * estimate and the offsets answer 100000000, the count at a doc is 0, and open, reset, score and
 * term collection leave their arguments untouched.
 */
#include "deda/vterm/vterm_phrase.h"

#include "deda/postings/qix_term_filter.h"
#include "deda/query_engine/doc_filter.h"
#include "qbmemd/mem/mem.h"
#include "qbstd/array/int_array.h"
#include "qbstd/array/ptr_array.h"

namespace {
constexpr uint32_t ABSENT = 100000000;
}

vterm_phrase* new_vterm_phrase(void) {
  vterm_phrase* p = (vterm_phrase*)alloc_zeroed_mem(sizeof(vterm_phrase));
  if (!p) return nullptr;
  p->term_ids = new_int_array(10);
  p->chunks = new_qix_term_filter();
  // Both members are assigned before this test, so the release below finds a real pointer or null
  // in each, whichever allocation failed.
  if (!p->term_ids || !p->chunks) {
    free_vterm_phrase(p, 0);
    return nullptr;
  }
  return p;
}

void free_vterm_phrase(vterm_phrase* p, int32_t) {
  if (!p) return;
  free_array(p->term_ids);
  free_qix_term_filter(p->chunks);
  free_mem(p);
}

uint32_t init_text_vterm_phrase(vterm_phrase*, const char*, qix_query_context*, struct qix_alph*) { return 1; }
void open_vterm_phrase(vterm_phrase*, qix*, qix_query_context*) {}
void reset_vterm_phrase(vterm_phrase*, qix*, qix_query_context*) {}
uint32_t next_pos_vterm_phrase(vterm_pos*, vterm_phrase*, qix*, const vterm_pos*, const vterm_pos_mask*, uint32_t,
                               qix_query_context*) {
  return ABSENT;
}
uint32_t next_doc_from_date_vterm_phrase(uint32_t*, vterm_phrase*, qix*, uint32_t, uint32_t, qix_query_context*) {
  return ABSENT;
}
uint32_t prev_doc_vterm_phrase(uint32_t*, vterm_phrase*, qix*, uint32_t, uint32_t, qix_query_context*) {
  return ABSENT;
}
uint32_t prev_doc_to_date_vterm_phrase(uint32_t*, vterm_phrase*, qix*, uint32_t, uint32_t, qix_query_context*) {
  return ABSENT;
}
uint32_t prev_pos_vterm_phrase(vterm_pos*, vterm_phrase*, qix*, const vterm_pos*, const vterm_pos_mask*, uint32_t,
                               qix_query_context*) {
  return ABSENT;
}
void score_vterm_phrase(double*, vterm_phrase*, uint32_t, uint32_t, const vterm_score_request*, qix*) {}
// A count answers 0 for nothing found; 100000000 here would read as a huge count.
uint32_t count_at_doc_vterm_phrase(vterm_phrase*, uint32_t) { return 0; }
uint32_t estimate_vterm_phrase(vterm_phrase*, qix*) { return ABSENT; }
uint64_t get_read_offset_vterm_phrase(vterm_phrase*) { return ABSENT; }
// Neither info nor offset is written, so a caller has to test the result before reading them.
uint32_t get_start_offset_vterm_phrase(uint32_t*, uint64_t*, vterm_phrase*, qix*) { return ABSENT; }
uint32_t get_end_offset_vterm_phrase(uint32_t, uint64_t*, vterm_phrase*, qix*) { return ABSENT; }
void collect_terms_vterm_phrase(vterm_phrase*, vterm_terms*) {}
