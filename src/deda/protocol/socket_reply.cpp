/*
 * The reader takes its arguments unnamed and uses none, so a call leaves result and connection
 * untouched.
 */
#include "deda/protocol/socket_reply.h"

#include "qbstd/error/error.h"

int32_t read_reply_socket_protocol_handler_qix(qix_search_result*, qix_protocol_handler*, void*,
                                               qix_protocol_holder*, qix_query_context*, uint32_t) {
  report_error_text(ERR_ERROR, "operation not available");
  return 0;
}
