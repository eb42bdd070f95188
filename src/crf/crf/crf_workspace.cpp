// Workspaces, tag results and tagging a token table.
#include "crf/crf/crf_workspace.h"

#include <string.h>

#include "containers/pool/scratch_pool.h"
#include "memory/mem/mem.h"
#include "crf/crf/crf_extractor.h"
#include "crf/crf/crf_lattice.h"
#include "crf/crf/crf_model.h"
#include "crf/crf/crf_template.h"
#include "base/array/ptr_array.h"
#include "base/pool/pool.h"
#include "base/pool/pool_kind.h"
#include "base/stream/stream.h"

// ---- workspaces

crf_workspace* new_crf_workspace(const crf_model* m) {
  crf_workspace* ws = (crf_workspace*)alloc_zeroed_mem(sizeof(crf_workspace));
  if (!ws) return nullptr;
  ws->pool = new_scratch_pool();
  ws->objects = new_pool();
  ws->lattice = new_crf_lattice(m->label_count, m->initial_capacity);
  ws->extractor = new_crf_feature_extractor(CRF_TAGGING);
  // All four parts are tried before this one check, so the clean-up may be handed a record in
  // which some of them are null.
  if (!ws->pool || !ws->objects || !ws->lattice || !ws->extractor) {
    free_crf_workspace(ws);
    return nullptr;
  }
  return ws;
}

void free_crf_workspace(crf_workspace* ws) {
  if (!ws) return;
  release_scratch_pool(ws->pool, 0);
  // Each pooled sequence owns storage of its own, so the pool needs free_crf_sequence to free
  // them. The test covers a workspace that new_crf_workspace gave up on half-way.
  if (ws->objects) free_objects_pool<crf_sequence>(ws->objects, 0, free_crf_sequence);
  free_crf_lattice(ws->lattice);
  free_crf_feature_extractor(ws->extractor);
  free_mem(ws);
}

// ---- results

crf_tag_result* new_crf_tag_result(uint32_t capacity) {
  crf_tag_result* r = (crf_tag_result*)alloc_zeroed_mem(sizeof(crf_tag_result));
  if (!r) return nullptr;
  // At least one entry is asked for, so labels is non-null even for capacity 0; the stored
  // capacity stays 0, and the first non-empty tagging grows the array.
  r->labels = (uint32_t*)alloc_zeroed_mem((uint64_t)(capacity ? capacity : 1) * sizeof(uint32_t));
  if (!r->labels) {
    free_mem(r);
    return nullptr;
  }
  r->capacity = capacity;
  return r;
}

uint32_t get_count_crf_tag_result(const crf_tag_result* r) { return r->count; }

uint32_t get_label_crf_tag_result(const crf_tag_result* r, uint32_t i) {
  // The bound is count, not capacity: after 12 tokens and then 5, index 7 still holds an old label
  // in the array but must read as absent.
  return i < r->count ? r->labels[i] : QB_ABSENT;
}

double get_score_crf_tag_result(const crf_tag_result* r) { return r->score; }

// ---- tagging

namespace {

// Room for n labels in the result; false (result unchanged) when no memory.
bool result_room(crf_tag_result* r, uint32_t n) {
  if (n <= r->capacity && r->labels) return true;
  // The new pointer goes into a local first, so a failed call does not lose the old array.
  uint32_t* labels = (uint32_t*)realloc_mem(r->labels, (uint64_t)n * sizeof(uint32_t));
  if (!labels) return false;
  r->labels = labels;
  r->capacity = n;
  return true;
}

// State scores of every position: the weights of the state features of each
// attribute, times its value, on their labels.
void score_states(const crf_model* m, const crf_sequence* s, crf_lattice* lat) {
  const uint32_t L = m->label_count, A = m->attribute_count, F = m->feature_count;
  // The lattice is reused between sequences and the loop below only adds, so scores left from the
  // last sequence must go first.
  memset(lat->state, 0, (uint64_t)s->item_count * L * sizeof(double));
  if (!m->attribute_counts || !m->weights) return;
  // A large model's index lies far apart in memory: ask for every attribute's
  // counts and offsets, then for the start of its feature ids and features,
  // before any is needed, so that the waits overlap.
  for (uint32_t t = 0; t < s->item_count; t++) {
    const crf_item* item = &s->items[t];
    for (uint32_t i = 0; i < item->attribute_count; i++) {
      uint32_t a = item->attributes[i].id;
      if (a >= A) continue;
      __builtin_prefetch(m->attribute_counts + a);
      __builtin_prefetch(m->attribute_offsets + a);
    }
  }
  for (uint32_t t = 0; t < s->item_count; t++) {
    const crf_item* item = &s->items[t];
    for (uint32_t i = 0; i < item->attribute_count; i++) {
      uint32_t a = item->attributes[i].id;
      // Each pass reads only what the pass before asked for: counts and offsets here, the first
      // feature id in the next one.
      if (a >= A || !m->attribute_counts[a]) continue;
      const uint32_t* ids = m->attribute_features + m->attribute_offsets[a];
      __builtin_prefetch(ids);
    }
  }
  for (uint32_t t = 0; t < s->item_count; t++) {
    const crf_item* item = &s->items[t];
    for (uint32_t i = 0; i < item->attribute_count; i++) {
      uint32_t a = item->attributes[i].id;
      if (a >= A || !m->attribute_counts[a]) continue;
      uint32_t f = m->attribute_features[m->attribute_offsets[a]];
      if (f >= F) continue;
      __builtin_prefetch(m->destinations + f);
      __builtin_prefetch(m->weights + f);
    }
  }
  for (uint32_t t = 0; t < s->item_count; t++) {
    const crf_item* item = &s->items[t];
    double* scores = lat->state + (uint64_t)t * L;
    for (uint32_t i = 0; i < item->attribute_count; i++) {
      uint32_t a = item->attributes[i].id;
      // An id at or past the model's attribute count has no entry in the index arrays and adds
      // nothing.
      if (a >= A) continue;
      double v = item->attributes[i].value;
      const uint32_t* ids = m->attribute_features + m->attribute_offsets[a];
      for (uint32_t k = 0; k < m->attribute_counts[a]; k++) {
        uint32_t f = ids[k];
        // Features add up per label: an attribute of value 1 with weights 1.0 on label 0 and 1.5
        // on label 1 turns an empty row of three into 1.0, 1.5, 0.
        if (f < F && m->destinations[f] < L) scores[m->destinations[f]] += v * m->weights[f];
      }
    }
  }
}

// In the classification mode with label priors, the weights of the model's
// last L features (the priors) join position 0's scores.
void add_label_priors(const crf_model* m, crf_lattice* lat) {
  const uint32_t L = m->label_count, F = m->feature_count;
  // The test keeps the unsigned subtraction from wrapping when there are fewer features than
  // labels. With F = 10 and L = 3 the loop visits features 7, 8 and 9.
  for (uint32_t f = F > L ? F - L : 0; f < F; f++)
    if (m->kinds[f] == CRF_LABEL_PRIOR && m->destinations[f] < L) lat->state[m->destinations[f]] += m->weights[f];
}

}  // namespace

int32_t tag_crf(const crf_model* m, crf_workspace* ws, const crf_token_table* table, void* ignored,
                crf_tag_result* result) {
  // Cleared before any check, so every failing return leaves an empty result rather than the
  // labels of the last sequence.
  result->count = 0;
  const uint32_t n = table->row_count;
  // The state rows are L entries wide, so a workspace made for a model with another label count
  // cannot be used.
  if (!m->transitions || m->label_count == 0 || ws->lattice->label_count != m->label_count) return 0;
  if (!result_room(result, n)) return 0;
  crf_sequence* s = take_or_make_pool<crf_sequence>(
      ws->objects, [] { return new_crf_sequence(0, 0); }, free_crf_sequence);
  if (!s) return 0;
  crf_rows rows = {table->cells->rows, n, table->column_count};
  int32_t ok = 0;
  crf_lattice* lat = ws->lattice;
  // The length is set before scoring because growing the lattice may replace the state array that
  // score_states fills.
  if (extract_crf_sequence(ws->extractor, ws->pool, &rows, s, CRF_TAGGING, m->attributes) &&
      set_length_crf_lattice(lat, n)) {
    // Set on every call, as the lattice borrows the model's array and the workspace may have
    // served another model before.
    lat->transitions = m->transitions;
    score_states(m, s, lat);
    double score;
    if (m->classification) {
      // Priors go in after score_states, which zeroes the rows, and need a position 0 to be added
      // to.
      if (m->label_prior && n) add_label_priors(m, lat);
      score = classify_crf_lattice(lat);
    } else {
      score = viterbi_crf_lattice(lat);
    }
    // The path belongs to the lattice and the next tagging overwrites it, so the result takes a
    // copy.
    if (n) memcpy(result->labels, lat->path, (uint64_t)n * sizeof(uint32_t));
    result->count = n;
    result->score = score;
    ok = 1;
  }
  // Reached on success and on failed extraction alike, so the sequence returns to the pool either
  // way.
  recycle_item_pool(ws->objects, s);
  return ok;
}
