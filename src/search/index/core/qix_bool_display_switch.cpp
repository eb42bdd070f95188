#include "search/index/core/qix_bool_display_switch.h"

#include "search/index/core/qix.h"

uint32_t has_bool_display_qix(const qix* index) {
  // Sets nest a few levels at most; the bound keeps a cyclic record from looping.
  for (uint32_t depth = 0; index && depth < 64; depth++) {
    if (index->kind == QIX_LOCAL) return index->bool_display ? 1 : 0;
    if (index->kind != QIX_SET || !index->member_count || !index->members) return 0;
    index = index->members[0];
  }
  return 0;
}
