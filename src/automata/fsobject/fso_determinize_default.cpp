// Subset construction with default transitions, generic form: a member's
// transitions with one band-X label are found through the input's
// firstTransLetX (a table access in the direct-access formats).
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/heap/tuple_heap.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_det_default_core.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_epsilon.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t TUPLE_SETS = 64;
constexpr uint32_t MEMBER_ROOM = 100;
constexpr uint32_t LABEL_SET_ENTRIES = 1000;

// Default conflict report, reached through w->report_conflict. The byte run replaces it with its
// warning after open_det_default_run has set it.
void report_merge_error(void) { REPORT_ERROR(ERR_ERROR, "Merging states with different terminal types\n"); }

// Lookup that reads the input on demand. Walking, fetching by label and probing each have their
// own iterator, and the first two their own label buffer, so a callback run inside each can call
// each_with or has without moving the outer walk or overwriting its labels.
struct generic_lookup {
  fsobject* in;
  uint32_t x;
  const uint32_t* members;
  hash_long* done;
  fso_iter* walk;   // each
  fso_iter* label;  // each_with
  fso_iter* probe;  // has
  uint32_t* walk_labels;
  uint32_t* label_labels;

  // Keeps the pointer m without copying the list, so it must stay valid until the next start.
  // Emptying done makes every label new again for the next output state.
  void start(const uint32_t* m, uint32_t) {
    members = m;
    clear_hash_long(done);
  }
  // True once per label between two starts. The stored 1 is only a marker; presence in done is
  // what counts.
  bool first_time(uint32_t y) {
    if (find_hash_long(y, done) != QB_ABSENT) return false;
    set_hash_long(done, y, 1);
    return true;
  }
  // pos is an index into members, not a state number.
  bool has(uint32_t pos, uint32_t y) {
    if (in->firstTransLetX) return in->firstTransLetX(in, probe, members[pos], y, x) != nullptr;
    for (fso_iter* t = in->firstTransX(in, probe, members[pos]); t; t = in->nextTransX(in, t))
      if (in->labelX(in, t, x) == y) return true;
    return false;
  }
  template <class F>
  void each(uint32_t pos, F f) {
    for (fso_iter* t = in->firstTransX(in, walk, members[pos]); t; t = in->nextTransX(in, t)) {
      in->labelsX(in, walk_labels, t);
      f(walk_labels, in->arrStateX(in, t));
    }
  }
  template <class F>
  void each_with(uint32_t pos, uint32_t y, F f) {
    // Both functions are needed to go through a label's transitions, while has needs only the
    // first. Without them the member's whole transition list is read and filtered by its band-x
    // label.
    if (in->firstTransLetX && in->nextTransLetX) {
      for (fso_iter* t = in->firstTransLetX(in, label, members[pos], y, x); t; t = in->nextTransLetX(in, t, y, x)) {
        in->labelsX(in, label_labels, t);
        f(label_labels, in->arrStateX(in, t));
      }
      return;
    }
    for (fso_iter* t = in->firstTransX(in, label, members[pos]); t; t = in->nextTransX(in, t)) {
      in->labelsX(in, label_labels, t);
      if (label_labels[x] == y) f(label_labels, in->arrStateX(in, t));
    }
  }
};

}  // namespace

// ---- shared with the byte-label operation

bool open_det_default_run(det_default_run* w, fsobject* out, fsobject* in, plmr* region, hash_lset* table,
                          tuple_heap* heap, int_array* target, hash_long* labels) {
  // Must come before anything is read from in: the removal changes in in place, props record
  // included.
  if (in->props(in)->epsilon_trans != FSO_NO) remove_epsilon_default_fso(in, region, labels);
  fso_props* p = in->props(in);
  *w = det_default_run{};
  w->in = in;
  w->out = out;
  w->d = in->spaceDim(in);
  w->x = p->default_band;
  w->n_sym = p->defaults[w->x];
  w->e_sym = p->epsilon[w->x];
  // A trash state outside the input's states counts as none.
  w->trash = p->trash_state < in->nb_states ? p->trash_state : QB_ABSENT;
  w->trash_id = QB_ABSENT;
  w->defaults = p->defaults;
  w->table = table;
  w->heap = heap;
  w->target = target;
  w->report_conflict = report_merge_error;
  // Room for d labels and the end mark; the same buffer also holds the one-member lists {0} and
  // {T} below.
  uint64_t label_bytes = ((uint64_t)w->d + 1) * 4;
  w->labels = region ? (uint32_t*)plmr_alloc(region, (uint32_t)label_bytes) : (uint32_t*)alloc_mem(label_bytes);
  w->members = new_int_array(MEMBER_ROOM);
  w->marked = new_int_array(MEMBER_ROOM);
  w->tuples = new_hash_lset(TUPLE_SETS, TUPLE_SETS * (w->d + 1));
  out->clearFSO(out);
  clear_hash_lset(table);
  // On failure the partly opened run is closed here, so the caller must not close it again. The
  // zeroed struct lets the close tell what was opened.
  if (!w->labels || !w->members || !w->marked || !w->tuples || !open_subset_groups(&w->groups)) {
    close_det_default_run(w, region);
    return false;
  }
  w->labels[0] = 0;
  w->labels[1] = QB_LIST_END;
  add_set_hash_lset(table, w->labels);  // {0}
  if (w->trash != QB_ABSENT) {
    // labels[1] still holds the end mark, so replacing the first entry is enough.
    w->labels[0] = w->trash;
    w->trash_id = add_set_hash_lset(table, w->labels);  // {T}: 1, or 0 when the start is the trash
  }
  return true;
}

// region must be the one given to open_det_default_run, since it decides whether labels is freed
// here.
void close_det_default_run(det_default_run* w, plmr* region) {
  if (w->groups.group) close_subset_groups(&w->groups);
  free_hash_lset(w->tuples);
  free_array(w->members);
  free_array(w->marked);
  if (!region) free_mem(w->labels);
  fso_props* p = w->out->props(w->out);
  // The copy comes first because it would overwrite the fields set below. The copied trash state
  // is an input number, so it is replaced by the output's.
  copy_props_fso(p, w->in->props(w->in));
  p->deterministic = FSO_YES;
  if (w->d == 1) p->subsequential[0] = FSO_YES;
  p->trash_state = w->trash_id;
  clear_hash_lset(w->table);
}

// Needs the groups linked. With T = 7, arrivals 3, 7, 7 give the list {3, 7} and then the set {3};
// arrivals 7, 7 give {7} with n = 1, which stays and yields trash_id.
uint32_t target_det_default_run(det_default_run* w, uint32_t id) {
  uint32_t n = arrivals_subset_groups(&w->groups, id, w->heap, w->target);
  // Only a transition into the trash alone reaches the trash.
  if (w->trash != QB_ABSENT && !(n == 1 && (uint32_t)w->target->items[0] == w->trash))
    remove_from_list_int_array(w->target, (int32_t)w->trash);
  return add_set_hash_lset(w->table, (const uint32_t*)w->target->items);
}

// The last nonzero value wins, and each is compared with the one just before it: member values 2,
// 0, 3, 2 report twice and store 2.
void value_det_default_run(det_default_run* w, uint32_t q, const uint32_t* members) {
  uint32_t value = 0;
  for (uint32_t i = 0; members[i] != QB_LIST_END; i++) {
    uint32_t v = w->in->stateType(w->in, members[i]);
    if (!v) continue;
    if (value && value != v) w->report_conflict();
    value = v;
  }
  if (value) w->out->setStateType(w->out, q, value);
}

void run_det_default_generic(fsobject* out, fsobject* in, plmr* region, hash_lset* table, tuple_heap* heap,
                             int_array* target, hash_long* labels) {
  hash_long* own = labels ? nullptr : new_hash_long(LABEL_SET_ENTRIES);
  // Returns before out is cleared, so both objects are left as they were.
  if (!labels && !own) return;
  if (own) labels = own;
  det_default_run w;
  if (!open_det_default_run(&w, out, in, region, table, heap, target, labels)) {
    free_hash_long(own);
    return;
  }
  uint32_t d = w.d;
  generic_lookup look{};
  look.in = in;
  look.x = w.x;
  look.done = labels;
  // Iterators are taken only after the run is open, since opening may rewrite in.
  look.walk = in->getTransX(in);
  look.label = in->getTransX(in);
  look.probe = in->getTransX(in);
  look.walk_labels = (uint32_t*)alloc_mem((uint64_t)d * 4);
  look.label_labels = (uint32_t*)alloc_mem((uint64_t)d * 4);
  if (look.walk && look.label && look.probe && look.walk_labels && look.label_labels)
    construct_det_default(&w, &look);
  if (look.walk) in->freeTransX(in, look.walk);
  if (look.label) in->freeTransX(in, look.label);
  if (look.probe) in->freeTransX(in, look.probe);
  free_mem(look.walk_labels);
  free_mem(look.label_labels);
  // A caller's label set is handed back empty; only an own one is freed.
  clear_hash_long(labels);
  free_hash_long(own);
  close_det_default_run(&w, region);
}

void det_default_fsobject_buff(fsobject* out, fsobject* in, plmr* region, hash_lset* table, tuple_heap* heap,
                               int_array* target, hash_long* labels, plmr* bytes) {
  // Tested first because default_band is used as a band number below.
  if (!has_default_band_det(in)) {
    det_simple_worker_fsobject_buff(out, in, region, table, heap, target, 0);
    return;
  }
  alph_o* a = in->getAlph(in, in->props(in)->default_band);
  // The byte lookup indexes rows of 256 entries by band-x label, so an alphabet of byte type is
  // not enough: the labels themselves are checked too.
  if (a && a->type == ALPH_BYTES && bytes_suit_det_default(in)) {
    run_det_default_bytes(out, in, region, table, heap, target, bytes);
    return;
  }
  run_det_default_generic(out, in, region, table, heap, target, labels);
}
