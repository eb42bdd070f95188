// The range and geo-shape filter parts of a vterm (kinds 3 and 4): a record
// passes when the value of its named info field lies in a range (strings,
// integers, floats, date-times) or its shape lies within or meets a shape.
// Field values are the rest of the first info line "<field>=..." of the
// record, before its first line beginning with ".".
//
// Filters take part in the forward seeks only, over a loaded index: each seek
// scans the info records from the request's one (no per-field index) and
// answers the first doc of the first passing record at or after the request's
// doc, with that record as out info. Over an index still being built they
// find nothing. A filter holds no position between seeks.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "search/postings/cursors/vterm.h"

struct d_string;
struct geo_shape;

// Sub-kinds of a range filter.
enum : uint32_t {
  VTERM_STRING_RANGE_FILTER = 0,
  VTERM_INT_RANGE_FILTER = 1,
  VTERM_FLOAT_RANGE_FILTER = 2,
  VTERM_DATETIME_RANGE_FILTER = 3,
};

// One bound: its presence and its value in the filter's sub-kind.
struct vterm_range_bound {
  uint32_t present;
  uint32_t pad4;
  union {
    d_string* text;    // string: always made (capacity 10), empty when absent
    int64_t integer;   // int: a 32-bit value
    double real;       // float
    int64_t datetime;  // YYYYMMDDhhmmss, 0 for an unreadable text
  };
};
static_assert(sizeof(vterm_range_bound) == 16);
static_assert(offsetof(vterm_range_bound, integer) == 8);

enum : uint32_t { VTERM_BOUND_LT = 0, VTERM_BOUND_LTE = 1, VTERM_BOUND_GT = 2, VTERM_BOUND_GTE = 3 };

struct vterm_range_filter {
  uint32_t sub_kind;
  uint32_t pad4;
  d_string* field;
  vterm_range_bound bounds[4];  // lt, lte, gt, gte
};
static_assert(sizeof(vterm_range_filter) == 80);
static_assert(offsetof(vterm_range_filter, field) == 8);
static_assert(offsetof(vterm_range_filter, bounds) == 16);

struct vterm_shape_filter {
  d_string* field;
  geo_shape* shape;
};
static_assert(sizeof(vterm_shape_filter) == 16);
static_assert(offsetof(vterm_shape_filter, shape) == 8);

// A new kind-3 vterm of the set, appended to parent's children when given:
// type "string", "float", "int" or "datetime" (compared exactly; anything
// else builds nothing and gives none). Each bound is a text or null (absent);
// strings compare bytewise (a prefix before its extensions), integers are
// read in base 10 (no digits: 0), floats in the C locale, date-times as ISO
// 8601 ("2024-05-06", "20240506", "2024-05-06T10:30"). Null when no memory.
vterm* add_range_filter_vterm(vterm_set* set, const char* field, const char* type, const char* lt, const char* lte,
                              const char* gt, const char* gte, vterm* parent);
// A new kind-4 vterm whose records pass when their shape (the field's value,
// as geo-shape JSON) lies within the given shape or meets it; none when the
// shape text does not parse (its message is dropped) or no memory.
vterm* add_shape_filter_vterm(vterm_set* set, const char* field, const char* shape, vterm* parent);

uint32_t next_pos_vterm_range_filter(vterm_pos* out, vterm* v, qix* index, const vterm_pos* request,
                                     const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* context);
uint32_t next_pos_vterm_shape_filter(vterm_pos* out, vterm* v, qix* index, const vterm_pos* request,
                                     const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* context);
// Frees the strings the part owns (a string filter's five), its shape and the part. Nothing for null.
void free_vterm_range_filter(vterm_range_filter* f, int32_t owner);
void free_vterm_shape_filter(vterm_shape_filter* f, int32_t owner);
