// Sorting n items that the caller holds in any structure, seen only through
// two callbacks on item indexes: compare(i, j) (negative, 0 or positive) and
// swap(i, j). The result is ascending under compare; none is stable, and none
// calls a callback for n below 2.
#pragma once
#include <stdint.h>

typedef int32_t (*index_compare_fn)(uint32_t i, uint32_t j, void* user_data);
typedef void (*index_swap_fn)(uint32_t i, uint32_t j, void* user_data);

// Sorts the caller's n items (indexes 0 to n - 1) ascending by quicksort with
// the middle item as pivot, through compare(i, j, user_data) (negative, 0 or
// positive as item i sorts before, with or after item j) and swap(i, j,
// user_data), which must exchange the two items. Not stable; recursion depth
// stays logarithmic. No callback is called for n less than 2; else neither may be null.
void quick_sort_with_callbacks(uint32_t n, index_compare_fn compare, index_swap_fn swap, void* user_data);
// One partitioning pass that also counts equal neighbours, then quicksort, or heap sort
// when at least half of the neighbours are equal.
void sort_with_callbacks(uint32_t n, index_compare_fn compare, index_swap_fn swap, void* user_data);
// Sorts the caller's n items (indexes 0 to n - 1) ascending by heap sort (n log
// n comparisons at worst, whatever the input), through compare(i, j,
// user_data) (negative, 0 or positive as item i sorts before, with or after
// item j) and swap(i, j, user_data), which must exchange the two items. Not
// stable. No callback is called for n less than 2; else neither may be null.
void heap_sort_with_callbacks(uint32_t n, index_compare_fn compare, index_swap_fn swap, void* user_data);
