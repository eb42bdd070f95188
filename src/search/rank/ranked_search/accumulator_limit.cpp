/*
 * Keeps one process-wide limit and derives a search's capacity from it; any limit not above 0
 * yields the index's document count.
 */
#include "search/rank/ranked_search/accumulator_limit.h"

#include "search/index/doc_values/qix_doc_access.h"

namespace {
int32_t g_limit = 1000;
}

int32_t get_accumulator_limit_qix(void) { return g_limit; }
void set_accumulator_limit_qix(int32_t limit) { g_limit = limit; }
void clear_accumulator_limit_qix(void) { g_limit = 0; }

uint32_t accumulator_capacity_qix(qix* index) {
  if (g_limit > 0) return (uint32_t)g_limit;
  return index ? get_doc_count_qix(index) : 0;
}
