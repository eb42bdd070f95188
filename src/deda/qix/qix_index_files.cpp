#include "deda/qix/qix_index_files.h"

#include "qbstd/error/error.h"

namespace {
void unavailable() { report_error_text(ERR_ERROR, "operation not available"); }
}  // namespace

int32_t delete_docs_qix(qix*, const char*, const char*) {
  unavailable();
  return 0;
}

int32_t update_bool_terms_qix(qix*, const char*, const char*, qix_alph*) {
  unavailable();
  return 0;
}

int32_t move_index_files_qix(const char*, const char*, qix_alph*, int32_t) {
  unavailable();
  return 0;
}
