/*
 * Reports an error and gives 0 documents read, leaving the reply record as it was.
 */
#include "deda/protocol/qix_client_local.h"

#include "qbstd/error/error.h"

int32_t search_local_qix_client(qix_client_reply*, qix_protocol_handler*, const char*, qix*, qix_query_context*,
                                uint32_t) {
  report_error_text(ERR_ERROR, "operation not available");
  return 0;
}
