// The subset construction with default transitions, shared by its generic
// and byte-label operations. They differ only in how a member's transitions
// with one band-X label are found, which a lookup supplies:
//
//   void start(const uint32_t* members, uint32_t k)  prepare for one output state
//   bool first_time(uint32_t y)        true once per band-X label per output state
//   bool has(uint32_t pos, uint32_t y) member pos lists band-X label y
//   void each(pos, f)                  f(labels, arrival) per transition of member pos
//   void each_with(pos, y, f)          the same for its band-X label y, in order
//
// Used by the determinizations only.
#pragma once
#include <stdint.h>

#include "containers/hash/hash_lset.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_default_labels.h"
#include "automata/fsobject/fso_subsets.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/int_array.h"
#include "base/stream/stream.h"

struct hash_long;
struct plmr;
struct tuple_heap;

struct det_default_run {
  fsobject* in;
  fsobject* out;
  uint32_t d;
  uint32_t x;        // default band
  uint32_t n_sym;    // its default symbol
  uint32_t e_sym;    // its epsilon symbol
  uint32_t trash;    // the input's trash state, or 100000000
  uint32_t trash_id; // the output's trash state, or 100000000
  const uint32_t* defaults;  // every band's default symbol
  hash_lset* table;          // subsets
  tuple_heap* heap;
  int_array* target;
  int_array* members;   // the current subset
  int_array* marked;    // per member position: 1 when it has a default transition
  hash_lset* tuples;    // label tuples leaving the current output state
  subset_groups groups;
  uint32_t* labels;     // d labels and the list end
  void (*report_conflict)(void);
};

// Removes the input's epsilon transitions when its flag says they may exist,
// clears out and the table, interns {0} (and the trash set) and takes the work
// objects (label buffer from region, else the heap). False after a failure,
// with nothing held.
bool open_det_default_run(det_default_run* w, fsobject* out, fsobject* in, plmr* region, hash_lset* table,
                          tuple_heap* heap, int_array* target, hash_long* labels);
// Frees the work objects, sets the output's props record and empties the table.
void close_det_default_run(det_default_run* w, plmr* region);
// The arrival set of tuple id after the trash rule, interned: the output
// state it stands for.
uint32_t target_det_default_run(det_default_run* w, uint32_t id);
// Sets q's terminal value from its members, reporting changes between values.
void value_det_default_run(det_default_run* w, uint32_t q, const uint32_t* members);

// The output transitions of q on band-X label y, first met at member pos.
template <class Lookup>
void emit_det_default(det_default_run* w, Lookup* look, uint32_t q, uint32_t pos, uint32_t k, uint32_t y) {
  uint32_t d = w->d, first = w->groups.count, first_id = w->tuples->set_count;
  // w->labels holds the tuple of the arrival.
  auto gather = [&](uint32_t arrival) {
    w->labels[d] = QB_LIST_END;
    add_subset_groups(&w->groups, add_set_hash_lset(w->tuples, w->labels), arrival);
  };
  if (y != w->n_sym && y != w->e_sym) {
    // Members without y take their defaults, in the tuples they stand for on y.
    for (uint32_t r = 0; r < k; r++) {
      if (!w->marked->items[r] || look->has(r, y)) continue;
      look->each_with(r, w->n_sym, [&](const uint32_t* m, uint32_t arrival) {
        derive_default_labels(w->labels, m, d, w->x, y, w->defaults);
        gather(arrival);
      });
    }
  }
  for (uint32_t m = pos; m < k; m++) {
    look->each_with(m, y, [&](const uint32_t* labels, uint32_t arrival) {
      for (uint32_t j = 0; j < d; j++) w->labels[j] = labels[j];
      gather(arrival);
    });
  }
  uint32_t end_id = w->tuples->set_count;
  if (!link_subset_groups(&w->groups, first, first_id, end_id)) return;
  for (uint32_t id = first_id; id < end_id; id++)
    w->out->addTrans(w->out, q, get_set_pointer_hash_lset(w->tuples, id), target_det_default_run(w, id));
}

// Builds every output state, breadth-first.
template <class Lookup>
void construct_det_default(det_default_run* w, Lookup* look) {
  for (uint32_t q = 0; q < w->table->set_count; q++) {
    w->out->addState(w->out);
    if (q == w->trash_id) continue;  // the trash: no transitions, no value
    get_set_hash_lset(w->members, w->table, q);
    const uint32_t* members = (const uint32_t*)w->members->items;
    uint32_t k = 0;
    while (members[k] != QB_LIST_END) k++;
    look->start(members, k);
    value_det_default_run(w, q, members);
    reserve_doubling_int_array(w->marked, k);
    for (uint32_t pos = 0; pos < k; pos++) w->marked->items[pos] = look->has(pos, w->n_sym) ? 1 : 0;
    clear_hash_lset(w->tuples);
    clear_subset_groups(&w->groups);
    for (uint32_t pos = 0; pos < k; pos++) {
      look->each(pos, [&](const uint32_t* labels, uint32_t) {
        uint32_t y = labels[w->x];
        if (look->first_time(y)) emit_det_default(w, look, q, pos, k, y);
      });
    }
  }
}

// True when in's props record names one of its bands as the default band.
inline bool has_default_band_det(fsobject* in) { return in->props(in)->default_band < in->spaceDim(in); }

// The two operations' own work, their fall-backs decided by the callers.
void run_det_default_generic(fsobject* out, fsobject* in, plmr* region, hash_lset* table, tuple_heap* heap,
                             int_array* target, hash_long* labels);
void run_det_default_bytes(fsobject* out, fsobject* in, plmr* region, hash_lset* table, tuple_heap* heap,
                           int_array* target, plmr* bytes);
// True when the byte-label operation can take in: its default symbol and
// every band-X label below 256, and transition handles to walk.
bool bytes_suit_det_default(fsobject* in);
