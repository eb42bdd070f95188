// The per-document second value (the index's sort value) that ranking by
// second value reads, whether the index is being built or loaded.
#pragma once
#include <stdint.h>

struct qix;

// The per-document second values, or null when the index keeps none.
const uint32_t* get_doc_second_values_qix(qix* index);
