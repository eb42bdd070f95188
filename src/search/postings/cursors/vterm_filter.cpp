/*
 * Restricts a search to records whose stored value of one field lies within given bounds or whose
 * shape meets a given one. The add functions parse the request's bounds or shape once and hang the
 * filter on a vterm of the set. A seek then scans records upward from the requested place, reads
 * each one's field into a borrowed string and stops at the first that passes. Both seeks share the
 * helpers that choose the starting record and turn the record found into a position.
 */
#include "search/postings/cursors/vterm_filter.h"

#include <string.h>

#include "search/postings/cursors/geo_shape.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/context/query_context.h"
#include "base/time/iso8601.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/runtime/wrappers.h"
#include "base/shared/shared_bodies.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint64_t BOUND_CAPACITY = 10;

// ---- values

int64_t read_int(const char* s) { return parse_long_string(s, nullptr, 10); }
// These readers serve both the bounds in set_bound and the record values in passes, so the two
// sides of a comparison are converted alike.
double read_float(const char* s) { return parse_double_c_string(s, nullptr); }
int64_t read_datetime(const char* s) { return (int64_t)parse_date_iso8601(s); }

// Bytewise, unsigned; a prefix comes before its extensions.
int compare_texts(const char* a, uint64_t na, const char* b, uint64_t nb) {
  // Only the shared length is compared: "ab" against "abc" ties on two bytes, then the shorter
  // length gives -1.
  int c = memcmp(a, b, na < nb ? na : nb);
  if (c) return c;
  return na < nb ? -1 : na > nb ? 1 : 0;
}

// c: the value compared with a bound (<0 smaller, 0 equal, >0 greater).
bool bound_holds(uint32_t which, int c) {
  // The case is the bound's index in the filter, so the order of texts in add_range_filter_vterm
  // must agree with these constants; the default is the inclusive lower bound.
  switch (which) {
    case VTERM_BOUND_LT: return c < 0;
    case VTERM_BOUND_LTE: return c <= 0;
    case VTERM_BOUND_GT: return c > 0;
    default: return c >= 0;
  }
}

template <class T>
int compare_numbers(T a, T b) {
  // Comparing instead of subtracting keeps 64-bit integers that lie far apart from overflowing.
  return a < b ? -1 : a > b ? 1 : 0;
}

// Converts the value once, then requires every present bound to hold. With an int filter of gte 10
// and lt 20, the value 10 compares equal and passes gte, while 20 compares equal and fails lt.
bool passes(const vterm_range_filter* f, const d_string* value) {
  int64_t integer = 0, datetime = 0;
  double real = 0;
  switch (f->sub_kind) {
    case VTERM_INT_RANGE_FILTER: integer = read_int(value->buf); break;
    case VTERM_FLOAT_RANGE_FILTER: real = read_float(value->buf); break;
    case VTERM_DATETIME_RANGE_FILTER: datetime = read_datetime(value->buf); break;
    default: break;
  }
  for (uint32_t k = 0; k < 4; k++) {
    const vterm_range_bound* b = &f->bounds[k];
    // A filter with no bound present accepts any value the record has.
    if (!b->present) continue;
    int c = 0;
    switch (f->sub_kind) {
      case VTERM_STRING_RANGE_FILTER: c = compare_texts(value->buf, value->len, b->text->buf, b->text->len); break;
      case VTERM_INT_RANGE_FILTER: c = compare_numbers(integer, b->integer); break;
      case VTERM_FLOAT_RANGE_FILTER: c = compare_numbers(real, b->real); break;
      default: c = compare_numbers(datetime, b->datetime); break;
    }
    if (!bound_holds(k, c)) return false;
  }
  return true;
}

// Needs sub_kind set beforehand, since it decides how the text is stored. False means only that a
// string could not be allocated.
bool set_bound(vterm_range_filter* f, uint32_t k, const char* text) {
  vterm_range_bound* b = &f->bounds[k];
  if (f->sub_kind == VTERM_STRING_RANGE_FILTER) {
    b->text = new_d_string(BOUND_CAPACITY);
    if (!b->text) return false;
    if (text) set_d_string(b->text, text);
  }
  // A missing bound is no failure: present stays 0 from the zeroed allocation. A string filter
  // still holds an empty text for it, so present, not text, tells whether a bound counts.
  if (!text) return true;
  b->present = 1;
  switch (f->sub_kind) {
    case VTERM_INT_RANGE_FILTER: b->integer = read_int(text); break;
    case VTERM_FLOAT_RANGE_FILTER: b->real = read_float(text); break;
    case VTERM_DATETIME_RANGE_FILTER: b->datetime = read_datetime(text); break;
    default: break;
  }
  return true;
}

// ---- seeks

// The per-record tables of a loaded index; none while it is being built.
const qix_docs* loaded_docs(qix* x) {
  if (!x || x->kind != QIX_LOCAL || x->builder) return nullptr;
  return x->docs;
}

// Pair with give_string under the same context, because the scratch pool's presence decides there
// whether the string is released to the pool or freed.
d_string* take_string(qix_query_context* c) {
  return c && c->scratch ? get_tmp_d_string(c->scratch) : new_d_string(64);
}

void give_string(qix_query_context* c, d_string* s) {
  if (!s) return;
  if (c && c->scratch) release_tmp_d_string(c->scratch, s);
  else free_d_string(s);
}

// The first record a seek examines: the request's, or that of its doc when
// the doc bounds the seek (past the last doc: none).
uint32_t first_record(const qix_docs* d, const vterm_pos* r, const vterm_pos_mask* m) {
  // The later of the two candidates wins: with info 3 and a doc belonging to record 5, the scan
  // starts at 5.
  uint32_t g = r->info;
  if (m && m->doc) {
    if (r->doc >= d->unit_count || !d->unit_doc) return ABSENT;
    if (d->unit_doc[r->doc] > g) g = d->unit_doc[r->doc];
  }
  return g;
}

// Answers record g (none when past the last): its first doc, or the request's
// doc when that lies inside g, so that a seek never moves backward.
uint32_t answer(vterm_pos* out, const qix_docs* d, uint32_t g, const vterm_pos* r, const vterm_pos_mask* m) {
  // Written even when nothing is found; the remaining fields of out are then left as they were.
  out->info = g;
  if (!d || g >= d->doc_count) return ABSENT;
  uint32_t doc = d->doc_first_unit[g];
  // A record's docs end where the next record's begin, the last one's at unit_count. For a record
  // of docs 10 to 13, a requested doc 12 is answered with 12, but 8 or 14 with 10.
  uint32_t end = g + 1 < d->doc_count ? d->doc_first_unit[g + 1] : d->unit_count;
  if (m && m->doc && r->doc > doc && r->doc < end) doc = r->doc;
  out->doc = doc;
  out->ctx = out->sent = out->pos = 0;
  return doc;
}

}  // namespace

vterm* add_range_filter_vterm(vterm_set* set, const char* field, const char* type, const char* lt, const char* lte,
                              const char* gt, const char* gte, vterm* parent) {
  if (!set || !type) return nullptr;
  // TYPES and KINDS are parallel: a new type needs an entry at the same index in both, and a
  // larger loop limit.
  static const char* const TYPES[] = {"string", "float", "int", "datetime"};
  static const uint32_t KINDS[] = {VTERM_STRING_RANGE_FILTER, VTERM_FLOAT_RANGE_FILTER, VTERM_INT_RANGE_FILTER,
                                   VTERM_DATETIME_RANGE_FILTER};
  uint32_t kind = ABSENT;
  for (uint32_t i = 0; i < 4 && kind == ABSENT; i++)
    if (strcmp(type, TYPES[i]) == 0) kind = KINDS[i];
  if (kind == ABSENT) return nullptr;
  vterm_range_filter* f = (vterm_range_filter*)alloc_zeroed_mem(sizeof(vterm_range_filter));
  if (!f) return nullptr;
  f->sub_kind = kind;
  f->field = new_copy_d_string(field ? field : "");
  const char* texts[4] = {lt, lte, gt, gte};
  bool ok = f->field != nullptr;
  for (uint32_t k = 0; k < 4 && ok; k++) ok = set_bound(f, k, texts[k]);
  // Zeroed memory makes a partly built filter freeable, as fields not reached are still null.
  if (!ok) {
    free_vterm_range_filter(f, 0);
    return nullptr;
  }
  // The filter joins the vterm before it joins the parent, so the set frees it either way.
  vterm* v = add_vterm(set);
  if (!v) {
    free_vterm_range_filter(f, 0);
    return nullptr;
  }
  v->kind = VTERM_RANGE_FILTER;
  v->range_filter = f;
  if (parent && !add_child_vterm(parent, v)) return nullptr;
  return v;
}

vterm* add_shape_filter_vterm(vterm_set* set, const char* field, const char* shape, vterm* parent) {
  if (!set || !shape) return nullptr;
  d_string* message = new_d_string(64);
  if (!message) return nullptr;
  geo_shape* parsed = parse_geo_shape(shape, message);
  free_d_string(message);
  if (!parsed) return nullptr;
  vterm_shape_filter* f = (vterm_shape_filter*)alloc_zeroed_mem(sizeof(vterm_shape_filter));
  if (f) {
    f->shape = parsed;
    f->field = new_copy_d_string(field ? field : "");
  }
  // The vterm is added only once the filter is complete, so a failed allocation leaves no empty
  // vterm in the set.
  vterm* v = f && f->field ? add_vterm(set) : nullptr;
  if (!v) {
    // The filter owns the parsed shape once it exists, so freeing both would free the shape twice.
    if (f) free_vterm_shape_filter(f, 0);
    else free_geo_shape(parsed);
    return nullptr;
  }
  v->kind = VTERM_GEO_SHAPE_FILTER;
  v->shape_filter = f;
  if (parent && !add_child_vterm(parent, v)) return nullptr;
  return v;
}

uint32_t next_pos_vterm_range_filter(vterm_pos* out, vterm* v, qix* x, const vterm_pos* r, const vterm_pos_mask* m,
                                     uint32_t, qix_query_context* c) {
  const vterm_range_filter* f = v->range_filter;
  const qix_docs* d = loaded_docs(x);
  if (!f || !d || f->sub_kind > VTERM_DATETIME_RANGE_FILTER) return answer(out, nullptr, ABSENT, r, m);
  d_string* value = take_string(c);
  if (!value) return answer(out, nullptr, ABSENT, r, m);
  uint32_t g = first_record(d, r, m);
  // Records without the field never match, even when no bound is set. Running off the end leaves g
  // at doc_count, which answer turns into ABSENT.
  for (; g < d->doc_count; g++) {
    if (!find_doc_info_value_qix_docs(value, d, g, f->field->buf)) continue;
    if (passes(f, value)) break;
  }
  give_string(c, value);
  return answer(out, d, g, r, m);
}

uint32_t next_pos_vterm_shape_filter(vterm_pos* out, vterm* v, qix* x, const vterm_pos* r, const vterm_pos_mask* m,
                                     uint32_t, qix_query_context* c) {
  const vterm_shape_filter* f = v->shape_filter;
  const qix_docs* d = loaded_docs(x);
  if (!f || !f->shape || !d) return answer(out, nullptr, ABSENT, r, m);
  d_string* value = take_string(c);
  d_string* message = take_string(c);
  // If either string is lacking, the start lies past the records and control still reaches the
  // give_string calls, which accept null.
  uint32_t g = value && message ? first_record(d, r, m) : ABSENT;
  for (; g < d->doc_count; g++) {
    if (!find_doc_info_value_qix_docs(value, d, g, f->field->buf)) continue;
    geo_shape* own = parse_geo_shape(value->buf, message);
    // A value that does not parse as a shape counts as no match, and the scan goes on.
    if (!own) continue;
    int32_t relation = relate_geo_shape(own, f->shape);
    // Freed before the test, so that neither leaving the loop nor continuing leaks it.
    free_geo_shape(own);
    if (relation == GEO_WITHIN || relation == GEO_INTERSECTS) break;
  }
  give_string(c, message);
  give_string(c, value);
  return answer(out, d, g, r, m);
}

void free_vterm_range_filter(vterm_range_filter* f, int32_t) {
  if (!f) return;
  if (f->field) free_d_string(f->field);
  // Only string filters had texts allocated by set_bound.
  if (f->sub_kind == VTERM_STRING_RANGE_FILTER)
    for (vterm_range_bound& b : f->bounds)
      if (b.text) free_d_string(b.text);
  free_mem(f);
}

void free_vterm_shape_filter(vterm_shape_filter* f, int32_t) {
  if (!f) return;
  if (f->field) free_d_string(f->field);
  if (f->shape) free_geo_shape(f->shape);
  free_mem(f);
}
