#include "deda/protocol/qix_client_local.h"

#include "qbstd/error/error.h"

namespace {
void unavailable() { report_error_text(ERR_ERROR, "operation not available"); }
}  // namespace

qix_client_reply* new_qix_client_reply(void) {
  unavailable();
  return nullptr;
}

void free_qix_client_reply(qix_client_reply*, int32_t) {}

int32_t search_local_qix_client(qix_client_reply*, qix_protocol_handler*, const char*, qix*, qix_query_context*,
                                uint32_t) {
  unavailable();
  return 0;
}

int32_t get_doc_value_qix_client_reply(qix_client_reply*, uint32_t, const char*, d_string*) {
  unavailable();
  return 0;
}
