// qix_search_result: the result of one request's execution (search/rank/result_set).
#pragma once
#include <stdint.h>

struct qix_search_result;

// A new empty search result for a host to pass to a search and read back: no hits, no
// terms, no alerts (ping version -1, time mode 2, every other value 0). Free it with
// free_qix_search_result. Null when no memory.
qix_search_result* new_qix_search_result(void);
// Frees the search result r with every member it holds (hits, scores, texts, alerts,
// concordances, reply text), whatever owner is given; data read from it becomes invalid.
// Nothing for null.
void free_qix_search_result(qix_search_result* r, int32_t owner);
