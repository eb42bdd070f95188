#include "search/exec/engine/search_result.h"

#include "search/rank/result_set/result_set.h"

// Every member of a result is one new_qix_search_result made: the GETDOC and
// ISEARCH texts, the alert list and the statistics lists included. A remote
// connection is never left in a result past its gathering.
void free_qix_search_result(qix_search_result* r, int32_t) { release_qix_search_result(r); }
