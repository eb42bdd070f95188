// Filling sentiment results the way the analyses do, for the tests and the
// benchmark: highlights appended in order, products found or added by name.
#pragma once
#include "containers/hash/hash_string.h"
#include "sentiment/results/sam_result.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace sam_result_test {

// Highlights are parallel arrays, so one number i has to be used for all of them. The bounds take
// two entries per highlight: number 1 with bytes 10 to 14 fills highlight_bounds[2] and
// highlight_bounds[3].
inline void add_highlight(sam_result* r, int32_t start, int32_t end, float weight, float positive, float negative,
                          int32_t type, const char* text = "", int32_t kind = 3, const char* subject = "") {
  uint32_t i = r->highlight_count++;
  set_int_array(r->highlight_bounds, 2 * i, start);
  set_int_array(r->highlight_bounds, 2 * i + 1, end);
  set_float_array(r->highlight_weights, i, weight);
  set_float_array(r->highlight_positive, i, positive);
  set_float_array(r->highlight_negative, i, negative);
  set_int_array(r->highlight_types, i, type);
  set_d_strings(r->match_texts, i, text);
  set_int_array(r->match_rule_kinds, i, kind);
  set_d_strings(r->match_subjects, i, subject);
}

// The product named name, added with the next number when the result has none.
inline sam_product_result* product(sam_result* r, const char* name) {
  // The index maps a name to its place in products, so a second call with the same name returns
  // the same object.
  uint32_t i = find_hash_string(name, r->product_index);
  if (i != QB_ABSENT) return (sam_product_result*)get_ptr_array(r->products, i);
  sam_product_result* p = new_sam_product_result();
  set_d_string(p->name, name);
  // The pointer is stored before product_count moves on in the next line; the other way round the
  // index and the array would disagree by one. The result owns the product from here on.
  set_ptr_array(r->products, r->product_count, p);
  set_hash_string(r->product_index, name, r->product_count++);
  return p;
}

// Leaves the rule and aggregated scores and the counts of the product as they are.
inline void set_product(sam_product_result* p, uint32_t polarity, float probability, float confidence) {
  p->polarity = polarity;
  p->probability = probability;
  p->confidence = confidence;
}

// The path is not looked up first, so pass a path once per product.
inline void add_feature(sam_product_result* p, const char* path, uint32_t polarity, float probability,
                        float confidence) {
  uint32_t j = p->feature_count++;
  set_hash_string(p->feature_index, path, j);
  set_d_strings(p->feature_paths, j, path);
  set_int_array(p->feature_polarities, j, (int32_t)polarity);
  set_float_array(p->feature_probabilities, j, probability);
  set_float_array(p->feature_confidences, j, confidence);
  // 1, 2, 3 and 4 are fillers, different so that a mix-up between these arrays can be noticed.
  set_float_array(p->feature_rule_scores, j, 1);
  set_float_array(p->feature_aggregated_scores, j, 2);
  set_int_array(p->feature_polar_match_counts, j, 3);
  set_int_array(p->feature_mention_counts, j, 4);
}

}  // namespace sam_result_test
