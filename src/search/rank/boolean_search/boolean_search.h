// The boolean search of a BSEARCH over one index: every document the query's
// term tree matches is keyed by the SORT code's key maker, the best TO + 1
// are kept in a bounded queue and listed best first in the result with their
// URLs, info texts and extras; on the side the boolean terms of the matched
// documents are counted for the boolean display, time samples are counted and
// an in-process request may dump the matching URLs.
#pragma once
#include <stdint.h>

struct qix;
struct qix_query_context;
struct qix_search_query;
struct qix_search_result;

// Fills result; a SORT code outside 0-9 and 21-27 leaves it untouched and
// reports "Unsupported sort method %u\n" (code 1).
void run_boolean_search_qix(qix_search_result* result, qix_search_query* query, qix* index,
                            qix_query_context* context);
