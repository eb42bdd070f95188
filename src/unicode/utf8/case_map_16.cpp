// Case mapping of 16-bit text through a table of code points.
#include "unicode/utf8/case_map_16.h"

#include "base/array/int_array.h"
#include "base/dstrings/d_ustring.h"

uint32_t map_case_d_ustring(d_ustring* s, const int_array* table) {
  if (!s || !table || !s->units) return 0;
  uint32_t changed = 0;
  for (uint32_t i = 0; i < s->length && s->units[i]; i++) {
    uint16_t u = s->units[i];
    if (u >= table->size) continue;
    int32_t v = table->items[u];
    // Entries outside the 16-bit range cannot be stored in a unit: left alone.
    if (v <= 0 || v > 0xFFFF || v == u) continue;
    s->units[i] = (uint16_t)v;
    changed++;
  }
  return changed;
}
