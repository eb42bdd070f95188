/*
 * Turns the rule matches of a document into a polarity, probability and confidence for products
 * and their features, and separately adds polar matches to the counts of a summary. Scoring sums
 * the matches into records made on first use, copies own scores into aggregated ones, passes those
 * up the model's feature tree, and only then decides. Each pass reads what the one before it left,
 * so their order matters. Records are reached through hashes from name to number, and a number
 * counts only when it is below the record count.
 */
#include "sentiment/rule_scoring/rule_scoring.h"

#include <math.h>

#include "containers/hash/hash_string.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/rule_match_info/rule_match_info.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "sentiment/sam_rule/sam_rule_analysis.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace {

// ---- the model's tables, any of which a model may lack

uint32_t count_of(const d_strings* l) { return l ? l->count : 0; }
// A missing table reads as "", which the functions that add records take as no product or no
// feature.
const char* text_at(const d_strings* l, uint32_t i) { return l ? get_d_strings(nullptr, l, i) : ""; }
// A negative entry turns into a very large unsigned number, -1 into 4294967295, so the callers'
// range checks treat it like an absent one.
uint32_t index_at(const int_array* a, uint32_t i) { return a && i < a->size ? (uint32_t)a->items[i] : QB_ABSENT; }
// A missing weight reads as 0: the feature then passes no score to its parent, though its evidence
// is still passed.
float float_at(const float_array* a, uint32_t i) { return a && i < a->size ? a->items[i] : 0.0f; }

// ---- product records of a result

sam_product_result* known_product(sam_result* r, const char* name) {
  // A number at or beyond the count means unknown, which also covers what the hash returns for a
  // name it does not hold.
  uint32_t i = find_hash_string(name, r->product_index);
  return i < r->product_count ? (sam_product_result*)get_ptr_array(r->products, i) : nullptr;
}

// The product named name, added with the next number when new; null for an
// empty name (no product) or when no memory.
sam_product_result* product_named(sam_result* r, const char* name) {
  if (!*name) return nullptr;
  sam_product_result* p = known_product(r, name);
  if (p) return p;
  p = new_sam_product_result();
  if (!p) return nullptr;
  uint32_t i = r->product_count;
  set_d_string(p->name, name);
  // Once stored, the record belongs to the array. If storing fails it is still held here and must
  // be freed.
  if (set_ptr_array(r->products, i, p) != p) {
    free_sam_product_result(p);
    return nullptr;
  }
  set_hash_string(r->product_index, name, i);
  // Reading the name back shows whether the hash took it. If not, the slot is emptied before the
  // record is freed, so the array keeps no pointer to freed memory.
  if (find_hash_string(name, r->product_index) != i) {
    r->products->items[i] = nullptr;
    free_sam_product_result(p);
    return nullptr;
  }
  // The count grows last, so a product whose adding failed is never visible, and the next new one
  // takes the same number.
  r->product_count = i + 1;
  return p;
}

uint32_t known_feature(sam_product_result* p, const char* path) {
  uint32_t j = find_hash_string(path, p->feature_index);
  return j < p->feature_count ? j : QB_ABSENT;
}

// The entry of path, added as the next entry with scores 0 when new;
// 100000000 for an empty path or when no memory.
uint32_t feature_entry(sam_product_result* p, const char* path) {
  if (!*path) return QB_ABSENT;
  uint32_t j = known_feature(p, path);
  if (j != QB_ABSENT) return j;
  j = p->feature_count;
  // These eight lists run in parallel, and entry j must exist in all of them. If one fails, the
  // entries already written lie beyond feature_count and are overwritten by the next new path,
  // which gets the same j.
  if (!set_d_strings(p->feature_paths, j, path) || !set_float_array(p->feature_rule_scores, j, 0) ||
      !set_float_array(p->feature_aggregated_scores, j, 0) || !set_int_array(p->feature_polar_match_counts, j, 0) ||
      !set_int_array(p->feature_mention_counts, j, 0) || !set_int_array(p->feature_polarities, j, 0) ||
      !set_float_array(p->feature_probabilities, j, 0) || !set_float_array(p->feature_confidences, j, 0))
    return QB_ABSENT;
  set_hash_string(p->feature_index, path, j);
  if (find_hash_string(path, p->feature_index) != j) return QB_ABSENT;
  p->feature_count = j + 1;
  return j;
}

void add_float(float_array* a, uint32_t i, float v) {
  float old;
  set_float_array(a, i, get_float_array(a, i, &old) + v);
}

void add_int(int_array* a, uint32_t i, int32_t v) { set_int_array(a, i, get_int_array(a, i) + v); }

// Only positive matches are scaled by the ratio. With rank 2 and ratio 0.5 a positive match adds 1
// and a negative one takes away 2. Other polarities, including a definition's 100000000, add
// nothing.
float contribution(int32_t polarity, float rank, float ratio) {
  if (polarity == 1) return ratio * rank;
  if (polarity == -1) return -rank;
  return 0.0f;
}

struct decision {
  float probability;
  float confidence;
  uint32_t polarity;
};

// Evidence decides by the score; without evidence, or exactly at the
// threshold, the record is neutral at the threshold.
decision decide(bool evidence, float score, float t) {
  if (evidence) {
    // A logistic curve: score 0 gives 0.5, and each further point multiplies the odds by
    // exp(SAM_LN_1_5). A score of 0 with evidence is therefore not neutral by itself: against a
    // threshold of 0.6 it is negative.
    float p = (float)(1.0 / (1.0 + exp(-(double)score * SAM_LN_1_5)));
    if (p > t) return {p, compute_confidence_sam(p, t), SAM_POSITIVE};
    if (p < t) return {p, compute_confidence_sam(p, t), SAM_NEGATIVE};
  }
  return {t, 0.0f, SAM_NEUTRAL};
}

// ---- summary products

sam_summary_product* summary_product(sam_summary* s, const char* name) {
  if (!*name) return nullptr;
  uint32_t i = find_hash_string(name, s->product_index);
  if (i < s->product_count) return (sam_summary_product*)get_ptr_array(s->products, i);
  sam_summary_product* p = new_sam_summary_product();
  if (!p) return nullptr;
  i = s->product_count;
  set_d_string(p->name, name);
  // Same steps as for a result's product: store, enter in the hash, read back, and raise the count
  // only when all of it worked.
  if (set_ptr_array(s->products, i, p) != p) {
    free_sam_summary_product(p);
    return nullptr;
  }
  set_hash_string(s->product_index, name, i);
  if (find_hash_string(name, s->product_index) != i) {
    s->products->items[i] = nullptr;
    free_sam_summary_product(p);
    return nullptr;
  }
  s->product_count = i + 1;
  return p;
}

uint32_t summary_feature(sam_summary_product* p, const char* path) {
  if (!*path) return QB_ABSENT;
  uint32_t j = find_hash_string(path, p->feature_index);
  if (j < p->feature_count) return j;
  j = p->feature_count;
  // The path and its three counters share the number j, so a new feature is accepted only when all
  // four lists have room for it.
  if (!set_d_strings(p->feature_names, j, path) || !set_int_array(p->feature_positive, j, 0) ||
      !set_int_array(p->feature_negative, j, 0) || !set_int_array(p->feature_neutral, j, 0))
    return QB_ABSENT;
  set_hash_string(p->feature_index, path, j);
  if (find_hash_string(path, p->feature_index) != j) return QB_ABSENT;
  p->feature_count = j + 1;
  return j;
}

}  // namespace

// Resets the ratio and the reserved field. The threshold, which scoring also reads, keeps its
// value.
void clear_rule_options(rule_options* options) {
  options->reserved = 0;
  // With ratio 0 positive matches add nothing to a score, so the ratio has to be set before
  // scoring.
  options->pos_to_neg_ratio = 0;
}

void set_pos_to_neg_ratio_rule_options(rule_options* options, float ratio) { options->pos_to_neg_ratio = ratio; }

void score_products_rule_match_info(sam_rule* model, sam_result* result, rule_match_info* info,
                                    rule_options* options) {
  const float ratio = options->pos_to_neg_ratio, t = options->threshold;
  // The matches, in the order product definitions, feature definitions,
  // product rules, feature rules.
  static constexpr int32_t KIND_ORDER[] = {SAM_RULE_PRODUCT_DEFINITION, SAM_RULE_FEATURE_DEFINITION, SAM_RULE_PRODUCT,
                                           SAM_RULE_FEATURE};
  // One pass over all matches for each kind, so products and features get their numbers from
  // definitions first. If match 0 is a feature rule for bike and match 5 defines car, car is still
  // added before bike. Keywords and entity definitions take no part.
  for (int32_t kind : KIND_ORDER) {
    for (uint32_t j = 0; j < info->match_count; j++) {
      if (get_int_array(info->kinds, j) != kind) continue;
      sam_product_result* p = product_named(result, get_d_strings(nullptr, info->product_names, j));
      if (!p) continue;
      int32_t polarity = get_int_array(info->polarities, j);
      float rank;
      get_float_array(info->ranks, j, &rank);
      if (kind == SAM_RULE_PRODUCT_DEFINITION) {
        p->mention_count++;
        continue;
      }
      if (kind == SAM_RULE_PRODUCT) {
        // Counted whatever the polarity, so a neutral rule is evidence too: it leaves the score
        // alone but makes the product be decided by that score.
        p->polar_match_count++;
        p->rule_score += contribution(polarity, rank, ratio);
        continue;
      }
      uint32_t e = feature_entry(p, get_d_strings(nullptr, info->feature_paths, j));
      if (e == QB_ABSENT) continue;
      if (kind == SAM_RULE_FEATURE_DEFINITION) {
        // Mentions are counted apart and are not evidence. A feature that is only mentioned stays
        // neutral unless a child passes evidence to it.
        add_int(p->feature_mention_counts, e, 1);
      } else {
        add_float(p->feature_rule_scores, e, contribution(polarity, rank, ratio));
        add_int(p->feature_polar_match_counts, e, 1);
      }
    }
  }
  // Scores are added to what the result already holds, so a result with scores from an earlier run
  // would count them again.
  for (uint32_t i = 0; i < result->product_count; i++) {
    sam_product_result* p = (sam_product_result*)get_ptr_array(result->products, i);
    if (p) p->aggregated_score += p->rule_score;
  }
  const uint32_t features = model ? count_of(model->feature_paths) : 0;
  // A feature's entry of the result: its product's record and the entry there.
  auto entry_of = [&](uint32_t f, sam_product_result** product) -> uint32_t {
    // The model and the result number their products and features differently, so the way from one
    // to the other goes through the names: the feature's product, that product's record, then the
    // path within it.
    uint32_t pi = index_at(model->feature_products, f);
    *product = pi < count_of(model->product_names) ? known_product(result, text_at(model->product_names, pi)) : nullptr;
    return *product ? known_feature(*product, text_at(model->feature_paths, f)) : QB_ABSENT;
  };
  // Own scores must be in place for all features before any is passed upward, or a parent could
  // pass on a sum without its own part.
  for (uint32_t f = 0; f < features; f++) {
    sam_product_result* p;
    uint32_t e = entry_of(f, &p);
    if (e == QB_ABSENT) continue;
    float score;
    add_float(p->feature_aggregated_scores, e, get_float_array(p->feature_rule_scores, e, &score));
  }
  // Children before parents: a feature's score and evidence go to its parent,
  // or to the product from a top-level feature, times the feature's weight.
  const uint32_t order = model && model->feature_order ? model->feature_order->size : 0;
  for (uint32_t k = 0; k < order; k++) {
    uint32_t b = (uint32_t)model->feature_order->items[k];
    if (b >= features) continue;
    sam_product_result* p;
    uint32_t e = entry_of(b, &p);
    if (e == QB_ABSENT) continue;
    float score;
    // The weight applies to the score only. A feature with score 2, weight 0.5 and three polar
    // matches passes on a score of 1 and all three matches.
    float passed = get_float_array(p->feature_aggregated_scores, e, &score) * float_at(model->feature_weights, b);
    int32_t evidence = get_int_array(p->feature_polar_match_counts, e);
    uint32_t parent = index_at(model->feature_parents, b);
    // A parent number outside the model's features marks a top-level feature, so its share goes to
    // the product.
    if (parent >= features) {
      p->aggregated_score += passed;
      p->polar_match_count += (uint32_t)evidence;
      continue;
    }
    // A parent without matches of its own gets an entry here, and since parents come later in the
    // order, it then passes its share on in turn.
    uint32_t pe = feature_entry(p, text_at(model->feature_paths, parent));
    if (pe == QB_ABSENT) continue;
    add_float(p->feature_aggregated_scores, pe, passed);
    add_int(p->feature_polar_match_counts, pe, evidence);
  }
  for (uint32_t i = 0; i < result->product_count; i++) {
    sam_product_result* p = (sam_product_result*)get_ptr_array(result->products, i);
    if (!p) continue;
    // Decided last, when the counts include evidence from below. A product with definitions only
    // has none, so it becomes neutral with the threshold as its probability.
    decision d = decide(p->polar_match_count != 0, p->aggregated_score, t);
    p->probability = d.probability;
    p->confidence = d.confidence;
    p->polarity = d.polarity;
    for (uint32_t e = 0; e < p->feature_count; e++) {
      float score;
      get_float_array(p->feature_aggregated_scores, e, &score);
      d = decide(get_int_array(p->feature_polar_match_counts, e) != 0, score, t);
      set_float_array(p->feature_probabilities, e, d.probability);
      set_float_array(p->feature_confidences, e, d.confidence);
      set_int_array(p->feature_polarities, e, (int32_t)d.polarity);
    }
  }
}

// Counts add up over calls, so one summary can gather many documents. It counts matches, not
// documents: two positive rules for car in one text add 2.
void add_to_summary_rule_match_info(sam_rule* model, sam_summary* summary, rule_match_info* info) {
  for (uint32_t j = 0; j < info->match_count; j++) {
    int32_t kind = get_int_array(info->kinds, j);
    if (kind != SAM_RULE_PRODUCT && kind != SAM_RULE_FEATURE) continue;
    sam_summary_product* p = summary_product(summary, get_d_strings(nullptr, info->product_names, j));
    if (!p) continue;
    int32_t polarity = get_int_array(info->polarities, j);
    // A product rule counts for the product alone. A feature rule counts for its feature and
    // leaves the product's own three counters unchanged.
    if (kind == SAM_RULE_PRODUCT) {
      if (polarity == 1) p->positive++;
      else if (polarity == -1) p->negative++;
      else if (polarity == 0) p->neutral++;
      continue;
    }
    uint32_t e = summary_feature(p, get_d_strings(nullptr, info->feature_paths, j));
    if (e == QB_ABSENT) continue;
    // Any polarity other than 1, -1 and 0 is counted nowhere, though the feature's entry has
    // already been made.
    if (polarity == 1) add_int(p->feature_positive, e, 1);
    else if (polarity == -1) add_int(p->feature_negative, e, 1);
    else if (polarity == 0) add_int(p->feature_neutral, e, 1);
  }
}
