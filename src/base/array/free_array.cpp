// The common release of the array records.
#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"

void free_array(void* array) {
  if (!array) return;
  void* items;
  memcpy(&items, (char*)array + sizeof(void*), sizeof items);
  free_mem(items);
  free_mem(array);
}
