// Test helpers of the document filter: a synthetic loaded index built from a
// list of documents, and the squared distance written out from its formula.
#pragma once
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "search/index/fields/coll_context.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/builder/qix_builder.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"

namespace doc_filter_test {

struct doc {
  uint32_t date = 0, to_date = 0;
  std::string url;
  float x = 0, y = 0;
  std::vector<uint32_t> ints;    // one value per integer field
  std::vector<uint32_t> bools;   // ascending
  uint32_t auth = 0;
  std::vector<uint32_t> fields = {};  // one unit per entry, its field; empty: one unit of field 0
};

template <typename T>
T* copy_array(const std::vector<T>& v) {
  T* a = (T*)alloc_mem(sizeof(T) * (v.size() ? v.size() : 1));
  if (!v.empty()) memcpy(a, v.data(), sizeof(T) * v.size());
  return a;
}

// An index whose document table holds the documents; every unit is inside the
// date-ordered prefix unless ordered says otherwise (100000000: all).
inline qix* make_doc_index(const std::vector<doc>& docs, uint32_t int_fields, bool coordinates = true,
                           bool auth = true, uint32_t ordered = 100000000) {
  qix_docs* t = new_qix_docs();
  std::vector<uint32_t> unit_doc, unit_field, first_unit, url_offsets, dates, to_dates, first_bool, bool_ids, ints,
      types;
  std::vector<float> xs, ys;
  std::string urls;
  for (uint32_t d = 0; d < docs.size(); d++) {
    const doc& x = docs[d];
    first_unit.push_back((uint32_t)unit_doc.size());
    std::vector<uint32_t> fields = x.fields.empty() ? std::vector<uint32_t>{0} : x.fields;
    for (uint32_t f : fields) unit_doc.push_back(d), unit_field.push_back(f);
    url_offsets.push_back((uint32_t)urls.size());
    urls += x.url;
    urls.push_back('\0');
    dates.push_back(x.date);
    to_dates.push_back(x.to_date);
    first_bool.push_back((uint32_t)bool_ids.size());
    bool_ids.insert(bool_ids.end(), x.bools.begin(), x.bools.end());
    for (uint32_t i = 0; i < int_fields; i++) ints.push_back(i < x.ints.size() ? x.ints[i] : 0);
    types.push_back(x.auth);
    xs.push_back(x.x), ys.push_back(x.y);
  }
  t->unit_count = (uint32_t)unit_doc.size();
  t->doc_count = (uint32_t)docs.size();
  t->ordered_units = ordered < t->unit_count ? ordered : t->unit_count;
  t->unit_doc = copy_array(unit_doc);
  t->unit_field = copy_array(unit_field);
  t->doc_first_unit = copy_array(first_unit);
  t->url_offsets = copy_array(url_offsets);
  t->url_text = (char*)alloc_mem(urls.size() + 1);
  memcpy(t->url_text, urls.data(), urls.size());
  t->url_bytes = (uint32_t)urls.size();
  t->dates = copy_array(dates);
  t->has_to_dates = 1;
  t->to_dates = copy_array(to_dates);
  t->doc_first_bool = copy_array(first_bool);
  t->bool_count = (uint32_t)bool_ids.size();
  t->bool_ids = copy_array(bool_ids);
  if (coordinates) {
    t->has_x = t->has_y = 1;
    t->x = copy_array(xs);
    t->y = copy_array(ys);
  }
  t->int_field_count = int_fields;
  if (int_fields) t->int_values = copy_array(ints);
  if (auth) {
    t->has_auth = 1;
    t->auth_types = copy_array(types);
  }
  qix* index = new_qix();
  index->docs = t;
  return index;
}

// The same documents held by a builder, as the auxiliary member of a live
// index holds them: no document table, the builder's own tables instead.
// deleted lists documents the builder marks deleted.
inline qix* make_builder_doc_index(const std::vector<doc>& docs, uint32_t int_fields, bool coordinates = true,
                                   bool auth = true, const std::vector<uint32_t>& deleted = {}) {
  qix_builder* b = new_plain_qix_builder(1000);
  b->fields = new_coll_context();
  b->fields->to_date_flag = 1;
  if (coordinates) {
    set_d_string(b->fields->x_field, "x");
    set_d_string(b->fields->y_field, "y");
    b->x = new_float_array(16);
    b->y = new_float_array(16);
  }
  uint32_t units = 0, bools = 0;
  for (uint32_t d = 0; d < docs.size(); d++) {
    const doc& x = docs[d];
    set_int_array(b->doc_first_unit, d, (int32_t)units);
    std::vector<uint32_t> fields = x.fields.empty() ? std::vector<uint32_t>{0} : x.fields;
    for (uint32_t f : fields) {
      set_int_array(b->unit_doc, units, (int32_t)d);
      set_int_array(b->unit_field, units++, (int32_t)f);
    }
    set_int_array(b->doc_date, d, (int32_t)x.date);
    set_int_array(b->doc_to_date, d, (int32_t)x.to_date);
    set_int_array(b->doc_first_bool, d, (int32_t)bools);
    for (uint32_t t : x.bools) set_int_array(b->bool_terms, bools++, (int32_t)t);
    for (uint32_t i = 0; i < int_fields; i++)
      set_int_array(b->int_values, d * int_fields + i, (int32_t)(i < x.ints.size() ? x.ints[i] : 0));
    set_int_array(b->auth_types, d, (int32_t)x.auth);
    if (coordinates) set_float_array(b->x, d, x.x), set_float_array(b->y, d, x.y);
  }
  b->unit_count = units;
  b->document_count = (uint32_t)docs.size();
  b->bool_count = bools;
  b->int_field_count = int_fields;
  b->auth_present = auth ? 1 : 0;
  std::string marks(docs.size(), '0');
  for (uint32_t d : deleted) marks[d] = '1';
  set_d_string(b->deleted, marks.c_str());
  b->deleted_count = (uint32_t)docs.size();
  qix* index = new_qix();
  index->builder = b;
  return index;
}

// The squared distance the filter must give, bit for bit: planar in single
// precision, or great-circle with angles in radians (3.14 / 180) rounded to
// single precision and the trigonometry in double precision, 3959.864 miles.
inline float reference_squared_distance(bool planar, float x, float y, float lx, float ly) {
  if (planar) {
    float dx = x - lx, dy = y - ly;
    float a = dx * dx, b = dy * dy;
    return a + b;
  }
  float a = (float)((double)x * 3.14 / 180), b = (float)((double)lx * 3.14 / 180);
  float dl = (float)((double)y * 3.14 / 180) - (float)((double)ly * 3.14 / 180);
  double num1 = cos((double)a) * sin((double)dl);
  double num2 = cos((double)b) * sin((double)a) - sin((double)b) * cos((double)a) * cos((double)dl);
  double den = sin((double)b) * sin((double)a) + cos((double)b) * cos((double)a) * cos((double)dl);
  float d = (float)(atan2(sqrt(num1 * num1 + num2 * num2), den) * 3959.864);
  return d * d;
}

}  // namespace doc_filter_test
