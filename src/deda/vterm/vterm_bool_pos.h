// Position seeks of the kind-2 part (the boolean and positional operators).
// Until the operators land they give none.
#pragma once
#include <stdint.h>

#include "deda/vterm/vterm.h"

uint32_t next_pos_vterm_bool(vterm_pos* out, vterm_bool* b, qix* index, const vterm_pos* request,
                             const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* context);
uint32_t prev_pos_vterm_bool(vterm_pos* out, vterm_bool* b, qix* index, const vterm_pos* request,
                             const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* context);
