#include "deda/query_engine/search_result.h"

#include "deda/result_set/result_set.h"

// Until request execution owns the release of a result (the members it adds of its
// own), freeing one releases what new_qix_search_result made.
void free_qix_search_result(qix_search_result* r, int32_t) { release_qix_search_result(r); }
