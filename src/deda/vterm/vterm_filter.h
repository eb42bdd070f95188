// The range and geo-shape filter parts of a vterm (kinds 3 and 4). They take
// part in the forward seeks only. Until the filters land nothing constructs
// them: their seeks give none and releasing a part frees only its record.
#pragma once
#include <stdint.h>

#include "deda/vterm/vterm.h"

uint32_t next_pos_vterm_range_filter(vterm_pos* out, vterm* v, qix* index, const vterm_pos* request,
                                     const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* context);
uint32_t next_pos_vterm_shape_filter(vterm_pos* out, vterm* v, qix* index, const vterm_pos* request,
                                     const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* context);
void free_vterm_range_filter(vterm_range_filter* f, int32_t owner);
void free_vterm_shape_filter(vterm_shape_filter* f, int32_t owner);
