/*
 * Keeps the named alerts of a search and writes them as reply text. The row number ties the three
 * tables together: row i holds a name, its number of values and the values themselves in columns 0
 * to that number less one. Adding keeps the tables in step, and writing walks them in row order.
 */
#include "search/rank/result_set/qix_alerts.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

qix_alerts* new_qix_alerts(void) {
  qix_alerts* a = (qix_alerts*)alloc_zeroed_mem(sizeof(qix_alerts));
  if (!a) return nullptr;
  a->names = new_d_strings(10);
  a->value_counts = new_int_array(10);
  a->values = (d_strings_2d*)new_array_2d(10);
  if (!a->names || !a->value_counts || !a->values) {
    free_qix_alerts(a, 0);
    return nullptr;
  }
  return a;
}

void free_qix_alerts(qix_alerts* a, int32_t owner) {
  if (!a) return;
  free_d_strings(a->names, owner);
  free_array(a->value_counts);
  free_d_strings_2d(a->values);
  free_mem(a);
}

bool has_alert_qix(const qix_alerts* a, const char* name) {
  if (!a || !a->names || !name) return false;
  for (uint32_t i = 0; i < a->count; i++) {
    const char* n = get_d_strings(nullptr, a->names, i);
    if (n && strcmp(n, name) == 0) return true;
  }
  return false;
}

int32_t add_alert_qix(qix_alerts* a, const char* name, const char* value) {
  d_string* have = new_d_string(32);
  uint32_t row = a->count;
  // Runs from the last row down to row 0, so the newest alert of that name is found first.
  for (uint32_t i = a->count; have && i-- > 0;) {
    if (strcmp(get_d_strings(have, a->names, i), name) == 0) {
      row = i;
      break;
    }
  }
  free_d_string(have);
  // row still equals count when no name matched. The new row's value count must be set to 0 before
  // it is read below.
  if (row == a->count) {
    set_d_strings(a->names, row, name);
    set_int_array(a->value_counts, row, 0);
    a->count++;
  }
  uint32_t n = (uint32_t)get_int_array(a->value_counts, row);
  // A null value is stored as an empty text, which is written out as an empty line.
  set_d_strings_2d(a->values, row, n, value ? value : "");
  set_int_array(a->value_counts, row, (int32_t)(n + 1));
  return 1;
}

void write_alerts_qix(d_string* text, qix_alerts* a) {
  // Cleared before the scratch string is requested, so a failure there leaves an empty text and
  // not an older reply.
  clear_d_string(text);
  d_string* name = new_d_string(32);
  if (!name) return;
  for (uint32_t i = 0; i < a->count; i++) {
    const char* n = get_d_strings(name, a->names, i);
    if (!n || !*n) continue;
    append_d_string(text, "ALERT=");
    append_d_string(text, n);
    append_d_string(text, "\n");
    uint32_t values = (uint32_t)get_int_array(a->value_counts, i);
    for (uint32_t k = 0; k < values; k++) {
      const char* v = get_d_strings_2d(a->values, i, k);
      if (!v) continue;
      append_d_string(text, v);
      append_d_string(text, "\n");
    }
    append_d_string(text, "END_ALERT\n");
  }
  free_d_string(name);
}

void free_record_list_qix(record_list_qix* h) {
  if (!h) return;
  if (h->records) {
    for (uint32_t i = 0; i < h->records->size; i++) free_mem(h->records->items[i]);
    free_array(h->records);
  }
  free_mem(h);
}
