#include "deda/protocol/qix_client_local.h"

#include "qbstd/error/error.h"

namespace {
void unavailable() { report_error_text(ERR_ERROR, "operation not available"); }
}  // namespace

qix_protocol_handler* new_protocol_handler_qix(void) {
  unavailable();
  return nullptr;
}

void free_protocol_handler_qix(qix_protocol_handler*, int32_t) {}

int32_t search_local_qix_client(qix_client_reply*, qix_protocol_handler*, const char*, qix*, qix_query_context*,
                                uint32_t) {
  unavailable();
  return 0;
}

