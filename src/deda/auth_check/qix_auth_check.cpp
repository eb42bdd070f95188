#include "deda/auth_check/qix_auth_check.h"

#include "qbstd/error/error.h"

// Until the request's authorization pass exists the check reports "operation
// not available" (code 0) and lets no document with access data through.
int32_t check_doc_access_request_qix(qix_request*, uint32_t) {
  report_error_text(ERR_ERROR, "operation not available");
  return 0;
}
