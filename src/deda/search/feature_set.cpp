/*
 * Answers feature set calls with an error report. Creation also gives null, and releasing null is
 * silent, so cleaning up after a failed creation adds no second error.
 */
#include "deda/search/feature_set.h"

#include "qbstd/error/error.h"

qix_feature_set* new_qix_feature_set(uint32_t) {
  report_error_text(ERR_ERROR, "operation not available");
  return nullptr;
}

void clear_qix_feature_set(qix_feature_set*) { report_error_text(ERR_ERROR, "operation not available"); }

void release_qix_feature_set(qix_feature_set* s, int32_t) {
  if (s) report_error_text(ERR_ERROR, "operation not available");
}
