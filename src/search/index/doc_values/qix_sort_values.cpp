/*
 * Finds the per-document sort values in the builder's array, or in the document table when
 * has_sort_values is set, and gives null otherwise.
 */
#include "search/index/doc_values/qix_sort_values.h"

#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/builder/qix_builder.h"
#include "base/array/int_array.h"

const uint32_t* get_doc_second_values_qix(qix* x) {
  if (!x) return nullptr;
  if (x->builder) return x->builder->doc_sort ? (const uint32_t*)x->builder->doc_sort->items : nullptr;
  return x->docs && x->docs->has_sort_values ? x->docs->sort_values : nullptr;
}
