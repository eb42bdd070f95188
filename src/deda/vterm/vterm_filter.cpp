/*
 * Both seeks return 100000000 without writing out or reading the request, and both releases ignore
 * the owner key and pass the record straight to free_mem.
 */
#include "deda/vterm/vterm_filter.h"

#include "qbmemd/mem/mem.h"

uint32_t next_pos_vterm_range_filter(vterm_pos*, vterm*, qix*, const vterm_pos*, const vterm_pos_mask*, uint32_t,
                                     qix_query_context*) {
  return 100000000;
}
uint32_t next_pos_vterm_shape_filter(vterm_pos*, vterm*, qix*, const vterm_pos*, const vterm_pos_mask*, uint32_t,
                                     qix_query_context*) {
  return 100000000;
}
void free_vterm_range_filter(vterm_range_filter* f, int32_t) { free_mem(f); }
void free_vterm_shape_filter(vterm_shape_filter* f, int32_t) { free_mem(f); }
