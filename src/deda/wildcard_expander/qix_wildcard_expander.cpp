#include "deda/wildcard_expander/qix_wildcard_expander.h"

#include "qbstd/error/error.h"

// Reports "operation not available" (code 0) until the expander exists.
void free_qix_wildcard_expander(qix_wildcard_expander*, int32_t) {
  report_error_text(ERR_ERROR, "operation not available");
}
