// The server's index set: loading the index (or set) a request names by its
// prefix, and the process-wide switch that makes every request reload it.
//
// Loading belongs to the live-index module; until it exists
// prepare_index_set_qix reports "operation not available" (code 0) and gives
// none, and the reload switch stays off.
#pragma once
#include <stdint.h>

struct qix;
struct qix_query_context;

// The index or set named by prefix, loaded through the context's loader
// description (dynamic: the given set's segments); none when it cannot be loaded.
qix* prepare_index_set_qix(qix_query_context* state, qix* dynamic_set, const char* prefix);
// 1 when every request is to reload the index it names, else 0.
uint32_t get_reload_switch_qix(void);
