/*
 * Creating a pool reports an error and gives null; taking a hit gives null silently, and the other
 * calls do nothing.
 */
#include "deda/search/hit_pool.h"

#include "qbstd/error/error.h"

qix_hit_pool* new_hit_pool_qix(void) {
  report_error_text(ERR_ERROR, "operation not available");
  return nullptr;
}
qix_hit* take_hit_qix(qix_hit_pool*) { return nullptr; }
void give_back_hit_qix(qix_hit_pool*, qix_hit*) {}
void free_hit_pool_qix(qix_hit_pool*) {}
