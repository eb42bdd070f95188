// qix_search_result: the result of one request's execution (search/rank/result_set).
#pragma once
#include <stdint.h>

struct qix_search_result;

// A new empty result, or null.
qix_search_result* new_qix_search_result(void);
// Releases r under owner. Nothing for null.
void free_qix_search_result(qix_search_result* r, int32_t owner);
