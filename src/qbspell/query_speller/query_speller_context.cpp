/*
 * Gives the three per-caller objects releases that report an error and leave both the pointer,
 * null or not, and the owner key unread.
 */
#include "qbspell/query_speller/query_speller_context.h"

#include "qbstd/error/error.h"

void free_query_speller_context(query_speller_context*, int32_t) {
  report_error_text(ERR_ERROR, "operation not available");
}

void free_query_speller_search_context(query_speller_search_context*, int32_t) {
  report_error_text(ERR_ERROR, "operation not available");
}

void free_query_speller_buffers(query_speller_buffers*, int32_t) {
  report_error_text(ERR_ERROR, "operation not available");
}
