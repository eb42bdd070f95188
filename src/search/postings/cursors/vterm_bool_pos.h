// Position seeks of the kind-2 part: the boolean and positional operators
// OR, AND, NOT, MIN_n, MINOC_n, DIST_n, ORD, ORDDIST_n and SENT, forward
// (the first match at or after the request under the mask) and backward (the
// last match at or before it). The other operator codes, and a node that
// forwards to another vterm, give none at the position level.
//
// The per-child matches of one seek are kept in the node's position array,
// sized once per start from the child count; seeks allocate nothing. The
// children's cursors only move on, so NOT and MINOC_n (whose counting moves
// the children past the match it reports) remember their last answer in
// last_info and give it again to a request it still satisfies.
//
// MINOC_n finding a child's match before the record it counts ("bug found\n")
// reports it through the index-fatal helper; when the handler returns, the
// node gives none until its next start.
#pragma once
#include <stdint.h>

#include "search/postings/cursors/vterm.h"

uint32_t next_pos_vterm_bool(vterm_pos* out, vterm_bool* b, qix* index, const vterm_pos* request,
                             const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* context);
uint32_t prev_pos_vterm_bool(vterm_pos* out, vterm_bool* b, qix* index, const vterm_pos* request,
                             const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* context);
// Sizes the OR heap and the per-child position array for the node's
// children; 0 (the node then gives none) when no memory.
uint32_t size_state_vterm_bool(vterm_bool* b);
