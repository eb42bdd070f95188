// Growable heap arrays of f64.
#include "base/array/double_array.h"

#include "memory/mem/mem.h"
#include "base/array/array_grow.h"

using namespace array_detail;

namespace {
// n is 64 bits wide so that sums such as size + k reach grow_array whole instead of wrapping to a
// small size.
int32_t grow_to(double_array* a, uint64_t n) { return grow_array(a, n) ? 1 : 0; }
}  // namespace

double_array* new_double_array(uint32_t n) {
  double_array* a = (double_array*)alloc_mem(sizeof(double_array));
  if (!a) return nullptr;
  a->items = alloc_items<double>(n, nullptr);
  // Null items mean failure only when n is not 0; an empty array may have none.
  if (n && !a->items) {
    free_mem(a);
    return nullptr;
  }
  a->may_grow = 1;
  a->size = n;
  a->region = nullptr;
  return a;
}

double* set_double_array(double_array* a, uint32_t index, double value) {
  if (!a->may_grow) return nullptr;
  // With size 10, index 10 grows to 20 and index 50 to 51.
  if (index >= a->size && !grow_to(a, max_u64((uint64_t)index + 1, 2 * (uint64_t)a->size))) return nullptr;
  a->items[index] = value;
  return &a->items[index];
}

int32_t reserve_double_array(double_array* a, uint32_t n) { return grow_to(a, n); }
int32_t ensure_size_double_array(double_array* a, uint32_t n) { return grow_to(a, n); }
int32_t reserve_spare_double_array(double_array* a, uint32_t n) {
  // With size 400, a request for 500 grows to 1500, so later requests up to 1500 need no new
  // buffer.
  return n <= a->size ? 1 : grow_to(a, (uint64_t)n + 1000);
}
// k = 0 returns before grow_to, so it succeeds on a frozen array too.
int32_t grow_by_double_array(double_array* a, uint32_t k) { return k == 0 ? 1 : grow_to(a, (uint64_t)a->size + k); }
