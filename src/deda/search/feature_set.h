// The relevance feature set of a result list. Until result sets exist,
// making one reports "operation not available" (code 0).
#pragma once
#include <stdint.h>

struct qix_feature_set;

// A new empty set with room for capacity entries and one reference, or null.
qix_feature_set* new_qix_feature_set(uint32_t capacity);
// Empties s.
void clear_qix_feature_set(qix_feature_set* s);
// Releases one reference under owner. Nothing for null.
void release_qix_feature_set(qix_feature_set* s, int32_t owner);
