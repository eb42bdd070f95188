// The CRF model record: building it piece by piece, its accessors, release
// and the attribute view.
#include "crf/crf/crf_model.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "crf/crf/crf_extractor.h"
#include "crf/crf/crf_model_parts.h"
#include "crf/crf/crf_workspace.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"

namespace crf_model_parts {

// Each list owns its ids and the array owns the lists, so n must be the length the array was
// allocated with.
void free_id_lists(crf_id_list* lists, uint32_t n) {
  if (!lists) return;
  for (uint32_t i = 0; i < n; i++) free_mem(lists[i].ids);
  free_mem(lists);
}

void drop_label_parts(crf_model* m) {
  free_mem(m->transitions);
  m->transitions = nullptr;
  // The lists are walked by the current label count, so this function has to run before that count
  // is changed.
  free_id_lists(m->outgoing, m->label_count);
  free_id_lists(m->incoming, m->label_count);
  m->outgoing = m->incoming = nullptr;
}

void drop_attribute_index(crf_model* m) {
  free_mem(m->attribute_counts);
  free_mem(m->attribute_offsets);
  free_mem(m->attribute_features);
  m->attribute_counts = m->attribute_offsets = m->attribute_features = nullptr;
  // With the count at 0, set_attribute_features_crf_model turns away any list that is not empty.
  m->attribute_feature_count = 0;
}

void drop_features(crf_model* m) {
  free_mem(m->kinds);
  free_mem(m->sources);
  free_mem(m->destinations);
  free_mem(m->frequencies);
  free_mem(m->weights);
  m->kinds = m->sources = m->destinations = nullptr;
  m->frequencies = m->weights = nullptr;
  // A count of 0 makes the feature accessors answer before they touch the arrays, which are null
  // now.
  m->feature_count = 0;
}

namespace {

int32_t point_id_at_key(const char* key, uint32_t length, uint32_t value, void* user) {
  static_hash_string* t = (static_hash_string*)user;
  // The id table holds byte offsets into the key text: a key starting at byte 12 with value 3 puts
  // 12 in ids[3]. Values past the table are skipped, and of two keys with one value the later
  // visited wins.
  if (value < t->count) t->ids[value] = (uint32_t)(key - t->keys);
  return 1;
}

}  // namespace

// Renumbers the table so that an id is a key's value and not its place. If x was inserted first
// with value 1 and y second with value 0, id 0 led to x before and leads to y afterwards.
void ids_follow_values(static_hash_string* t) {
  if (!t || !t->ids) return;
  // An id no key has points past the key text, where lookups find nothing.
  for (uint32_t i = 0; i < t->count; i++) t->ids[i] = t->key_length;
  for_each_static_hash_string(t, point_id_at_key, t);
}

}  // namespace crf_model_parts

using namespace crf_model_parts;

// ---- building

crf_model* new_crf_model(void) { return (crf_model*)alloc_zeroed_mem(sizeof(crf_model)); }

void set_labels_crf_model(crf_model* m, d_strings* names, uint32_t label_count) {
  // The new names are packed before anything is released, so a failed allocation leaves the model
  // with its old labels.
  static_d_strings* packed = label_count ? new_static_d_strings(label_count, names) : nullptr;
  if (label_count && !packed) return;
  // The matrix and the lists are sized by the label count, so a different count invalidates them.
  // With an equal count they are kept, and only the names change.
  if (label_count != m->label_count) drop_label_parts(m);
  if (m->labels) free_static_d_strings(m->labels, (int32_t)m->labels->owner);
  m->labels = packed;
  m->label_count = label_count;
}

void set_attributes_crf_model(crf_model* m, hash_string* attributes, uint32_t attribute_count) {
  // A null source or a failed build leaves the old attributes in place.
  static_hash_string* t = attributes ? new_static_hash_string(attributes) : nullptr;
  if (!t) return;
  // The static table's ids follow the source's insertion order (or its
  // buckets); the model's attribute ids are the values.
  ids_follow_values(t);
  // The per-attribute arrays have one entry for each attribute and cannot outlive a change of
  // their number.
  if (attribute_count != m->attribute_count) drop_attribute_index(m);
  release_static_hash_string(m->attributes, m->attributes ? m->attributes->owner : 0);
  m->attributes = t;
  m->attribute_count = attribute_count;
}

void alloc_transitions_crf_model(crf_model* m) {
  // One extra row holds the start weights and one extra column the end weights, so 3 labels give 4
  // by 4. The 64-bit type matters for large counts: 70001 squared no longer fits in 32 bits.
  uint64_t side = (uint64_t)m->label_count + 1;
  double* t = (double*)alloc_zeroed_mem(side * side * sizeof(double));
  if (!t) return;
  free_mem(m->transitions);
  m->transitions = t;
}

void alloc_features_crf_model(crf_model* m, uint32_t feature_count) {
  // The old features go first, so when memory runs out the model is left with none, not with its
  // previous ones.
  drop_features(m);
  uint64_t n = feature_count ? feature_count : 1;
  m->kinds = (uint32_t*)alloc_zeroed_mem(n * sizeof(uint32_t));
  m->sources = (uint32_t*)alloc_zeroed_mem(n * sizeof(uint32_t));
  m->destinations = (uint32_t*)alloc_zeroed_mem(n * sizeof(uint32_t));
  m->frequencies = (double*)alloc_zeroed_mem(n * sizeof(double));
  m->weights = (double*)alloc_zeroed_mem(n * sizeof(double));
  if (!m->kinds || !m->sources || !m->destinations || !m->frequencies || !m->weights) {
    drop_features(m);
    return;
  }
  // The count is published only once all five arrays exist, so a nonzero count implies that they
  // can be read.
  m->feature_count = feature_count;
}

void set_feature_crf_model(crf_model* m, uint32_t id, uint32_t kind, uint32_t source, uint32_t destination,
                           uint32_t frequency, double weight) {
  if (id >= m->feature_count) return;
  m->kinds[id] = kind;
  m->sources[id] = source;
  m->destinations[id] = destination;
  m->frequencies[id] = (double)frequency;
  m->weights[id] = weight;
  // With 3 labels a row has 4 entries: the transition from 1 to 2 is at 1*4+2=6, the start into 2
  // at 3*4+2=14 and the end from 1 at 1*4+3=7.
  const uint64_t L = m->label_count, side = L + 1;
  // The feature itself is already stored, but its weight does not reach a matrix allocated later.
  // The matrix must therefore exist before the features are set.
  if (!m->transitions) return;
  if (kind == CRF_TRANSITION && source < L && destination < L)
    m->transitions[source * side + destination] = weight;
  else if (kind == CRF_START && destination < L)
    m->transitions[L * side + destination] = weight;
  else if (kind == CRF_END && source < L)
    m->transitions[source * side + L] = weight;
}

void alloc_attribute_index_crf_model(crf_model* m, uint32_t n) {
  drop_attribute_index(m);
  uint64_t a = m->attribute_count ? m->attribute_count : 1;
  m->attribute_counts = (uint32_t*)alloc_zeroed_mem(a * sizeof(uint32_t));
  m->attribute_offsets = (uint32_t*)alloc_zeroed_mem(a * sizeof(uint32_t));
  // n is the total over all attributes, whose id lists lie one after the other in this single
  // array.
  m->attribute_features = (uint32_t*)alloc_zeroed_mem((uint64_t)(n ? n : 1) * sizeof(uint32_t));
  if (!m->attribute_counts || !m->attribute_offsets || !m->attribute_features) {
    drop_attribute_index(m);
    return;
  }
  m->attribute_feature_count = n;
}

void set_attribute_features_crf_model(crf_model* m, uint32_t a, const uint32_t* ids, uint32_t count) {
  if (a >= m->attribute_count || !m->attribute_counts) return;
  // An attribute's list starts where the previous one ended, so attributes have to be set in
  // ascending order from 0, including those with no features. Counts of 2, 0 and 3 give the
  // offsets 0, 2 and 2 and fill 5 entries.
  uint64_t offset = a ? (uint64_t)m->attribute_offsets[a - 1] + m->attribute_counts[a - 1] : 0;
  // The offset is 64 bits wide, so the sum cannot wrap round and slip under the limit.
  if (offset + count > m->attribute_feature_count) return;
  m->attribute_counts[a] = count;
  m->attribute_offsets[a] = (uint32_t)offset;
  if (count) memcpy(m->attribute_features + offset, ids, (uint64_t)count * sizeof(uint32_t));
}

void set_templates_crf_model(crf_model* m, crf_workspace* ws, crf_list* templates) {
  // The extractor of a workspace is only borrowed; one created here is freed at the end.
  crf_feature_extractor* x = ws ? ws->extractor : new_crf_feature_extractor(CRF_TAGGING);
  if (!x) return;
  uint32_t count = parse_crf_templates(x, nullptr, templates);
  static_d_strings* lines = count ? new_static_d_strings(count, x->template_lines) : nullptr;
  // An empty template list clears the model's lines, while a failed packing of a list that is not
  // empty keeps the old lines and count.
  if (!count || lines) {
    if (m->templates) free_static_d_strings(m->templates, (int32_t)m->templates->owner);
    m->templates = lines;
    m->template_count = count;
  }
  if (!ws) free_crf_feature_extractor(x);
}

// ---- accessors

uint32_t get_label_count_crf_model(const crf_model* m) { return m->label_count; }
uint32_t get_attribute_count_crf_model(const crf_model* m) { return m->attribute_count; }
uint32_t get_feature_count_crf_model(const crf_model* m) { return m->feature_count; }

const char* get_label_crf_model(const crf_model* m, uint32_t label) {
  if (label >= m->label_count || !m->labels) return nullptr;
  return get_static_d_strings(label, m->labels);
}

uint32_t find_attribute_crf_model(const crf_model* m, const char* text) {
  if (!m->attributes || !text) return QB_ABSENT;
  return find_static_hash_string(text, m->attributes);
}

uint32_t get_attribute_text_crf_model(d_string* out, const crf_model* m, uint32_t id) {
  if (id >= m->attribute_count || !m->attributes) return QB_ABSENT;
  return get_key_static_hash_string(out, id, m->attributes);
}

uint32_t get_attribute_feature_count_crf_model(const crf_model* m, uint32_t a) {
  if (a >= m->attribute_count || !m->attribute_counts) return QB_ABSENT;
  return m->attribute_counts[a];
}

uint32_t get_attribute_feature_crf_model(const crf_model* m, uint32_t a, uint32_t k) {
  // The tests go from left to right, so the count of an attribute is read only once its id and the
  // array are known to be valid.
  if (a >= m->attribute_count || !m->attribute_counts || k >= m->attribute_counts[a]) return QB_ABSENT;
  return m->attribute_features[(uint64_t)m->attribute_offsets[a] + k];
}

uint32_t get_feature_kind_crf_model(const crf_model* m, uint32_t f) {
  return f < m->feature_count ? m->kinds[f] : QB_ABSENT;
}
uint32_t get_feature_source_crf_model(const crf_model* m, uint32_t f) {
  return f < m->feature_count ? m->sources[f] : QB_ABSENT;
}
uint32_t get_feature_destination_crf_model(const crf_model* m, uint32_t f) {
  return f < m->feature_count ? m->destinations[f] : QB_ABSENT;
}
double get_feature_weight_crf_model(const crf_model* m, uint32_t f) {
  // An unknown feature gives 0.0, which cannot be told from a real weight of 0, so callers that
  // care must check the id against the feature count.
  return f < m->feature_count ? m->weights[f] : 0.0;
}
uint32_t get_feature_frequency_crf_model(const crf_model* m, uint32_t f) {
  if (f >= m->feature_count) return QB_ABSENT;
  double v = m->frequencies[f];
  // Written as a negation so that NaN is caught along with negative numbers, since neither can be
  // converted to an unsigned integer. Fractions are cut off further down, so 2.9 gives 2.
  if (!(v >= 0.0)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return (uint32_t)v;
}

// ---- release

void free_crf_model(crf_model* m) {
  if (!m) return;
  if (m->labels) free_static_d_strings(m->labels, (int32_t)m->labels->owner);
  if (m->attributes) release_static_hash_string(m->attributes, m->attributes->owner);
  if (m->templates) free_static_d_strings(m->templates, (int32_t)m->templates->owner);
  // The label count is still intact at this point, as the walk over the transition lists requires.
  drop_label_parts(m);
  drop_attribute_index(m);
  drop_features(m);
  free_mem(m->start.ids);
  free_mem(m->end.ids);
  free_mem(m);
}

// ---- attribute view

namespace {

// Carries the view through the visitor's untyped argument and brings back whether every text was
// stored.
struct view_fill {
  crf_attribute_view* view;
  bool ok;
};

int32_t add_view_text(const char* key, uint32_t length, uint32_t value, void* user) {
  view_fill* fill = (view_fill*)user;
  // The count before the append is the index the new text will get. If the key with value 5 is the
  // third one visited, positions[5] becomes 2.
  uint32_t at = fill->view->texts->count;
  if (append_n_d_strings(fill->view->texts, key, length) == QB_ABSENT ||
      !set_int_array(fill->view->positions, value, (int32_t)at)) {
    fill->ok = false;
    // Returning 0 asks the walk to stop, since the view will be thrown away anyway.
    return 0;
  }
  return 1;
}

}  // namespace

crf_attribute_view* new_crf_attribute_view(const crf_model* m) {
  crf_attribute_view* v = (crf_attribute_view*)alloc_zeroed_mem(sizeof(crf_attribute_view));
  if (!v) return nullptr;
  uint32_t n = m->attribute_count;
  v->texts = new_d_strings(n ? n : 1);
  v->positions = new_int_array(n);
  view_fill fill = {v, v->texts && v->positions};
  // Ids that no key uses must read as absent; a leftover 0 would point them at the first text.
  for (uint32_t i = 0; fill.ok && i < n; i++) set_int_array(v->positions, i, (int32_t)QB_ABSENT);
  if (fill.ok) for_each_static_hash_string(m->attributes, add_view_text, &fill);
  if (!fill.ok) {
    // The free copes with a half-built view, so one call covers a failed allocation as well as a
    // walk that broke off.
    free_crf_attribute_view(v);
    return nullptr;
  }
  return v;
}

const char* get_crf_attribute_view(const crf_attribute_view* v, uint32_t id) {
  // An id out of range and one without a key both end as the absent value, which the comparison
  // with the text count then turns into null.
  uint32_t at = id < v->positions->size ? (uint32_t)v->positions->items[id] : QB_ABSENT;
  return at < v->texts->count ? get_d_strings(nullptr, v->texts, at) : nullptr;
}

void free_crf_attribute_view(crf_attribute_view* v) {
  if (!v) return;
  // The texts can be null when the constructor gives up early, and their owner is read from the
  // record itself.
  if (v->texts) free_d_strings(v->texts, v->texts->owner);
  free_array(v->positions);
  free_mem(v);
}
