/*
 * Answers the query speller's calls with an error report and a null or 0 result, without reading
 * an argument. Since loading gives null, a caller that checks the pointer stops there. One that
 * goes on gets 0 corrected spans and leaves the query text as it was.
 */
#include "qbspell/query_speller/query_speller.h"

#include "qbstd/error/error.h"

// Until the query speller exists each operation reports "operation not
// available" (code 0) and gives its failure value: an index then keeps no
// speller and queries go uncorrected.
namespace {
void unavailable() { report_error_text(ERR_ERROR, "operation not available"); }
}  // namespace

void free_query_speller(query_speller*, int32_t) { unavailable(); }

query_speller* load_txt_query_speller(const char*) {
  unavailable();
  return nullptr;
}

query_speller_context* new_context_query_speller(query_speller*) {
  unavailable();
  return nullptr;
}

void set_language_query_speller_context(query_speller_context*, const char*, query_speller*) { unavailable(); }

query_speller_search_context* new_query_speller_search_context(query_speller*) {
  unavailable();
  return nullptr;
}

query_speller_buffers* new_query_speller_buffers(void) {
  unavailable();
  return nullptr;
}

// With 0 spans a loop over the spans ends at once, before the span and suggestion calls below.
uint32_t correct_query_speller(query_speller_buffers*, const char*, query_speller*, query_speller_context*,
                               query_speller_search_context*) {
  unavailable();
  return 0;
}

uint32_t get_span_start_query_speller(uint32_t, query_speller_buffers*) {
  unavailable();
  return 0;
}

uint32_t get_span_end_query_speller(uint32_t, query_speller_buffers*) {
  unavailable();
  return 0;
}

uint32_t get_suggestion_count_query_speller(query_speller_buffers*, uint32_t) {
  unavailable();
  return 0;
}

// 0 means that nothing was copied: the output string is left untouched.
int32_t get_suggestion_query_speller(d_string*, uint32_t, uint32_t, query_speller_buffers*) {
  unavailable();
  return 0;
}
