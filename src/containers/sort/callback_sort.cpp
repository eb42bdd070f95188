// Quicksort and heap sort through compare and swap callbacks.
#include "containers/sort/callback_sort.h"

namespace {
struct sorter {
  index_compare_fn compare;
  index_swap_fn swap;
  void* user_data;
  int32_t cmp(uint32_t i, uint32_t j) const { return compare(i, j, user_data); }
  void swp(uint32_t i, uint32_t j) const { swap(i, j, user_data); }
};

// Partitions [lo, hi) around the item at lo; the lower part is [lo, *lower_end), the
// upper part [*upper_start, hi).
void partition(const sorter& s, uint32_t lo, uint32_t hi, uint32_t* lower_end, uint32_t* upper_start) {
  uint32_t i = lo + 1, j = hi;
  while (i < j) {
    if (s.cmp(i, lo) <= 0) {
      i++;
    } else {
      j--;
      if (i != j) s.swp(i, j);
    }
  }
  if (i != lo + 1) s.swp(i - 1, lo);
  *lower_end = i - 1;
  *upper_start = j;
}

// Sorts [lo, hi). The smaller part is sorted by recursion and the larger by the loop, so
// the depth stays logarithmic even when most items are equal; the parts are disjoint,
// so the order in which they are sorted does not change the result.
void quicksort(const sorter& s, uint32_t lo, uint32_t hi) {
  while (hi - lo > 1) {
    uint32_t middle = lo + (hi - lo) / 2;
    if (middle != lo) s.swp(middle, lo);
    uint32_t lower_end, upper_start;
    partition(s, lo, hi, &lower_end, &upper_start);
    if (lower_end - lo <= hi - upper_start) {
      quicksort(s, lo, lower_end);
      lo = upper_start;
    } else {
      quicksort(s, upper_start, hi);
      hi = lower_end;
    }
  }
}

// Sifts b down within indexes 0..last.
void sift_down(const sorter& s, uint32_t b, uint32_t last) {
  while ((uint64_t)2 * b + 1 <= last) {
    uint32_t h = 2 * b + 1;
    if (h < last && s.cmp(h, h + 1) < 0) h++;
    if (s.cmp(b, h) >= 0) return;
    s.swp(b, h);
    b = h;
  }
}

void heap_sort(const sorter& s, uint32_t n) {
  for (uint32_t b = (n - 1) / 2 + 1; b-- > 0;) sift_down(s, b, n - 1);
  for (uint32_t m = n - 1; m >= 1; m--) {
    s.swp(m, 0);
    if (m > 1) sift_down(s, 0, m - 1);
  }
}
}  // namespace

void quick_sort_with_callbacks(uint32_t n, index_compare_fn compare, index_swap_fn swap, void* user_data) {
  if (n < 2) return;
  quicksort(sorter{compare, swap, user_data}, 0, n);
}

void sort_with_callbacks(uint32_t n, index_compare_fn compare, index_swap_fn swap, void* user_data) {
  if (n < 2) return;
  sorter s{compare, swap, user_data};
  // First pass around item 0, counting neighbours that compare equal.
  uint32_t equal = 0, i = 1, k = n;
  while (i < k) {
    if (s.cmp(i, 0) <= 0) {
      if (i + 1 < n && s.cmp(i, i + 1) == 0) equal++;
      i++;
    } else {
      uint32_t next = k - 1;
      if (k < n && s.cmp(k, next) == 0) equal++;
      if (i != next) s.swp(i, next);
      k = next;
    }
  }
  if (i != 1) s.swp(i - 1, 0);
  if ((float)equal / (float)n < 0.5f) {
    quicksort(s, 0, i - 1);
    quicksort(s, k, n);
  } else {
    heap_sort(s, n);
  }
}

void heap_sort_with_callbacks(uint32_t n, index_compare_fn compare, index_swap_fn swap, void* user_data) {
  if (n < 2) return;
  heap_sort(sorter{compare, swap, user_data}, n);
}
