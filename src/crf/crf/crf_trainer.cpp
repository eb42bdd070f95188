// The CRF trainer: filling it, feature generation, indexes, the model it
// makes, its file and image, and the result record of the optimizers.
#include "crf/crf/crf_trainer.h"

#include <fcntl.h>
#include <math.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>

#include "platform/native_path.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "memory/mem/mem.h"
#include "crf/crf/crf_distributed.h"
#include "crf/crf/crf_extractor.h"
#include "crf/crf/crf_lbfgs.h"
#include "crf/crf/crf_lattice.h"
#include "crf/crf/crf_template.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/file/temp_file.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "threads/sync/mutex_cond.h"

namespace {

constexpr uint32_t LABEL_NAMES_CAPACITY = 30;
constexpr uint32_t LIST_CAPACITY = 10;
constexpr uint32_t DEFAULT_ITERATIONS = 100000000;
constexpr uint32_t DEFAULT_LINE_SEARCH = 40;
constexpr double DEFAULT_EPSILON = 0.00001;
constexpr double DEFAULT_L2 = 0.01;

// A feature while the data is counted: the extractor's feature records.
struct feature_record {
  uint32_t kind;
  // For a state feature this is an attribute id. For the label kinds it is a label, and the label
  // count L stands where there is no label: START and LABEL_PRIOR have source L, END has
  // destination L.
  uint32_t source;
  uint32_t destination;
  uint32_t pad;
  // A sum of attribute values for state features, so it can be fractional. The label kinds add 1.0
  // per occurrence.
  double frequency;
};

// n must be the count the array was allocated with, since each entry owns its own ids block.
void free_id_lists(crf_id_list* lists, uint32_t n) {
  if (!lists) return;
  for (uint32_t i = 0; i < n; i++) free_mem(lists[i].ids);
  free_mem(lists);
}

// The list holds bare pointers, so the sequences are released one by one before the list that
// names them.
void free_sequences(crf_list* l) {
  if (!l) return;
  for (uint32_t i = 0; i < l->count; i++) free_crf_sequence((crf_sequence*)get_ptr_array(l->items, i));
  free_crf_list(l);
}

// Reads attribute_count and label_count as the lengths of the arrays, so it has to run before
// either count changes. It leaves null pointers and empty lists behind, which makes a second call
// harmless.
void drop_lists(crf_trainer* t) {
  free_id_lists(t->state_lists, t->attribute_count);
  free_id_lists(t->outgoing, t->label_count);
  free_id_lists(t->incoming, t->label_count);
  t->state_lists = t->outgoing = t->incoming = nullptr;
  free_mem(t->start.ids);
  free_mem(t->end.ids);
  t->start = crf_id_list{};
  t->end = crf_id_list{};
}

// The parallel arrays and feature_count go together, weights included, so nothing is left sized
// for an older feature set. The index lists are not touched here, and their ids mean nothing once
// the features are gone.
void drop_features(crf_trainer* t) {
  free_mem(t->kinds);
  free_mem(t->sources);
  free_mem(t->destinations);
  free_mem(t->frequencies);
  free_mem(t->weights);
  t->kinds = t->sources = t->destinations = nullptr;
  t->frequencies = t->weights = nullptr;
  t->feature_count = 0;
}

void free_objective(crf_objective* o) {
  if (!o) return;
  free_mem(o->latest);
  free_mem(o);
}

// At least one element is allocated, so null means only that memory ran out, and index 0 exists
// even for a count of 0. count_sequence relies on that when there are no labels.
double* zeroed_doubles(uint64_t n) { return (double*)alloc_zeroed_mem((n ? n : 1) * sizeof(double)); }

}  // namespace

// ---- lifetime

crf_trainer* new_crf_trainer(void) {
  crf_trainer* t = (crf_trainer*)alloc_zeroed_mem(sizeof(crf_trainer));
  if (!t) return nullptr;
  t->settings.algorithm = "lbfgs";
  t->settings.threads = 1;
  t->settings.iterations = DEFAULT_ITERATIONS;
  t->settings.line_search = DEFAULT_LINE_SEARCH;
  t->settings.epsilon = DEFAULT_EPSILON;
  t->settings.result_port = QB_ABSENT;
  t->settings.control_port = QB_ABSENT;
  t->label_names = new_d_strings(LABEL_NAMES_CAPACITY);
  t->slave_hosts = new_d_strings(LIST_CAPACITY);
  t->slave_ports = new_int_array(LIST_CAPACITY);
  t->slave_times = new_int_array(LIST_CAPACITY);
  t->slave_shares = new_int_array(LIST_CAPACITY);
  t->slave_connections = new_ptr_array(LIST_CAPACITY);
  t->template_lines = new_d_strings(LIST_CAPACITY);
  t->mutex = new_mutex_cond();
  // Zeroed memory would leave 0 here, which is a valid descriptor number. The listeners are set
  // before the check below because a failed construction already goes through free_crf_trainer.
  t->result_listener = -1;
  t->control_listeners[0] = t->control_listeners[1] = -1;
  if (!t->label_names || !t->slave_hosts || !t->slave_ports || !t->slave_times || !t->slave_shares ||
      !t->slave_connections || !t->template_lines || !t->mutex) {
    free_crf_trainer(t);
    return nullptr;
  }
  return t;
}

// Also cleans up a half-built trainer from new_crf_trainer, which is why members read through a
// pointer are tested for null first.
void free_crf_trainer(crf_trainer* t) {
  if (!t) return;
  // Comes first, while the control thread's memory, the mutex and the data freed below still
  // exist.
  stop_control_crf(t);
  free_crf_lattice(t->lattice);
  // The trainer owns this block; the lattice only holds a pointer to it as its transitions.
  free_mem(t->potentials);
  drop_lists(t);
  drop_features(t);
  free_mem(t->label_scratch);
  free_objective(t->objective);
  free_sequences(t->sequences);
  free_hash_string(t->attributes);
  if (t->label_names) free_d_strings(t->label_names, t->label_names->owner);
  if (t->slave_hosts) free_d_strings(t->slave_hosts, t->slave_hosts->owner);
  free_array(t->slave_ports);
  free_array(t->slave_times);
  free_array(t->slave_shares);
  if (t->slave_connections) {
    // The array owns its connection records, so they are released before the array itself.
    for (uint32_t i = 0; i < t->slave_connections->size; i++) free_mem(t->slave_connections->items[i]);
    free_array(t->slave_connections);
  }
  free_lbfgs_parameters_crf(t->parameters);
  if (t->template_lines) free_d_strings(t->template_lines, t->template_lines->owner);
  free_mem(t->control_thread);
  if (t->mutex) free_mutex_cond(t->mutex);
  free_mem(t);
}

crf_sequence* get_sequence_crf_trainer(const crf_trainer* t, uint32_t i) {
  return (crf_sequence*)get_ptr_array(t->sequences->items, i);
}

uint32_t truncate_crf_value(double v) {
  // Written as a negation so that NaN, which fails every comparison, also ends up as 0.
  if (!(v >= 0.0)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return (uint32_t)v;
}

// ---- feature generation

namespace {

// Counts frequency for the feature (kind, source, destination): a new key
// gets the next id. False when no memory.
bool count_feature(crf_feature_extractor* x, uint32_t kind, uint32_t source, uint32_t destination,
                   double frequency) {
  // Three 32-bit numbers take at most 30 digits, and with two tabs and the terminator that makes
  // 33 bytes.
  char key[48];
  snprintf(key, sizeof key, "%u\t%u\t%u", kind, source, destination);
  uint32_t id = find_hash_string(key, x->features);
  if (id != QB_ABSENT) {
    ((feature_record*)x->feature_records->items[id])->frequency += frequency;
    return true;
  }
  feature_record* r = (feature_record*)alloc_zeroed_mem(sizeof(feature_record));
  if (!r) return false;
  r->kind = kind;
  r->source = source;
  r->destination = destination;
  r->frequency = frequency;
  id = x->feature_count;
  // The record is stored before its key is entered, so an id found in the dictionary has a record
  // behind it.
  if (!set_ptr_array(x->feature_records, id, r)) {
    free_mem(r);
    return false;
  }
  set_hash_string(x->features, key, id);
  x->feature_count++;
  return true;
}

// Builds the key exactly as count_feature does; the two formats must stay the same or lookups
// miss.
bool has_feature(crf_feature_extractor* x, uint32_t kind, uint32_t source, uint32_t destination) {
  char key[48];
  snprintf(key, sizeof key, "%u\t%u\t%u", kind, source, destination);
  return find_hash_string(key, x->features) != QB_ABSENT;
}

// Forgets the features of an earlier generation.
void clear_features(crf_feature_extractor* x) {
  for (uint32_t i = 0; i < x->feature_records->size; i++) {
    free_mem(x->feature_records->items[i]);
    x->feature_records->items[i] = nullptr;
  }
  x->feature_records->size = 0;
  clear_hash_string(x->features);
  x->feature_count = 0;
}

// Counts the features of one sequence; examples gets its example in the
// classification mode.
bool count_sequence(crf_feature_extractor* x, const crf_trainer* t, const crf_sequence* s, double* examples) {
  const uint32_t L = t->label_count;
  // L means "no label" in both variables. previous is reset by an unlabelled item, while
  // last_labelled keeps the latest real label of the sequence.
  uint32_t previous = L, last_labelled = L;
  for (uint32_t i = 0; i < s->item_count; i++) {
    const crf_item* item = &s->items[i];
    // A label outside the known range counts as unlabelled.
    uint32_t y = item->label < L ? item->label : L;
    if (y == L) {
      previous = L;
      continue;
    }
    // No transition is counted across an unlabelled gap, and START is counted only for a labelled
    // first item. Labels 0, none, 1 give START to 0 and END from 1, but no transition into 1.
    if (!t->classification && !(i > 0 && previous == L)) {
      bool ok = i == 0 ? count_feature(x, CRF_START, L, y, 1.0) : count_feature(x, CRF_TRANSITION, previous, y, 1.0);
      if (!ok) return false;
    }
    for (uint32_t k = 0; k < item->attribute_count; k++)
      if (!count_feature(x, CRF_STATE, item->attributes[k].id, y, item->attributes[k].value)) return false;
    previous = y;
    last_labelled = y;
  }
  if (!t->classification) {
    // previous is L here when the last item has no label or the sequence is empty, and then there
    // is no END feature.
    if (previous != L && !count_feature(x, CRF_END, previous, L, 1.0)) return false;
  } else if (examples) {
    // A sequence counts as one example of its last labelled item's label. Without a labelled item
    // it counts for label 0.
    examples[last_labelled < L ? last_labelled : 0] += 1.0;
  }
  return true;
}

// Generates the features of the trainer's sequences and keeps those whose
// frequency reaches the extractor's minimum, renumbered densely.
bool generate_features(crf_feature_extractor* x, crf_trainer* t) {
  const uint32_t L = t->label_count;
  clear_features(x);
  double* examples = t->classification ? zeroed_doubles(L) : nullptr;
  if (t->classification && !examples) return false;
  bool ok = true;
  for (uint32_t n = 0; ok && n < t->sequence_count; n++)
    ok = count_sequence(x, t, get_sequence_crf_trainer(t, n), examples);
  for (uint32_t l = 0; ok && l < L; l++) {
    if (!t->classification) {
      // Labels that never start or end a sequence get these features with frequency 0. They
      // survive the filter only if the minimum is 0. Missing transitions are not added.
      if (!has_feature(x, CRF_START, L, l)) ok = count_feature(x, CRF_START, L, l, 0.0);
      if (ok && !has_feature(x, CRF_END, l, L)) ok = count_feature(x, CRF_END, l, L, 0.0);
    } else if (t->label_prior) {
      // The prior's frequency is the number of sequences that count_sequence credited to the
      // label.
      ok = count_feature(x, CRF_LABEL_PRIOR, L, l, examples[l]);
    }
  }
  free_mem(examples);
  if (!ok) return false;

  const double minimum = (double)x->min_frequency;
  // Counted in a pass of its own so the arrays can be allocated at their final size. The test must
  // match the one in the copying loop below, or that loop would overrun them.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < x->feature_count; i++)
    if (((feature_record*)x->feature_records->items[i])->frequency >= minimum) kept++;
  drop_features(t);
  uint64_t room = kept ? kept : 1;
  t->kinds = (uint32_t*)alloc_mem(room * sizeof(uint32_t));
  t->sources = (uint32_t*)alloc_mem(room * sizeof(uint32_t));
  t->destinations = (uint32_t*)alloc_mem(room * sizeof(uint32_t));
  t->frequencies = (double*)alloc_mem(room * sizeof(double));
  if (!t->kinds || !t->sources || !t->destinations || !t->frequencies) {
    // Releases whichever arrays were obtained, so the trainer has either the full set or none.
    drop_features(t);
    return false;
  }
  // f is the trainer's id and i the extractor's. With frequencies 3, 1, 2 and a minimum of 2,
  // records 0 and 2 become features 0 and 1. The ids in the extractor's dictionary are therefore
  // not trainer ids once something was dropped.
  uint32_t f = 0;
  for (uint32_t i = 0; i < x->feature_count; i++) {
    const feature_record* r = (const feature_record*)x->feature_records->items[i];
    if (r->frequency < minimum) continue;
    t->kinds[f] = r->kind;
    t->sources[f] = r->source;
    t->destinations[f] = r->destination;
    t->frequencies[f] = r->frequency;
    f++;
  }
  t->feature_count = kept;
  return true;
}

// The tail of both fillers: the sequences, the dictionaries, the template
// lines and the features.
bool finish_fill(crf_feature_extractor* x, crf_list* sequences, crf_trainer* t) {
  // Must precede the new counts below, because the old lists are freed by the old counts.
  drop_lists(t);
  free_sequences(t->sequences);
  t->sequences = sequences;
  t->sequence_count = sequences->count;
  t->attribute_count = x->attribute_count;
  t->longest = x->longest;
  t->label_count = x->label_count;
  clear_d_strings(t->label_names);
  for (uint32_t l = 0; l < x->label_count; l++)
    if (append_d_strings(t->label_names, get_d_strings(nullptr, x->label_names, l)) == QB_ABSENT) return false;
  free_hash_string(t->attributes);
  t->attributes = copy_hash_string(x->attributes);
  if (!t->attributes) return false;
  clear_d_strings(t->template_lines);
  for (uint32_t i = 0; i < x->template_count; i++)
    if (append_d_strings(t->template_lines, get_d_strings(nullptr, x->template_lines, i)) == QB_ABSENT) return false;
  t->template_count = x->template_count;
  // Runs last because it reads the sequences and label count stored above. It also discards the
  // old weights.
  if (!generate_features(x, t)) return false;
  printf("num features=%u\n", t->feature_count);
  return true;
}

}  // namespace

// ---- filling

int32_t fill_crf_trainer_from_files(crf_feature_extractor* x, FILE* templates, FILE* data, crf_trainer* t) {
  if (!x || !x->attributes || !x->features) return 0;
  parse_crf_templates(x, templates, nullptr);
  crf_list* sequences = new_crf_list();
  if (!sequences) return 0;
  read_crf_data_file(x, data, sequences, CRF_TRAINING);
  // No cleanup of sequences is needed on failure, since finish_fill has already handed them to the
  // trainer.
  if (!finish_fill(x, sequences, t)) return 0;
  return 1;
}

// Turns each table into one sequence, borrowing its row cells from a pool, and then hands the
// result to finish_fill. A null tables list gives an empty training set rather than an error.
int32_t fill_crf_trainer(crf_feature_extractor* x, crf_list* tables, crf_list* templates, crf_trainer* t) {
  if (!x || !x->attributes || !x->features || !t) return 0;
  parse_crf_templates(x, nullptr, templates);
  crf_list* sequences = new_crf_list();
  scratch_pool* pool = new_scratch_pool();
  ptr_array* rows = new_ptr_array(100);
  bool ok = sequences && pool && rows;
  for (uint32_t i = 0; ok && tables && i < tables->count; i++) {
    const crf_token_table* table = (const crf_token_table*)get_item_crf_list(tables, i);
    if (!table) continue;
    uint32_t n = table->row_count;
    for (uint32_t r = 0; ok && r < n; r++) {
      d_strings* cells = take_string_table_scratch_pool(pool);
      ok = cells && set_ptr_array(rows, r, cells);
      if (!ok) {
        if (cells) recycle_string_table_scratch_pool(pool, cells);
        // Only rows 0 to r - 1 were stored, so n shrinks to r for the recycling loop after the
        // extraction.
        n = r;
        break;
      }
      get_row_crf_token_table(table, r, cells);
    }
    if (ok) {
      // The extraction enters each new non-empty label of the last column.
      crf_rows view = {rows, n, table->column_count};
      crf_sequence* s = new_crf_sequence(n, x->template_count);
      ok = s && extract_crf_sequence(x, pool, &view, s, CRF_TRAINING, nullptr);
      if (ok) {
        push_crf_list(sequences, s);
      } else {
        free_crf_sequence(s);
      }
    }
    // The cells go back only after the extraction has read them, and the next table can take them
    // again.
    for (uint32_t r = 0; r < n; r++) recycle_string_table_scratch_pool(pool, (d_strings*)get_ptr_array(rows, r));
  }
  free_array(rows);
  release_scratch_pool(pool, 0);
  if (!ok || !finish_fill(x, sequences, t)) {
    // The failure may come before or after finish_fill took the sequences. If the trainer holds
    // them already, freeing them here would lead to a second free later.
    if (t->sequences != sequences) free_sequences(sequences);
    return 0;
  }
  return 1;
}

int32_t fill_and_index_crf_trainer(crf_list* sequences, crf_list* templates, uint32_t min_frequency,
                                   crf_trainer* t) {
  crf_feature_extractor* x = new_crf_feature_extractor(CRF_TRAINING);
  if (!x) return 0;
  x->min_frequency = min_frequency;
  // The extractor is needed only for the filling: finish_fill copies its dictionaries into the
  // trainer, so it can be freed straight after.
  bool ok = fill_crf_trainer(x, sequences, templates, t) && index_crf_trainer(t);
  free_crf_feature_extractor(x);
  return ok ? 1 : 0;
}

// ---- indexes

namespace {

// Zeroed entries are empty lists with null ids, so drop_lists can walk the array at any stage of
// the indexing.
bool alloc_lists(crf_id_list** lists, uint32_t n) {
  *lists = (crf_id_list*)alloc_zeroed_mem((uint64_t)(n ? n : 1) * sizeof(crf_id_list));
  return *lists != nullptr;
}

// Gives each list room for the ids counted in it; count starts again at 0.
bool alloc_ids(crf_id_list* l) {
  if (!l->count) return true;
  l->ids = (uint32_t*)alloc_mem((uint64_t)l->count * sizeof(uint32_t));
  l->count = 0;
  return l->ids != nullptr;
}

// The list feature f belongs to by its kind and what it links; null for none.
// For a transition the second list comes back in *second.
crf_id_list* list_of(crf_trainer* t, uint32_t f, crf_id_list** second) {
  const uint32_t s = t->sources[f], d = t->destinations[f];
  *second = nullptr;
  switch (t->kinds[f]) {
    case CRF_STATE: return s < t->attribute_count ? &t->state_lists[s] : nullptr;
    case CRF_TRANSITION:
      if (s >= t->label_count || d >= t->label_count) return nullptr;
      *second = &t->incoming[d];
      return &t->outgoing[s];
    case CRF_START: return &t->start;
    case CRF_END: return &t->end;
    default: return nullptr;
  }
}

}  // namespace

// Rebuilds what depends on the current features: lattice, zeroed weights, label scratch and id
// lists. Call it after a fill, and after any change to longest, which sizes the lattice. Weights
// set earlier are lost.
int32_t index_crf_trainer(crf_trainer* t) {
  const uint32_t L = t->label_count, A = t->attribute_count, F = t->feature_count;
  drop_lists(t);
  free_crf_lattice(t->lattice);
  t->lattice = new_crf_lattice(L, t->longest);
  free_mem(t->weights);
  t->weights = zeroed_doubles(F);
  free_mem(t->label_scratch);
  t->label_scratch = zeroed_doubles(L);
  if (!t->lattice || !t->weights || !t->label_scratch) return 0;
  // The lattice is new and needs the pointer again. It may still be null here;
  // alloc_potentials_crf_trainer then fills it in later.
  t->lattice->transitions = t->potentials;
  if (!alloc_lists(&t->state_lists, A) || !alloc_lists(&t->outgoing, L) || !alloc_lists(&t->incoming, L)) {
    drop_lists(t);
    return 0;
  }
  // Two passes over the features: count, then fill in increasing id order.
  crf_id_list* second;
  for (uint32_t f = 0; f < F; f++) {
    crf_id_list* l = list_of(t, f, &second);
    if (l) l->count++;
    if (second) second->count++;
  }
  bool ok = alloc_ids(&t->start) && alloc_ids(&t->end);
  for (uint32_t a = 0; ok && a < A; a++) ok = alloc_ids(&t->state_lists[a]);
  for (uint32_t l = 0; ok && l < L; l++) ok = alloc_ids(&t->outgoing[l]) && alloc_ids(&t->incoming[l]);
  if (!ok) {
    drop_lists(t);
    return 0;
  }
  for (uint32_t f = 0; f < F; f++) {
    crf_id_list* l = list_of(t, f, &second);
    // alloc_ids put count back to 0, so it now serves as the write position and ends at its old
    // value. If feature 4 links label 1 to 2 and feature 7 links 1 to 0, outgoing[1] holds 4, 7,
    // incoming[2] holds 4 and incoming[0] holds 7.
    if (l) l->ids[l->count++] = f;
    if (second) second->ids[second->count++] = f;
  }
  return 1;
}

// ---- the model

namespace {

bool copy_id_list(crf_id_list* to, const crf_id_list* from) {
  // Set to empty first, so a failed allocation leaves a list that can still be freed, never a
  // count without ids.
  to->count = 0;
  to->ids = nullptr;
  if (!from->count) return true;
  to->ids = (uint32_t*)alloc_mem((uint64_t)from->count * sizeof(uint32_t));
  if (!to->ids) return false;
  memcpy(to->ids, from->ids, (uint64_t)from->count * sizeof(uint32_t));
  to->count = from->count;
  return true;
}

bool copy_label_lists(crf_id_list** to, const crf_id_list* from, uint32_t L) {
  // A null source still gives L empty lists, so a model can be made from a trainer that was not
  // indexed.
  if (!alloc_lists(to, L)) return false;
  for (uint32_t l = 0; l < L; l++)
    if (from && !copy_id_list(&(*to)[l], &from[l])) return false;
  return true;
}

}  // namespace

crf_model* new_crf_model_from_trainer(crf_trainer* t) { return new_crf_model_with_weights(t, t->weights); }

// Prefers the objective's latest weights over the trainer's own. alloc_objective_crf_trainer
// zeroes latest, so from then on zeros come back until something is written there, even if
// t->weights was set.
const double* current_weights_crf_trainer(const crf_trainer* t) {
  return t->objective && t->objective->latest ? t->objective->latest : t->weights;
}

// Copies the trainer's data into a new model step by step; once ok turns false the remaining steps
// are skipped and the partial model is freed. weights must hold feature_count values, or be null
// for zeros.
crf_model* new_crf_model_with_weights(crf_trainer* t, const double* weights) {
  const uint32_t L = t->label_count, A = t->attribute_count, F = t->feature_count;
  crf_model* m = new_crf_model();
  if (!m) return nullptr;
  bool ok = true;
  if (L) {
    set_labels_crf_model(m, t->label_names, L);
    ok = m->labels != nullptr;
  }
  if (ok) alloc_transitions_crf_model(m);
  ok = ok && m->transitions;
  if (ok && t->attributes) {
    set_attributes_crf_model(m, t->attributes, A);
    ok = m->attributes != nullptr;
  }
  m->attribute_count = A;
  if (ok) {
    alloc_features_crf_model(m, F);
    ok = m->kinds != nullptr;
  }
  // The transition weights are those of the transition features (the log of
  // the potentials made from the trainer's weights): set_feature puts them there.
  for (uint32_t f = 0; ok && f < F; f++) {
    set_feature_crf_model(m, f, t->kinds[f], t->sources[f], t->destinations[f], 0, weights ? weights[f] : 0.0);
    m->frequencies[f] = t->frequencies[f];
  }
  if (ok && t->state_lists) {
    uint64_t n = 0;
    // The index size is the sum of the state lists, since a state feature sits in exactly one
    // attribute's list.
    for (uint32_t a = 0; a < A; a++) n += t->state_lists[a].count;
    alloc_attribute_index_crf_model(m, (uint32_t)n);
    ok = m->attribute_counts != nullptr;
    for (uint32_t a = 0; ok && a < A; a++)
      set_attribute_features_crf_model(m, a, t->state_lists[a].ids, t->state_lists[a].count);
  }
  ok = ok && copy_id_list(&m->start, &t->start) && copy_id_list(&m->end, &t->end);
  ok = ok && copy_label_lists(&m->outgoing, t->outgoing, L) && copy_label_lists(&m->incoming, t->incoming, L);
  if (ok) {
    // A trainer without templates gives the line " " and a count of 0.
    d_strings* blank = nullptr;
    const d_strings* lines = t->template_lines;
    uint32_t count = t->template_count;
    if (!count) {
      blank = new_d_strings(1);
      if (blank) append_d_strings(blank, " ");
      lines = blank;
    }
    m->templates = lines ? new_static_d_strings(count ? count : 1, lines) : nullptr;
    m->template_count = count;
    ok = m->templates != nullptr;
    if (blank) free_d_strings(blank, blank->owner);
  }
  if (!ok) {
    free_crf_model(m);
    return nullptr;
  }
  return m;
}

// ---- the other operations

uint32_t compute_longest_crf_trainer(crf_trainer* t) {
  uint32_t longest = 0;
  for (uint32_t i = 0; t->sequences && i < t->sequence_count; i++) {
    const crf_sequence* s = get_sequence_crf_trainer(t, i);
    if (s && s->item_count > longest) longest = s->item_count;
  }
  t->longest = longest;
  return longest;
}

// latest is sized by the present feature_count, so call this after the features are generated, and
// again if they change.
int32_t alloc_objective_crf_trainer(crf_trainer* t) {
  crf_objective* o = (crf_objective*)alloc_zeroed_mem(sizeof(crf_objective));
  double* latest = zeroed_doubles(t->feature_count);
  if (!o || !latest) {
    free_mem(o);
    free_mem(latest);
    return 0;
  }
  o->l2 = 1;
  o->coefficient = DEFAULT_L2;
  o->latest = latest;
  // The old objective goes only after both new blocks exist, so a failure leaves the trainer as it
  // was.
  free_objective(t->objective);
  t->objective = o;
  return 1;
}

int32_t alloc_label_scratch_crf_trainer(crf_trainer* t) {
  if (!t->label_scratch) t->label_scratch = zeroed_doubles(t->label_count);
  return t->label_scratch != nullptr;
}

int32_t alloc_potentials_crf_trainer(crf_trainer* t) {
  // Each side is one longer than the label count: 3 labels give 16 doubles. The 64-bit type keeps
  // the addition from wrapping.
  uint64_t side = (uint64_t)t->label_count + 1;
  double* p = zeroed_doubles(side * side);
  if (!p) return 0;
  free_mem(t->potentials);
  t->potentials = p;
  // The lattice still points at the block just freed and has to be moved to the new one.
  if (t->lattice) t->lattice->transitions = p;
  return 1;
}

uint32_t get_feature_count_crf_trainer(const crf_trainer* t) { return t->feature_count; }

int32_t alloc_lattice_crf_trainer(crf_trainer* t, uint32_t length) {
  // An existing lattice is kept whatever length is asked for; length matters only when none
  // exists.
  if (!t->lattice) {
    t->lattice = new_crf_lattice(t->label_count, length);
    if (t->lattice) t->lattice->transitions = t->potentials;
  }
  return t->lattice != nullptr;
}

// Copies feature_count values, so the caller's array must be at least that long. With null weights
// it only makes sure a zeroed array exists.
void set_weights_crf_trainer(crf_trainer* t, const double* weights) {
  if (!t->weights) t->weights = zeroed_doubles(t->feature_count);
  if (t->weights && weights && t->feature_count)
    memcpy(t->weights, weights, (uint64_t)t->feature_count * sizeof(double));
}

void set_callback_crf_trainer(crf_trainer* t, crf_host_callback fn) { t->callback = fn; }

void call_callback_crf_trainer(crf_trainer* t, void* a, void* b) {
  if (t->callback) t->callback(a, b);
}

uint32_t get_host_threads_crf_trainer(const crf_trainer* t) { return t->host_threads; }
void set_host_threads_crf_trainer(crf_trainer* t, uint32_t threads) { t->host_threads = threads; }

// ---- the trainer file and the image

namespace {

struct file_sink {
  FILE* f;
  void u32(uint32_t v) { write_uint32_stream(f, v); }
  void f64(double v) { write_double_stream(f, v); }
};

// Moves its cursor forward with each write and checks no bound, so the buffer must be large enough
// beforehand.
struct memory_sink {
  uint8_t* at;
  void u32(uint32_t v) { write_uint32_cursor(&at, v); }
  void f64(double v) { write_uint64_cursor(&at, std::bit_cast<uint64_t>(v)); }
};

template <typename Sink>
void put_list(Sink& s, const crf_id_list* l) {
  // A list whose ids are missing is written with a count of 0, so the count always agrees with the
  // ids that follow.
  uint32_t n = l && l->ids ? l->count : 0;
  s.u32(n);
  for (uint32_t i = 0; i < n; i++) s.u32(l->ids[i]);
}

// The parts the trainer file and the image share, then the F weights given
// (zeros when null).
template <typename Sink>
void put_trainer(Sink& s, const crf_trainer* t, const double* weights) {
  // The order of the writes below is the format shared by file and image. image_size_crf_trainer
  // must be kept in step with it.
  const uint32_t L = t->label_count, A = t->attribute_count, N = t->sequence_count, F = t->feature_count;
  s.u32(CRF_MODEL_TYPE);
  s.u32(L);
  s.u32(A);
  s.u32(t->longest);
  s.u32(N);
  for (uint32_t n = 0; n < N; n++) {
    const crf_sequence* q = get_sequence_crf_trainer(t, n);
    uint32_t items = q ? q->item_count : 0;
    s.u32(items);
    for (uint32_t i = 0; i < items; i++) {
      const crf_item* item = &q->items[i];
      s.u32(item->attribute_count);
      s.u32(item->label);
      for (uint32_t k = 0; k < item->attribute_count; k++) {
        s.u32(item->attributes[k].id);
        // Values are stored as whole numbers, so the fraction is lost: 0.5 is written as 0. The
        // frequencies further down are cut the same way.
        s.u32(truncate_crf_value(item->attributes[k].value));
      }
    }
  }
  // Missing lists still write a zero count each, so the number of lists always follows from A and
  // L.
  for (uint32_t a = 0; a < A; a++) put_list(s, t->state_lists ? &t->state_lists[a] : nullptr);
  for (uint32_t l = 0; l < L; l++) put_list(s, t->outgoing ? &t->outgoing[l] : nullptr);
  for (uint32_t l = 0; l < L; l++) put_list(s, t->incoming ? &t->incoming[l] : nullptr);
  put_list(s, &t->start);
  put_list(s, &t->end);
  s.u32(F);
  for (uint32_t f = 0; f < F; f++) {
    s.u32(t->kinds[f]);
    s.u32(t->sources[f]);
    s.u32(t->destinations[f]);
    s.u32(truncate_crf_value(t->frequencies[f]));
  }
  for (uint32_t f = 0; f < F; f++) s.f64(weights ? weights[f] : 0.0);
}

// Follows put_list: 4 bytes for the count, which a null list has too, and 4 for each id.
uint64_t list_bytes(const crf_id_list* l) { return 4 + 4 * (uint64_t)(l && l->ids ? l->count : 0); }

// A new file beside path, open for writing, that never follows a link; its
// name goes to temp. Null when it cannot be made.
FILE* open_beside(const char* path, d_string* temp) {
  // The prefix includes the full path, so the temporary file lands in the same directory and the
  // later rename stays within one file system.
  d_string* prefix = new_printf_d_string("%s.", path);
  if (!prefix) return nullptr;
  make_temp_name(prefix->buf, temp);
  free_d_string(prefix);
  if (!temp->len) return nullptr;
  // There is no O_CREAT, so this opens the file that make_temp_name has to have created already.
  int fd = open_native(temp->buf, O_WRONLY | O_TRUNC | O_NOFOLLOW);
  FILE* f = nullptr;
  if (fd >= 0) {
    // The mode is set on the descriptor, where the umask does not apply, and the rename carries it
    // over to path.
    fchmod(fd, 0644);
    f = fdopen_native(fd, "wb");
    // No stream took over the descriptor, so it has to be closed by hand.
    if (!f) close(fd);
  }
  if (!f) unlink_native(temp->buf);
  return f;
}

// Closes f and renames temp onto path; true when all was written.
bool close_into(FILE* f, d_string* temp, const char* path) {
  bool ok = fflush(f) == 0 && !ferror(f);
  // The close stands on the left of && so that it runs even after an earlier failure, and its own
  // error counts too.
  ok = close_file_cookies(f) == 0 && ok;
  ok = ok && rename_native(temp->buf, path) == 0;
  if (!ok) unlink_native(temp->buf);
  return ok;
}

}  // namespace

void write_crf_trainer(FILE* f, const crf_trainer* t) {
  file_sink s = {f};
  put_trainer(s, t, t->objective ? t->objective->latest : nullptr);
  write_d_strings(f, t->label_names);
  if (t->attributes) {
    write_hash_string(f, t->attributes);
  } else {
    // An empty dictionary is written in its place, so the label names are followed by one in
    // either case.
    hash_string* empty = new_hash_string(1, 0);
    if (empty) write_hash_string(f, empty);
    free_hash_string(empty);
  }
}

int32_t save_crf_trainer(const crf_trainer* t, const char* path) {
  d_string* temp = new_d_string(64);
  FILE* f = temp && path ? open_beside(path, temp) : nullptr;
  if (!f) {
    fprintf(stderr, "Cannot open file %s for writing\n", path ? path : "(null)");
    free_d_string(temp);
    return 0;
  }
  write_crf_trainer(f, t);
  bool ok = close_into(f, temp, path);
  free_d_string(temp);
  return ok ? 1 : 0;
}

int32_t save_model_crf_trainer(crf_trainer* t, const char* path) {
  // The model carries the optimizer's latest weights if there is an objective, so it can be saved
  // in the middle of a training run.
  crf_model* m = new_crf_model_with_weights(t, current_weights_crf_trainer(t));
  d_string* temp = new_d_string(64);
  FILE* f = m && temp && path ? open_beside(path, temp) : nullptr;
  bool ok = false;
  if (f) {
    write_crf_model(f, m);
    ok = close_into(f, temp, path);
  } else if (m && temp) {
    fprintf(stderr, "Error open %s for writing\n", path ? path : "(null)");
  }
  free_d_string(temp);
  free_crf_model(m);
  return ok ? 1 : 0;
}

uint64_t image_size_crf_trainer(const crf_trainer* t) {
  const uint32_t L = t->label_count, A = t->attribute_count;
  // Five 32-bit header values: model type, label count, attribute count, longest and sequence
  // count.
  uint64_t size = 20;
  for (uint32_t n = 0; n < t->sequence_count; n++) {
    const crf_sequence* q = get_sequence_crf_trainer(t, n);
    size += 4;
    // This is room to reserve, not the exact length: 16 bytes per attribute are counted where
    // put_trainer writes two 32-bit values. An item with 2 attributes adds 40 here.
    for (uint32_t i = 0; q && i < q->item_count; i++) size += 8 + 16 * (uint64_t)q->items[i].attribute_count;
  }
  for (uint32_t a = 0; a < A; a++) size += list_bytes(t->state_lists ? &t->state_lists[a] : nullptr);
  for (uint32_t l = 0; l < L; l++) {
    size += list_bytes(t->outgoing ? &t->outgoing[l] : nullptr);
    size += list_bytes(t->incoming ? &t->incoming[l] : nullptr);
  }
  size += 4 * (uint64_t)(t->start.ids ? t->start.count : 0) + 4 * (uint64_t)(t->end.ids ? t->end.count : 0);
  // The 12 bytes are the counts of the start list, the end list and the features. Each feature
  // reserves 32 bytes, while its four 32-bit fields and its weight take 24.
  size += 32 * (uint64_t)t->feature_count + 12;
  return size;
}

// at must have room for image_size_crf_trainer bytes. The result is the length really written,
// which can be smaller than that size.
uint64_t write_image_crf_trainer(const crf_trainer* t, uint8_t* at) {
  memory_sink s = {at};
  put_trainer(s, t, current_weights_crf_trainer(t));
  return (uint64_t)(s.at - at);
}

// ---- results

crf_train_result* new_crf_train_result(void) {
  crf_train_result* r = (crf_train_result*)alloc_zeroed_mem(sizeof(crf_train_result));
  if (!r) return nullptr;
  r->message = new_d_string(32);
  if (!r->message) {
    free_mem(r);
    return nullptr;
  }
  return r;
}

uint32_t get_kind_crf_train_result(const crf_train_result* r) { return r->kind; }
void set_kind_crf_train_result(crf_train_result* r, uint32_t kind) { r->kind = kind; }

// The fields of a result are readable only for kinds 0 and 1; the accessors for failed, message
// and model answer 0 or null for any other kind.
uint32_t get_failed_crf_train_result(const crf_train_result* r) { return r->kind <= 1 ? r->failed : 0; }

const char* get_message_crf_train_result(const crf_train_result* r) {
  return r->kind <= 1 && r->message ? r->message->buf : nullptr;
}

crf_model* get_model_crf_train_result(const crf_train_result* r) { return r->kind <= 1 ? r->model : nullptr; }

// Does nothing for a kind above 1. The model is not freed here, so whoever holds the result must
// take care of it separately.
void free_crf_train_result(crf_train_result* r) {
  if (!r || r->kind > 1) return;
  free_d_string(r->message);
  free_mem(r);
}

void set_outcome_crf_train_result(crf_train_result* r, uint32_t failed, const char* message) {
  if (!r) return;
  r->failed = failed;
  // The message changes only on failure; a success leaves the earlier text in place, so check
  // failed before reading it.
  if (failed && r->message) set_d_string(r->message, message);
}
