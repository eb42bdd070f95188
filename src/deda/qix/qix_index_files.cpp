/*
 * Refuses index-file moves: it reports the error, then returns 0 with neither name read.
 */
#include "deda/qix/qix_index_files.h"

#include "qbstd/error/error.h"

namespace {
void unavailable() { report_error_text(ERR_ERROR, "operation not available"); }
}  // namespace

int32_t move_index_files_qix(const char*, const char*, qix_alph*, int32_t) {
  unavailable();
  return 0;
}
