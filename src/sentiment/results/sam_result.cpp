/*
 * Creates, clears, copies, frees and reads the records that hold sentiment findings for one
 * document, for a summary and for a list of files. Constructors start from a zeroed record, so a
 * failed member allocation can hand the half-built record to the matching free function. Releasing
 * goes top down: a list frees its results, and a result its product results, before the pointer
 * array holding them. The stored counts, not the array sizes, bound those loops, so a count may be
 * reset only after its loop has run. The accessors at the end read fields without changing the
 * record.
 */
#include "sentiment/results/sam_result.h"

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/ptr_array_ops.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// Bucket hints of the name indexes: a document names few products and features.
constexpr uint32_t PRODUCT_INDEX_HINT = 31;
constexpr uint32_t FEATURE_INDEX_HINT = 31;

// Tests i against product_count rather than the array's own size, because clearing a result resets
// the count while the pointer array is kept. The product accessors below turn the null into 0 or
// "".
sam_product_result* product_at(sam_result* r, uint32_t i) {
  return i < r->product_count ? (sam_product_result*)get_ptr_array(r->products, i) : nullptr;
}

// Shared by results and summaries, whose products differ in type, hence the release callback. The
// count is passed by value, so a caller that keeps the record must zero its own count and empty
// the name index afterwards.
void free_products(ptr_array* products, uint32_t count, void (*release)(void*)) {
  for (uint32_t i = 0; i < count; i++) {
    void* p = get_ptr_array(products, i);
    if (p) release(p);
    // The array outlives this call when a record is cleared, so a freed pointer must not stay in
    // its slot, where a later pass would release it again. The size test keeps the direct write
    // inside the array even if count is larger.
    if (i < products->size) products->items[i] = nullptr;
  }
}

// These two adapters give the typed free functions the void* signature that free_products calls
// through.
void release_product_result(void* p) { free_sam_product_result((sam_product_result*)p); }
void release_summary_product(void* p) { free_sam_summary_product((sam_summary_product*)p); }

}  // namespace

// ---- sam_result

sam_result* new_sam_result(void) {
  // Zeroed memory matters here: members not yet allocated read as null and product_count as 0 if
  // free_sam_result has to undo a partial construction.
  sam_result* r = (sam_result*)alloc_zeroed_mem(sizeof(sam_result));
  if (!r) return nullptr;
  // Starts with room for two numbers where the other highlight arrays start with one, since each
  // highlight stores a start and an end.
  r->highlight_bounds = new_int_array(2);
  r->highlight_weights = new_float_array(1);
  r->highlight_positive = new_float_array(1);
  r->highlight_negative = new_float_array(1);
  r->highlight_types = new_int_array(1);
  r->text_report = new_d_string(100);
  r->match_info = new_d_string(100);
  r->product_index = new_hash_string(PRODUCT_INDEX_HINT, 0);
  r->products = new_ptr_array(1);
  r->match_texts = new_d_strings(4);
  r->match_rule_kinds = new_int_array(1);
  r->match_subjects = new_d_strings(4);
  // One test after all the allocations replaces a test after each; whichever failed, the same
  // cleanup applies.
  if (!r->highlight_bounds || !r->highlight_weights || !r->highlight_positive || !r->highlight_negative ||
      !r->highlight_types || !r->text_report || !r->match_info || !r->product_index || !r->products ||
      !r->match_texts || !r->match_rule_kinds || !r->match_subjects) {
    free_sam_result(r);
    return nullptr;
  }
  return r;
}

void free_sam_result(sam_result* r) {
  if (!r) return;
  // Must come before the pointer array is freed below, as the products are reachable only through
  // it. The array itself can be null when construction failed.
  if (r->products) free_products(r->products, r->product_count, release_product_result);
  free_array(r->highlight_bounds);
  free_array(r->highlight_weights);
  free_array(r->highlight_positive);
  free_array(r->highlight_negative);
  free_array(r->highlight_types);
  free_d_string(r->text_report);
  free_d_string(r->match_info);
  free_hash_string(r->product_index);
  free_array(r->products);
  free_d_strings(r->match_texts, 0);
  free_array(r->match_rule_kinds);
  free_d_strings(r->match_subjects, 0);
  free_mem(r);
}

// Keeps the record and its containers for the next document and drops only their contents; r must
// not be null.
void clear_sam_result(sam_result* r) {
  clear_int_array(r->highlight_bounds);
  clear_float_array(r->highlight_weights);
  clear_float_array(r->highlight_positive);
  clear_float_array(r->highlight_negative);
  clear_int_array(r->highlight_types);
  reset_d_string(r->text_report);
  reset_d_string(r->match_info);
  clear_d_strings(r->match_texts);
  clear_int_array(r->match_rule_kinds);
  clear_d_strings(r->match_subjects);
  // Needs the old product_count, so it runs before the count is zeroed below. The index is emptied
  // along with the products because its entries are positions in that list.
  free_products(r->products, r->product_count, release_product_result);
  clear_hash_string(r->product_index);
  r->probability = 0;
  r->confidence = 0;
  r->highlight_count = 0;
  r->product_count = 0;
  r->polarity = 0;
}

// ---- sam_product_result

sam_product_result* new_sam_product_result(void) {
  sam_product_result* p = (sam_product_result*)alloc_zeroed_mem(sizeof(sam_product_result));
  if (!p) return nullptr;
  p->name = new_d_string(32);
  p->feature_index = new_hash_string(FEATURE_INDEX_HINT, 0);
  p->feature_probabilities = new_float_array(1);
  p->feature_confidences = new_float_array(1);
  p->feature_paths = new_d_strings(4);
  p->feature_rule_scores = new_float_array(1);
  p->feature_aggregated_scores = new_float_array(1);
  p->feature_polar_match_counts = new_int_array(1);
  p->feature_mention_counts = new_int_array(1);
  p->feature_polarities = new_int_array(1);
  if (!p->name || !p->feature_index || !p->feature_probabilities || !p->feature_confidences ||
      !p->feature_paths || !p->feature_rule_scores || !p->feature_aggregated_scores ||
      !p->feature_polar_match_counts || !p->feature_mention_counts || !p->feature_polarities) {
    free_sam_product_result(p);
    return nullptr;
  }
  return p;
}

void free_sam_product_result(sam_product_result* p) {
  if (!p) return;
  free_d_string(p->name);
  free_hash_string(p->feature_index);
  free_array(p->feature_probabilities);
  free_array(p->feature_confidences);
  free_d_strings(p->feature_paths, 0);
  free_array(p->feature_rule_scores);
  free_array(p->feature_aggregated_scores);
  free_array(p->feature_polar_match_counts);
  free_array(p->feature_mention_counts);
  free_array(p->feature_polarities);
  free_mem(p);
}

// Copies the plain numbers first, then duplicates each container, so source and copy can be freed
// independently. The source must be fully built, since its name is dereferenced without a test. If
// any duplicate fails, the partial copy is freed and the source is left as it was.
sam_product_result* clone_sam_product_result(const sam_product_result* src) {
  sam_product_result* p = (sam_product_result*)alloc_zeroed_mem(sizeof(sam_product_result));
  if (!p) return nullptr;
  p->feature_count = src->feature_count;
  p->probability = src->probability;
  p->confidence = src->confidence;
  p->rule_score = src->rule_score;
  p->aggregated_score = src->aggregated_score;
  p->polar_match_count = src->polar_match_count;
  p->mention_count = src->mention_count;
  p->polarity = src->polarity;
  p->name = new_copy_d_string(src->name->buf);
  p->feature_index = copy_hash_string(src->feature_index);
  p->feature_probabilities = clone_float_array(src->feature_probabilities);
  p->feature_confidences = clone_float_array(src->feature_confidences);
  p->feature_paths = clone_d_strings(src->feature_paths);
  p->feature_rule_scores = clone_float_array(src->feature_rule_scores);
  p->feature_aggregated_scores = clone_float_array(src->feature_aggregated_scores);
  p->feature_polar_match_counts = clone_int_array(src->feature_polar_match_counts);
  p->feature_mention_counts = clone_int_array(src->feature_mention_counts);
  p->feature_polarities = clone_int_array(src->feature_polarities);
  if (!p->name || !p->feature_index || !p->feature_probabilities || !p->feature_confidences ||
      !p->feature_paths || !p->feature_rule_scores || !p->feature_aggregated_scores ||
      !p->feature_polar_match_counts || !p->feature_mention_counts || !p->feature_polarities) {
    free_sam_product_result(p);
    return nullptr;
  }
  return p;
}

// ---- sam_summary

sam_summary* new_sam_summary(void) {
  sam_summary* s = (sam_summary*)alloc_zeroed_mem(sizeof(sam_summary));
  if (!s) return nullptr;
  s->product_index = new_hash_string(PRODUCT_INDEX_HINT, 0);
  s->products = new_ptr_array(1);
  if (!s->product_index || !s->products) {
    free_sam_summary(s);
    return nullptr;
  }
  return s;
}

void free_sam_summary(sam_summary* s) {
  if (!s) return;
  // Releases the summary products while the array and the count are still intact; the array is
  // null only after a failed construction.
  if (s->products) free_products(s->products, s->product_count, release_summary_product);
  free_array(s->products);
  free_hash_string(s->product_index);
  free_mem(s);
}

void clear_sam_summary(sam_summary* s) {
  // Uses product_count before it is reset below. The summary can then count a new series of
  // documents from 0.
  free_products(s->products, s->product_count, release_summary_product);
  clear_hash_string(s->product_index);
  s->product_count = 0;
  s->document_count = 0;
  s->positive_documents = 0;
  s->negative_documents = 0;
  s->neutral_documents = 0;
  s->unclassified_documents = 0;
  s->undecided_documents = 0;
}

sam_summary_product* new_sam_summary_product(void) {
  sam_summary_product* p = (sam_summary_product*)alloc_zeroed_mem(sizeof(sam_summary_product));
  if (!p) return nullptr;
  p->name = new_d_string(32);
  p->feature_index = new_hash_string(FEATURE_INDEX_HINT, 0);
  p->feature_names = new_d_strings(4);
  p->feature_positive = new_int_array(1);
  p->feature_negative = new_int_array(1);
  p->feature_neutral = new_int_array(1);
  if (!p->name || !p->feature_index || !p->feature_names || !p->feature_positive || !p->feature_negative ||
      !p->feature_neutral) {
    free_sam_summary_product(p);
    return nullptr;
  }
  return p;
}

void free_sam_summary_product(sam_summary_product* p) {
  if (!p) return;
  free_d_string(p->name);
  free_hash_string(p->feature_index);
  free_d_strings(p->feature_names, 0);
  free_array(p->feature_positive);
  free_array(p->feature_negative);
  free_array(p->feature_neutral);
  free_mem(p);
}

// ---- sam_result_list

sam_result_list* new_sam_result_list(void) {
  sam_result_list* l = (sam_result_list*)alloc_zeroed_mem(sizeof(sam_result_list));
  if (!l) return nullptr;
  l->results = new_ptr_array(1);
  if (!l->results) {
    // Nothing but the record exists at this point, so it is freed directly.
    free_mem(l);
    return nullptr;
  }
  return l;
}

void clear_sam_result_list(sam_result_list* l) {
  // A file that was not read has a null entry, which free_sam_result ignores, so gaps need no
  // test. The count is the loop bound and is reset only afterwards.
  for (uint32_t i = 0; i < l->count; i++) free_sam_result((sam_result*)get_ptr_array(l->results, i));
  clear_ptr_array(l->results);
  l->count = 0;
}

void free_sam_result_list(sam_result_list* l) {
  if (!l) return;
  for (uint32_t i = 0; i < l->count; i++) free_sam_result((sam_result*)get_ptr_array(l->results, i));
  free_array(l->results);
  free_mem(l);
}

// Ownership of result passes to the list only when 1 is returned. The old entry is fetched first
// because the store overwrites it.
int32_t set_sam_result_list(sam_result_list* l, uint32_t index, sam_result* result) {
  sam_result* old = (sam_result*)get_ptr_array(l->results, index);
  // Storing the pointer already held must not free it, so it ends here. The count test lets a null
  // entry beyond the end go on: with count 2, index 4 and a null result, old is null too, yet the
  // count still has to become 5.
  if (old == result && index < l->count) return 1;
  // A store that fails leaves the old result where it was.
  if (index == UINT32_MAX) return 0;
  // A non-null store succeeded if the call returns the pointer just given. That test cannot tell a
  // stored null from a null returned for failure, so a null result instead reserves the slot when
  // needed and is written directly below.
  if (result ? set_ptr_array(l->results, index, result) != result
             : index >= l->results->size && !reserve_ptr_array(l->results, index + 1))
    return 0;
  if (!result) l->results->items[index] = nullptr;
  // Freed only once the new entry is in place, so a failed store leaves the list unchanged. The
  // comparison protects a result found again in a slot beyond the count, which would otherwise be
  // freed just after being stored.
  if (old != result) free_sam_result(old);
  // The count only grows here; storing null in the last entry does not shorten the list.
  if (index >= l->count) l->count = index + 1;
  return 1;
}

sam_result* get_sam_result_list(sam_result_list* l, uint32_t index) {
  return index < l->count ? (sam_result*)get_ptr_array(l->results, index) : nullptr;
}

// ---- accessors of sam_result

float get_probability_sam_result(sam_result* r) { return r->probability; }
float get_confidence_sam_result(sam_result* r) { return r->confidence; }
uint32_t get_polarity_sam_result(sam_result* r) { return r->polarity; }
uint32_t get_nb_highlights_sam_result(sam_result* r) { return r->highlight_count; }
uint32_t get_nb_products_sam_result(sam_result* r) { return r->product_count; }
const char* get_text_report_sam_result(sam_result* r) { return r->text_report->buf; }

void get_highlight_sam_result(sam_result* r, uint32_t i, uint32_t* start, uint32_t* end, float* weight,
                              float* positive, float* negative, uint32_t* type, const char** text) {
  // Outputs keep whatever the caller had in them when i is out of range, so the caller should test
  // i against the highlight count or preset them.
  if (i >= r->highlight_count) return;
  // Serves only as the third argument of get_float_array; the values handed out are the return
  // values.
  float v;
  // Bounds are stored as pairs: highlight 3 has its start in slot 6 and its end in slot 7. The end
  // is inclusive, so 10 and 14 cover five positions.
  if (start) *start = (uint32_t)get_int_array(r->highlight_bounds, 2 * i);
  if (end) *end = (uint32_t)get_int_array(r->highlight_bounds, 2 * i + 1);
  if (weight) *weight = get_float_array(r->highlight_weights, i, &v);
  if (positive) *positive = get_float_array(r->highlight_positive, i, &v);
  if (negative) *negative = get_float_array(r->highlight_negative, i, &v);
  if (type) *type = (uint32_t)get_int_array(r->highlight_types, i);
  if (text) *text = get_d_strings(nullptr, r->match_texts, i);
}

// The same i indexes two lists that may be numbered differently. If the product filter drops match
// 0, the kind at 0 belongs to match 1 while the subject at 0 is still that of match 0. Pass null
// for one output to read the lists separately.
void get_match_subject_sam_result(sam_result* r, uint32_t i, uint32_t* rule_kind, const char** subject) {
  if (rule_kind) *rule_kind = (uint32_t)get_int_array(r->match_rule_kinds, i);
  if (subject) *subject = get_d_strings(nullptr, r->match_subjects, i);
}

const char* get_product_name_sam_result(sam_result* r, uint32_t i) {
  sam_product_result* p = product_at(r, i);
  return p ? p->name->buf : "";
}

uint32_t get_product_polarity_sam_result(sam_result* r, uint32_t i) {
  sam_product_result* p = product_at(r, i);
  // 0 is outside the polarity codes 1 to 5, so a missing product differs from one with no
  // polarity, which is 5.
  return p ? p->polarity : 0;
}

float get_product_probability_sam_result(sam_result* r, uint32_t i) {
  sam_product_result* p = product_at(r, i);
  // A missing product and a probability of exactly 0 look the same here; compare i with the
  // product count to tell them apart.
  return p ? p->probability : 0;
}

float get_product_confidence_sam_result(sam_result* r, uint32_t i) {
  sam_product_result* p = product_at(r, i);
  return p ? p->confidence : 0;
}

uint32_t get_nb_features_sam_result(sam_result* r, uint32_t i) {
  sam_product_result* p = product_at(r, i);
  return p ? p->feature_count : 0;
}

// Only i is checked in this function; j goes straight to the lookup in the product's path list.
// The feature accessors below work the same way on their own arrays, and j means the same feature
// in each.
const char* get_feature_path_sam_result(sam_result* r, uint32_t i, uint32_t j) {
  sam_product_result* p = product_at(r, i);
  return p ? get_d_strings(nullptr, p->feature_paths, j) : "";
}

uint32_t get_feature_polarity_sam_result(sam_result* r, uint32_t i, uint32_t j) {
  sam_product_result* p = product_at(r, i);
  return p ? (uint32_t)get_int_array(p->feature_polarities, j) : 0;
}

float get_feature_probability_sam_result(sam_result* r, uint32_t i, uint32_t j) {
  sam_product_result* p = product_at(r, i);
  float v = 0;
  return p ? get_float_array(p->feature_probabilities, j, &v) : 0;
}

float get_feature_confidence_sam_result(sam_result* r, uint32_t i, uint32_t j) {
  sam_product_result* p = product_at(r, i);
  float v = 0;
  return p ? get_float_array(p->feature_confidences, j, &v) : 0;
}

// ---- accessors of sam_summary

uint32_t get_nb_docs_sam_summary(sam_summary* s) { return s->document_count; }
// Of the five per-polarity counters, the positive, negative and neutral ones have accessors here;
// the unclassified and undecided ones are read from the record's fields.
uint32_t get_nb_pos_docs_sam_summary(sam_summary* s) { return s->positive_documents; }
uint32_t get_nb_neg_docs_sam_summary(sam_summary* s) { return s->negative_documents; }
uint32_t get_nb_neu_docs_sam_summary(sam_summary* s) { return s->neutral_documents; }
