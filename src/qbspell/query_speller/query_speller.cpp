#include "qbspell/query_speller/query_speller.h"

#include "qbstd/error/error.h"

// Reports "operation not available" (code 0) until the query speller exists.
void free_query_speller(query_speller*, int32_t) { report_error_text(ERR_ERROR, "operation not available"); }
