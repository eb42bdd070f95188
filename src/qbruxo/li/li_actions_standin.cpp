#include "qbruxo/li/li_actions_standin.h"

#include "qbstd/error/error.h"

// Weak so that the real rule actions replace it without a clash.
__attribute__((weak)) int32_t evaluate_nodes_li(li_match_list*, ti*, li*, li_context*, li_match_state*) {
  REPORT_ERROR(ERR_ERROR, "operation not available");
  return 0;
}
