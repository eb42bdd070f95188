// qix_builder: the state of an index being built.
#pragma once
#include <stdint.h>

struct qix_builder;
struct qix_field_names;

// Frees the builder and what it holds (owner-keyed).
void free_qix_builder(qix_builder* builder, int32_t owner);
// The number of terms the builder has recorded.
uint32_t get_term_count_qix_builder(qix_builder* builder);
// A new field-names record (count 0) from the builder's field configuration:
// text fields numbered from 0 in configuration order, integer fields likewise.
qix_field_names* new_field_names_qix_builder(qix_builder* builder);
// 1 when the builder marks document doc deleted (byte '1' in its deleted-document flags), else 0.
uint32_t is_doc_deleted_qix_builder(qix_builder* builder, uint32_t doc);
