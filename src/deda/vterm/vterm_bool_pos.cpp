/*
 * Both seeks ignore their arguments and return 100000000, the value for no match, so out is left
 * unwritten.
 */
#include "deda/vterm/vterm_bool_pos.h"

uint32_t next_pos_vterm_bool(vterm_pos*, vterm_bool*, qix*, const vterm_pos*, const vterm_pos_mask*, uint32_t,
                             qix_query_context*) {
  return 100000000;
}
uint32_t prev_pos_vterm_bool(vterm_pos*, vterm_bool*, qix*, const vterm_pos*, const vterm_pos_mask*, uint32_t,
                             qix_query_context*) {
  return 100000000;
}
