// Comparison of two hit records through the compiled sort expression of the
// running query: the expression and hit accessors bound on the calling thread
// (bind_sortexpr_compare_qix, search/query/sort_expr/sortexpr.h).
#pragma once
#include <stdint.h>

// 1, -1 or 0 as the bound sort expression orders the two records; 0 while
// nothing is bound.
int32_t compare_sort_values_sortexpr(const void* first, const void* second);
