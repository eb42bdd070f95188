#include "search/postings/filter/doc_filter.h"

#include <math.h>
#include <string.h>

#include "search/index/fields/coll_context.h"
#include "search/index/doc_values/auth_set.h"
#include "search/index/doc_values/qix_doc_access.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_index_files.h"
#include "search/index/core/qix_patch.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/context/query_context.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

inline uint32_t reject_counted(qix_term_filter* f) {
  if (f->rejected) f->rejected->value++;
  return 0;
}

// Walks the filter's sorted constraint ids beside the document's sorted terms
// and calls met(group) for each constraint the document holds whose group is
// below group_count.
template <class Met>
inline void for_each_met_group(const int32_t* ids, const int32_t* groups, uint32_t count, uint32_t group_count,
                               const uint32_t* terms, uint32_t n, Met met) {
  uint32_t i = 0, j = 0;
  while (i < count && j < n) {
    uint32_t c = (uint32_t)ids[i];
    if (c < terms[j]) {
      i++;
    } else if (c > terms[j]) {
      j++;
    } else {
      if ((uint32_t)groups[i] < group_count) met((uint32_t)groups[i]);
      i++;
    }
  }
}

// Squared distance between the document at (x, y) and the request's location.
// The great-circle form keeps its single-precision roundings and its 3.14:
// stored distances and sort orders were computed this way.
float squared_distance(const qix_term_filter* f, float x, float y) {
  if (f->planar) {
    float dx = x - f->loc_x;
    float dy = y - f->loc_y;
    float s = dx * dx;
    float t = dy * dy;
    return s + t;
  }
  float a = (float)((double)x * 3.14 / 180.0);
  float b = (float)((double)f->loc_x * 3.14 / 180.0);
  float ly = (float)((double)y * 3.14 / 180.0);
  float lb = (float)((double)f->loc_y * 3.14 / 180.0);
  float dl = ly - lb;
  double sa = sin((double)a), ca = cos((double)a);
  double sb = sin((double)b), cb = cos((double)b);
  double sdl = sin((double)dl), cdl = cos((double)dl);
  double p = ca * sdl;
  double q = cb * sa - sb * ca * cdl;
  double r = sb * sa + cb * ca * cdl;
  double arc = atan2(sqrt(p * p + q * q), r);
  float d = (float)(arc * 3959.864);
  return d * d;
}

// The per-unit and per-document tables the filter reads: a loaded index's
// document table, or, for an index still held by its builder (the auxiliary
// member of a live index), the builder's own tables. A table the index does
// not keep is null.
struct doc_tables {
  uint32_t unit_count;
  uint32_t doc_count;
  const uint32_t* unit_doc;
  const uint32_t* unit_field;
  const uint32_t* dates;
  const uint32_t* to_dates;
  uint32_t ordered_units;  // units in date order, where a scan may stop early
  const float* x;
  const float* y;
  const uint32_t* int_values;  // document-major
  uint32_t int_field_count;
  const uint32_t* auth_types;
};

// a's items when it holds at least n entries, else null.
const uint32_t* ints_of(const int_array* a, uint64_t n) {
  return a && a->items && a->size >= n ? (const uint32_t*)a->items : nullptr;
}

const float* floats_of(const float_array* a, uint64_t n) { return a && a->items && a->size >= n ? a->items : nullptr; }

bool named(const d_string* s) { return s && s->len; }

// The tables of an index still held by its builder; false when it lacks the
// per-unit ones.
bool builder_tables(const qix_builder* b, doc_tables* t) {
  *t = {};
  const coll_context* c = b->fields;
  uint32_t units = b->unit_count, docs = b->document_count;
  t->unit_doc = ints_of(b->unit_doc, units);
  t->unit_field = ints_of(b->unit_field, units);
  if (!t->unit_doc || !t->unit_field) return false;
  t->unit_count = units;
  t->doc_count = docs;
  t->dates = ints_of(b->doc_date, docs);
  if (c && c->to_date_flag) t->to_dates = ints_of(b->doc_to_date, docs);
  // A builder keeps documents in the order they came: no early stop.
  t->ordered_units = 0;
  if (c && named(c->x_field)) t->x = floats_of(b->x, docs);
  if (c && named(c->y_field)) t->y = floats_of(b->y, docs);
  if (b->int_field_count) {
    t->int_values = ints_of(b->int_values, (uint64_t)docs * b->int_field_count);
    t->int_field_count = t->int_values ? b->int_field_count : 0;
  }
  if (b->auth_present) t->auth_types = ints_of(b->auth_types, docs);
  return true;
}

// False when the index has no document tables. A loaded index's tables are
// read straight from its document table, every member set: this runs once
// per posting a filtered search walks.
inline bool tables_of(const qix* index, doc_tables* t) {
  if (!index) {
    *t = {};
    return false;
  }
  if (index->builder) return builder_tables(index->builder, t);
  const qix_docs* d = index->docs;
  if (!d) {
    *t = {};
    return false;
  }
  t->unit_count = d->unit_count;
  t->doc_count = d->doc_count;
  t->unit_doc = d->unit_doc;
  t->unit_field = d->unit_field;
  t->dates = d->dates;
  t->to_dates = d->has_to_dates ? d->to_dates : nullptr;
  t->ordered_units = d->ordered_units;
  t->x = d->has_x ? d->x : nullptr;
  t->y = d->has_y ? d->y : nullptr;
  t->int_values = d->int_values;
  t->int_field_count = d->int_field_count;
  t->auth_types = d->has_auth ? d->auth_types : nullptr;
  return true;
}

uint32_t int_value(const doc_tables* t, uint32_t doc, uint32_t field, uint32_t* value) {
  if (field == ABSENT || field >= t->int_field_count || !t->int_values || doc >= t->doc_count) return 0;
  *value = t->int_values[(uint64_t)doc * t->int_field_count + field];
  return 1;
}

// The tables are gathered once by the caller and handed down the tree: a
// filter checks every posting a search walks, and gathering them per leaf
// cost more than the comparisons themselves.
// Whether doc's value meets a range node's bounds.
inline uint32_t check_range(const qix_filter_node* node, uint32_t doc, const doc_tables* t) {
  uint32_t v = 0;
  uint32_t has = t && int_value(t, doc, node->field, &v);
  if (node->has_min && (!has || v < node->min)) return 0;
  if (node->has_max && (!has || node->max < v)) return 0;
  return 1;
}

uint32_t check_node(const qix_filter_node* node, uint32_t doc, const doc_tables* t) {
  if (!node) return 1;
  switch (node->kind) {
    case 0:
      return check_range(node, doc, t);
    case 1:
      for (uint32_t i = 0; i < node->child_count; i++)
        if (!check_node((const qix_filter_node*)get_ptr_array(node->children, i), doc, t)) return 0;
      return 1;
    case 2:
      for (uint32_t i = 0; i < node->child_count; i++)
        if (check_node((const qix_filter_node*)get_ptr_array(node->children, i), doc, t)) return 1;
      return 0;
    case 3:
      return node->child_count && check_node((const qix_filter_node*)get_ptr_array(node->children, 0), doc, t) ? 0
                                                                                                                : 1;
    default:
      return 0;
  }
}

}  // namespace

uint32_t check_int_constraint_qix(const qix_filter_node* node, uint32_t doc, const qix* index) {
  doc_tables t;
  return check_node(node, doc, tables_of(index, &t) ? &t : nullptr);
}

namespace {

// A loaded index without deleted documents, and a filter with nothing to
// check but, perhaps, the unit's field and the date range.
inline bool checks_fields_and_dates_only(const qix_term_filter* f, const qix* index) {
  return index && !index->builder && !(index->patch && index->patch->deleted_count) && !f->has_max_dist &&
         !f->int_tree && !f->constraint_count && !f->excluded_count && !f->other_count &&
         !(f->auth && f->auth->in_use);
}

// The same without a date range.
inline bool checks_fields_only(const qix_term_filter* f, const qix* index) {
  return !f->date_flag && checks_fields_and_dates_only(f, index);
}

// Step 2 of the filter: whether doc's dates meet the range; when they do not
// and unit lies in the date-ordered prefix, *stop tells whether the scan in
// scan_mode's direction can end there.
inline bool dates_meet(uint32_t* stop, const qix_term_filter* f, uint32_t scan_mode, uint32_t unit, uint32_t doc,
                       const uint32_t* dates, const uint32_t* to_dates, uint32_t ordered_units) {
  uint32_t d1 = dates ? dates[doc] : 0;
  uint32_t d2 = to_dates ? to_dates[doc] : d1;
  if (d2 >= f->from_date && f->to_date >= d1) return true;
  if (unit < ordered_units && ((scan_mode == 0 && f->to_date < d1) || (scan_mode == 1 && d2 != 0 && d2 < f->from_date)))
    *stop = 1;
  return false;
}

}  // namespace

uint32_t filter_checks_nothing_qix(const qix_term_filter* f, const qix* index) {
  return !f->field_count && checks_fields_only(f, index);
}

uint32_t filter_by_location_qix(uint32_t* stop, uint32_t scan_mode, qix_term_filter* f, uint32_t unit, uint32_t pass,
                                qix* index, qix_query_context* context) {
  if (pass) return 1;
  *stop = 0;
  // A filter with nothing to check but the field and the dates asks only
  // whether the unit names a document, whether the unit's field is allowed
  // and whether the document's dates meet the range: every posting a search
  // walks comes here, so the tables are not gathered for it.
  if (checks_fields_and_dates_only(f, index) && (!f->field_count || (index->docs && index->docs->unit_field))) {
    const qix_docs* d = index->docs;
    if (!d || unit >= d->unit_count || d->unit_doc[unit] >= d->doc_count) return reject_counted(f);
    if (f->field_count) {
      const uint32_t field = d->unit_field[unit];
      const int32_t* allowed = f->fields->items;
      uint32_t i = 0;
      while (i < f->field_count && (uint32_t)allowed[i] != field) i++;
      if (i == f->field_count) return reject_counted(f);
    }
    if (f->date_flag && !dates_meet(stop, f, scan_mode, unit, d->unit_doc[unit], d->dates,
                                    d->has_to_dates ? d->to_dates : nullptr, d->ordered_units))
      return 0;
    return 1;
  }
  doc_tables docs;
  if (!tables_of(index, &docs) || unit >= docs.unit_count) return reject_counted(f);
  uint32_t doc = docs.unit_doc[unit];
  if (doc >= docs.doc_count) return reject_counted(f);

  // 1. fields
  if (f->field_count) {
    uint32_t field = docs.unit_field[unit];
    const int32_t* allowed = f->fields->items;
    uint32_t i = 0;
    while (i < f->field_count && (uint32_t)allowed[i] != field) i++;
    if (i == f->field_count) return reject_counted(f);
  }

  // 2. dates: not counted; inside the date-ordered prefix the scan may stop
  if (f->date_flag && !dates_meet(stop, f, scan_mode, unit, doc, docs.dates, docs.to_dates, docs.ordered_units))
    return 0;

  // 3. deleted documents
  if (index->patch && index->patch->deleted_count) {
    const char* url = get_doc_url_qix(index, doc);
    if (url && find_hash_string(url, index->patch->deleted_set) != ABSENT) return reject_counted(f);
  }
  if (index->builder && is_doc_deleted_qix_builder(index->builder, doc)) return reject_counted(f);

  // 4. distance
  if (f->has_max_dist) {
    if (!docs.x || !docs.y || !f->has_loc_x || !f->has_loc_y) {
      report_error_text(ERR_ERROR, "ERROR: lsda;jfkalsdweo35fdlkj");
    } else {
      float s = squared_distance(f, docs.x[doc], docs.y[doc]);
      f->last_dist_sq = s;
      if (s > f->max_dist_sq) return reject_counted(f);
    }
  }

  // 5. integer constraints
  // (a single range, the usual tree, checked here without the walk)
  if (const qix_filter_node* tree = f->int_tree) {
    if (!(tree->kind == 0 ? check_range(tree, doc, &docs) : check_node(tree, doc, &docs))) return reject_counted(f);
  }

  // 6. boolean terms: every AND group needs one of its terms; no excluded term
  if (f->constraint_count || f->excluded_count || f->other_count) {
    const uint32_t* terms = nullptr;
    uint32_t n = 0;
    if (index->patch) {
      n = get_doc_bool_terms_patched_qix(context->doc_bool_terms, index, doc);
      terms = (const uint32_t*)context->doc_bool_terms->items;
    } else {
      n = get_doc_bool_terms_qix(index, doc, &terms);
    }
    if (f->constraint_count) {
      const int32_t* ids = f->constraint_ids->items;
      const int32_t* groups = f->groups->items;
      const uint32_t group_count = f->group_count;
      if (group_count <= 64) {
        // Few groups, the usual case: the groups met fit in one word.
        uint64_t met = 0;
        for_each_met_group(ids, groups, f->constraint_count, group_count, terms, n,
                           [&](uint32_t g) { met |= (uint64_t)1 << g; });
        const uint64_t all = group_count == 64 ? ~(uint64_t)0 : ((uint64_t)1 << group_count) - 1;
        if (met != all) return reject_counted(f);
      } else {
        d_string* marks = context->group_marks;
        if (marks->capacity < (uint64_t)group_count + 1 && !reserve_d_string(marks, (uint64_t)group_count + 1))
          return reject_counted(f);
        memset(marks->buf, 0, group_count);
        for_each_met_group(ids, groups, f->constraint_count, group_count, terms, n,
                           [&](uint32_t g) { marks->buf[g] = 1; });
        for (uint32_t g = 0; g < group_count; g++)
          if (!marks->buf[g]) return reject_counted(f);
      }
    }
    if (f->excluded_count) {
      const int32_t* ex = f->excluded->items;
      uint32_t i = 0, j = 0;
      while (i < f->excluded_count && j < n) {
        uint32_t e = (uint32_t)ex[i];
        if (e < terms[j])
          i++;
        else if (e > terms[j])
          j++;
        else
          return reject_counted(f);
      }
    }
  }

  // 7. authorization
  if (f->auth && f->auth->in_use && docs.auth_types && docs.auth_types[doc] != 0 &&
      !is_allowed_qix_auth_set(f->auth, doc))
    return reject_counted(f);
  return 1;
}

// ---- release, reset, copy

void free_qix_term_filter(qix_term_filter* f) {
  if (!f) return;
  free_array(f->fields);
  free_array(f->others);
  free_array(f->constraint_ids);
  free_array(f->groups);
  free_array(f->excluded);
  free_mem(f->rejected);
  give_back_qix_filter_node(nullptr, f->int_tree, 1);
  release_qix_auth_set(f->auth);
  free_mem(f);
}

void reset_qix_term_filter(qix_term_filter* f) {
  f->field_count = 0;
  f->other_count = 0;
  f->date_flag = 0;
  f->from_date = 0;
  f->to_date = ABSENT;
  f->constraint_count = 0;
  f->group_count = 0;
  f->excluded_count = 0;
  if (f->rejected) f->rejected->value = 0;
  f->loc_x = f->loc_y = f->loc_z = 0;
  f->has_loc_x = f->has_loc_y = f->has_loc_z = 0;
  f->max_dist_sq = 0;
  f->has_max_dist = 0;
  f->planar = 0;
  f->last_dist_sq = 0;
  give_back_qix_filter_node(nullptr, f->int_tree, 1);
  f->int_tree = nullptr;
  if (f->auth) clear_qix_auth_set(f->auth);
}

namespace {

uint32_t copy_list(int_array* target, uint32_t* target_count, const int_array* source, uint32_t count) {
  *target_count = 0;
  if (count && !set_range_int_array(target, 0, count, source->items)) return 0;
  *target_count = count;
  return 1;
}

}  // namespace

uint32_t copy_qix_term_filter(qix_term_filter* t, const qix_term_filter* s) {
  if (t == s) return 1;
  uint32_t ok = 1;
  ok &= copy_list(t->fields, &t->field_count, s->fields, s->field_count);
  ok &= copy_list(t->others, &t->other_count, s->others, s->other_count);
  uint32_t groups = 0;
  ok &= copy_list(t->groups, &groups, s->groups, s->constraint_count);
  ok &= copy_list(t->constraint_ids, &t->constraint_count, s->constraint_ids, s->constraint_count);
  if (groups != t->constraint_count) t->constraint_count = 0;
  ok &= copy_list(t->excluded, &t->excluded_count, s->excluded, s->excluded_count);
  t->date_flag = s->date_flag;
  t->from_date = s->from_date;
  t->to_date = s->to_date;
  t->group_count = s->group_count;
  copy_qix_int_box(t->rejected, s->rejected);
  t->loc_x = s->loc_x, t->has_loc_x = s->has_loc_x;
  t->loc_y = s->loc_y, t->has_loc_y = s->has_loc_y;
  t->loc_z = s->loc_z, t->has_loc_z = s->has_loc_z;
  t->max_dist_sq = s->max_dist_sq, t->has_max_dist = s->has_max_dist;
  t->planar = s->planar;
  give_back_qix_filter_node(nullptr, t->int_tree, 1);
  t->int_tree = nullptr;
  if (s->int_tree) {
    t->int_tree = copy_qix_filter_node(s->int_tree);
    if (!t->int_tree) ok = 0;
  }
  if (t->auth != s->auth) {
    release_qix_auth_set(t->auth);
    t->auth = s->auth;
    if (t->auth) t->auth->refcount++;
  }
  return ok;
}

void add_field_qix_term_filter(qix_term_filter* f, uint32_t field) {
  if (set_int_array(f->fields, f->field_count, (int32_t)field)) f->field_count++;
}

void set_field_qix_term_filter(qix_term_filter* f, uint32_t field) {
  if (set_int_array(f->fields, 0, (int32_t)field)) f->field_count = 1;
}
