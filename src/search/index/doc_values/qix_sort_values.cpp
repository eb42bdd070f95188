#include "deda/doc_access/qix_sort_values.h"

#include "deda/qix/qix.h"
#include "deda/qix/qix_docs.h"
#include "deda/qix_builder/qix_builder.h"
#include "qbstd/array/int_array.h"

const uint32_t* get_doc_second_values_qix(qix* x) {
  if (!x) return nullptr;
  if (x->builder) return x->builder->doc_sort ? (const uint32_t*)x->builder->doc_sort->items : nullptr;
  return x->docs && x->docs->has_sort_values ? x->docs->sort_values : nullptr;
}
