// Comparison of two hit records through the compiled sort expression of the
// running query.
#pragma once
#include <stdint.h>

// 1, -1 or 0 as the sort expression orders the two records. Reports
// "operation not available" (code 0) and gives 0 until sort expressions exist.
int32_t compare_sort_values_sortexpr(const void* first, const void* second);
