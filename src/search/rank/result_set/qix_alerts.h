// qix_alerts: named side information of a search (a mapped query, a proposed
// spelling) carried into the reply, each name with its values in order.
//
// Reply form per alert: "ALERT=<name>\n", each value and "\n", "END_ALERT\n".
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/bitset/d_strings_2d.h"

struct d_string;
struct d_strings;
struct int_array;

struct qix_alerts {
  uint32_t count;
  uint32_t pad4;
  d_strings* names;
  int_array* value_counts;      // per alert
  d_strings_2d* values;         // row = alert, column = value number
};
static_assert(sizeof(qix_alerts) == 32);
static_assert(offsetof(qix_alerts, names) == 8);
static_assert(offsetof(qix_alerts, value_counts) == 16);
static_assert(offsetof(qix_alerts, values) == 24);

// New empty list; null when no memory.
qix_alerts* new_qix_alerts(void);
// Frees the list. Nothing for null.
void free_qix_alerts(qix_alerts* alerts, int32_t owner);
// Adds value under name: to the last alert of that name, else to a new one. 1.
int32_t add_alert_qix(qix_alerts* alerts, const char* name, const char* value);
// True when the list holds an alert named name.
bool has_alert_qix(const qix_alerts* alerts, const char* name);
// text = one alert block per alert whose name is set, in order.
void write_alerts_qix(d_string* text, qix_alerts* alerts);

// A holder of records freed together: its list's records (empty slots passed
// over), the list and the holder.
struct record_list_qix {
  uint32_t length;
  uint32_t pad4;
  struct ptr_array* records;
};
static_assert(sizeof(record_list_qix) == 16);
void free_record_list_qix(record_list_qix* holder);
