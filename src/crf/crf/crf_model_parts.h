// Pieces of the model record that building, loading and release share. Internal.
#pragma once
#include <stdint.h>

#include "crf/crf/crf_model.h"

namespace crf_model_parts {

// Frees n lists and their array; nothing for null.
void free_id_lists(crf_id_list* lists, uint32_t n);
// Frees the transition weights and the per-label lists.
void drop_label_parts(crf_model* m);
// Frees the state feature index; N becomes 0.
void drop_attribute_index(crf_model* m);
// Frees the five feature arrays; F becomes 0.
void drop_features(crf_model* m);
// Points id i of the table at the key whose value is i (past the key text
// when no key has it).
void ids_follow_values(static_hash_string* t);

}  // namespace crf_model_parts
