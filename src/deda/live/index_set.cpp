/*
 * Reports an error and returns no index; the reload switch reads 0.
 */
#include "deda/live/index_set.h"

#include "qbstd/error/error.h"

qix* prepare_index_set_qix(qix_query_context*, qix*, const char*) {
  report_error_text(ERR_ERROR, "operation not available");
  return nullptr;
}

uint32_t get_reload_switch_qix(void) { return 0; }
