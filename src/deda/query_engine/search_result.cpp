#include "deda/query_engine/search_result.h"

#include "qbstd/error/error.h"

qix_search_result* new_qix_search_result(void) {
  report_error_text(ERR_ERROR, "operation not available");
  return nullptr;
}

void free_qix_search_result(qix_search_result* r, int32_t) {
  if (r) report_error_text(ERR_ERROR, "operation not available");
}
