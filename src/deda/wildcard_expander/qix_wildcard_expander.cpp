#include "deda/wildcard_expander/qix_wildcard_expander.h"

#include "qbstd/error/error.h"

// Until the expander exists each operation reports "operation not available"
// (code 0) and gives its failure value.
void free_qix_wildcard_expander(qix_wildcard_expander*, int32_t) {
  report_error_text(ERR_ERROR, "operation not available");
}

qix_wildcard_expander* load_qix_wildcard_expander(const char*) {
  report_error_text(ERR_ERROR, "operation not available");
  return nullptr;
}

qix_wildcard_expander* union_qix_wildcard_expander(qix_wildcard_expander*, qix_wildcard_expander*) {
  report_error_text(ERR_ERROR, "operation not available");
  return nullptr;
}

void write_qix_wildcard_expander(FILE*, qix_wildcard_expander*) {
  report_error_text(ERR_ERROR, "operation not available");
}
