// Plain subset construction over label tuples, and the entry that picks it or
// the construction with default transitions.
#include "automata/fsobject/fso_determinize.h"

#include <string.h>

#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/heap/tuple_heap.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_epsilon.h"
#include "automata/fsobject/fso_subsets.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Work objects of one determinization made by det_simple_fsobject_buff.
constexpr uint32_t TARGET_ROOM = 100;
constexpr uint32_t LABEL_SET_ENTRIES = 1000;
// Sets the table of one output state's label tuples starts with room for.
constexpr uint32_t TUPLE_SETS = 64;

// Arrival groups up to this size are sorted in place; larger ones through the heap.
constexpr uint32_t SMALL_GROUP = 32;
// Labels below this bound are numbered through a direct table.
constexpr uint32_t DIRECT_LABELS = 256;
constexpr uint32_t WIDE_LABEL_ENTRIES = 1000;

// Label buffer of n u32 from region, else the heap.
uint32_t* take_labels(plmr* region, uint32_t n) {
  return region ? (uint32_t*)plmr_alloc(region, n * 4) : (uint32_t*)alloc_mem((uint64_t)n * 4);
}

// Dense ids, in order of first occurrence, of one output state's labels when
// the input has one band: the tuple table's ids without hashing a list per
// transition. Byte labels index a table stamped per output state, so starting
// the next one costs nothing; other labels go through a hash_long.
struct label_ids {
  uint32_t stamp[DIRECT_LABELS];  // round in which the label got its id
  uint32_t id[DIRECT_LABELS];
  uint32_t round;
  hash_long* wide;    // labels from DIRECT_LABELS on, made at the first one
  bool wide_used;     // wide holds entries of this round
  int_array* labels;  // label per id, each followed by 100000001
  uint32_t count;     // ids given in this round
};

bool open_label_ids(label_ids* l) {
  memset(l->stamp, 0, sizeof l->stamp);
  l->round = 0;
  l->wide = nullptr;
  l->wide_used = false;
  l->count = 0;
  l->labels = new_int_array(2 * TUPLE_SETS);
  return l->labels != nullptr;
}

void close_label_ids(label_ids* l) {
  free_hash_long(l->wide);
  free_array(l->labels);
}

// Forgets every id.
void restart_label_ids(label_ids* l) {
  if (++l->round == 0) {
    memset(l->stamp, 0, sizeof l->stamp);
    l->round = 1;
  }
  if (l->wide_used) clear_hash_long(l->wide);
  l->wide_used = false;
  l->count = 0;
}

// The label's id, a new one when it has none; 100000000 when no memory.
uint32_t id_of_label(label_ids* l, uint32_t label) {
  if (label < DIRECT_LABELS && l->stamp[label] == l->round) return l->id[label];
  if (label >= DIRECT_LABELS) {
    if (!l->wide && !(l->wide = new_hash_long(WIDE_LABEL_ENTRIES))) return QB_ABSENT;
    uint32_t id = find_hash_long(label, l->wide);
    if (id != QB_ABSENT) return id;
  }
  uint32_t id = l->count;
  if (2 * (uint64_t)id + 2 > l->labels->size && !reserve_doubling_int_array(l->labels, 2 * id + 2)) return QB_ABSENT;
  l->labels->items[2 * id] = (int32_t)label;
  l->labels->items[2 * id + 1] = (int32_t)QB_LIST_END;
  if (label < DIRECT_LABELS) {
    l->stamp[label] = l->round;
    l->id[label] = id;
  } else {
    set_hash_long(l->wide, label, id);
    l->wide_used = true;
  }
  l->count = id + 1;
  return id;
}

// Id id's label list (the label, then 100000001).
inline const uint32_t* label_of_id(const label_ids* l, uint32_t id) {
  return (const uint32_t*)l->labels->items + 2 * (uint64_t)id;
}

// The id of the subset in target (a 100000001-ended list of n members),
// interned in table. The output state's previous group often has the same
// arrivals (the bytes of a class): that one is then answered without hashing.
uint32_t intern_subset(hash_lset* table, int_array* target, uint32_t n, int_array* previous, uint32_t* previous_n,
                       uint32_t* previous_id) {
  const uint32_t* list = (const uint32_t*)target->items;
  if (*previous_id != QB_ABSENT && *previous_n == n) {
    const uint32_t* before = (const uint32_t*)previous->items;
    uint32_t i = 0;
    while (i < n && before[i] == list[i]) i++;
    if (i == n) return *previous_id;
  }
  uint32_t id = add_set_hash_lset(table, list);
  if (id != QB_ABSENT && reserve_doubling_int_array(previous, n + 1)) {
    memcpy(previous->items, list, (uint64_t)n * 4);
    *previous_n = n;
    *previous_id = id;
  } else {
    *previous_id = QB_ABSENT;
  }
  return id;
}

}  // namespace

// ---- arrival groups

bool open_subset_groups(subset_groups* g) {
  g->group = new_int_array(64);
  g->arrival = new_int_array(64);
  g->head = new_int_array(64);
  g->next = new_int_array(64);
  g->count = 0;
  if (g->group && g->arrival && g->head && g->next) return true;
  close_subset_groups(g);
  return false;
}

void close_subset_groups(subset_groups* g) {
  free_array(g->group);
  free_array(g->arrival);
  free_array(g->head);
  free_array(g->next);
  *g = subset_groups{};
}

void grow_subset_groups(subset_groups* g, uint32_t id, uint32_t arrival) {
  // Counted only once stored in both arrays: linking reads every counted one.
  if (!set_int_array(g->group, g->count, (int32_t)id) || !set_int_array(g->arrival, g->count, (int32_t)arrival))
    return;
  g->count++;
}

bool link_subset_groups(subset_groups* g, uint32_t first, uint32_t first_id, uint32_t end_id) {
  if (end_id > first_id && !reserve_doubling_int_array(g->head, end_id)) return false;
  if (!reserve_doubling_int_array(g->next, g->count)) return false;
  for (uint32_t id = first_id; id < end_id; id++) g->head->items[id] = 0;
  for (uint32_t i = first; i < g->count; i++) {
    uint32_t id = (uint32_t)g->group->items[i];
    g->next->items[i] = g->head->items[id];
    g->head->items[id] = (int32_t)i + 1;
  }
  return true;
}

uint32_t arrivals_subset_groups(subset_groups* g, uint32_t id, tuple_heap* heap, int_array* target) {
  int32_t i = g->head->items[id];
  bool room = target->size >= SMALL_GROUP + 1 || reserve_doubling_int_array(target, SMALL_GROUP + 1);
  if (i && !g->next->items[i - 1] && room) {
    // One arrival: the usual case of an input that is nearly deterministic.
    target->items[0] = g->arrival->items[i - 1];
    target->items[1] = (int32_t)QB_LIST_END;
    return 1;
  }
  // A small group: insertion into a descending list, duplicates dropped, then
  // reversed. The group is read from its last arrival back, and arrivals come
  // mostly in ascending order: each then lands at the end.
  if (room) {
    uint32_t* out = (uint32_t*)target->items;
    uint32_t n = 0;
    int32_t j = i;
    for (; j; j = g->next->items[j - 1]) {
      uint32_t a = (uint32_t)g->arrival->items[j - 1];
      uint32_t k = n;
      while (k && out[k - 1] < a) k--;
      if (k && out[k - 1] == a) continue;
      if (n == SMALL_GROUP) break;
      for (uint32_t m = n; m > k; m--) out[m] = out[m - 1];
      out[k] = a;
      n++;
    }
    if (!j) {
      for (uint32_t lo = 0, hi = n; lo + 1 < hi; lo++, hi--) {
        uint32_t x = out[lo];
        out[lo] = out[hi - 1];
        out[hi - 1] = x;
      }
      out[n] = QB_LIST_END;
      return n;
    }
  }
  clear_tuple_heap(heap);
  for (; i; i = g->next->items[i - 1]) push_tuple_heap(heap, (const uint32_t*)&g->arrival->items[i - 1]);
  return sort_unique_tuple_heap(target, heap);
}

// ---- plain construction

void det_simple_worker_fsobject_buff(fsobject* out, fsobject* in, plmr* region, hash_lset* table,
                                     tuple_heap* heap, int_array* target, uint32_t keep_first) {
  if (in->props(in)->epsilon_trans != FSO_NO) remove_epsilon_fso(in, region);
  uint32_t d = in->spaceDim(in);
  uint32_t* labels = take_labels(region, d + 1);
  int_array* members = new_int_array(TARGET_ROOM);
  // One band: labels numbered directly; tuples of several through the tuple table.
  hash_lset* tuples = d == 1 ? nullptr : new_hash_lset(TUPLE_SETS, TUPLE_SETS * (d + 1));
  label_ids* ids = d == 1 ? (label_ids*)alloc_mem(sizeof(label_ids)) : nullptr;
  bool ids_open = ids && open_label_ids(ids);
  int_array* previous = new_int_array(TARGET_ROOM);
  int_array* raw[2] = {new_int_array(TARGET_ROOM), new_int_array(TARGET_ROOM)};
  fso_iter* it = in->getTransX(in);
  subset_groups groups{};
  bool ready = labels && members && (d == 1 ? ids_open : tuples != nullptr) && previous && raw[0] && raw[1] && it &&
               open_subset_groups(&groups);
  out->clearFSO(out);
  clear_hash_lset(table);
  if (ready) {
    labels[0] = 0;
    labels[1] = QB_LIST_END;
    add_set_hash_lset(table, labels);  // {0}
    for (uint32_t q = 0; q < table->set_count; q++) {
      out->addState(out);
      get_set_hash_lset(members, table, q);
      const uint32_t* m = (const uint32_t*)members->items;
      // Terminal value.
      uint32_t value = 0;
      for (uint32_t i = 0; m[i] != QB_LIST_END; i++) {
        uint32_t v = in->stateType(in, m[i]);
        if (!v) continue;
        if (keep_first) {
          value = v;
          break;
        }
        if (value && value != v)
          REPORT_ERROR(ERR_ERROR, "Two different terminal states with different values cannot be merged during determinization\n");
        value = v;
      }
      if (value) out->setStateType(out, q, value);
      // Transitions: tuples in order of first occurrence, each to the set of its arrivals.
      if (d == 1) restart_label_ids(ids);
      else clear_hash_lset(tuples);
      clear_subset_groups(&groups);
      for (uint32_t i = 0; m[i] != QB_LIST_END; i++) {
        for (fso_iter* t = in->firstTransX(in, it, m[i]); t; t = in->nextTransX(in, t)) {
          in->labelsX(in, labels, t);
          labels[d] = QB_LIST_END;
          uint32_t id = d == 1 ? id_of_label(ids, labels[0]) : add_set_hash_lset(tuples, labels);
          if (id != QB_ABSENT) add_subset_groups(&groups, id, in->arrStateX(in, t));
        }
      }
      uint32_t tuple_count = d == 1 ? ids->count : tuples->set_count;
      if (!link_subset_groups(&groups, 0, 0, tuple_count)) break;
      uint32_t previous_n = 0, previous_id = QB_ABSENT;
      // A group gathered exactly as the one before (same arrivals in the same
      // order) has its subset: neither sorted nor looked up.
      bool raw_room = reserve_doubling_int_array(raw[0], groups.count + 1) &&
                      reserve_doubling_int_array(raw[1], groups.count + 1);
      uint32_t raw_n = 0;
      bool raw_valid = false;
      for (uint32_t id = 0; id < tuple_count; id++) {
        uint32_t arrival;
        bool same = false;
        if (raw_room) {
          uint32_t* now = (uint32_t*)raw[1]->items;
          const uint32_t* before = (const uint32_t*)raw[0]->items;
          uint32_t k = 0;
          same = raw_valid && previous_id != QB_ABSENT;
          for (int32_t j = groups.head->items[id]; j; j = groups.next->items[j - 1], k++) {
            now[k] = (uint32_t)groups.arrival->items[j - 1];
            if (same && (k >= raw_n || before[k] != now[k])) same = false;
          }
          same = same && k == raw_n;
          int_array* swap = raw[0];
          raw[0] = raw[1];
          raw[1] = swap;
          raw_n = k;
          raw_valid = true;
        }
        if (same) {
          arrival = previous_id;
        } else {
          uint32_t n = arrivals_subset_groups(&groups, id, heap, target);
          arrival = intern_subset(table, target, n, previous, &previous_n, &previous_id);
          raw_valid = raw_room && arrival == previous_id;
        }
        out->addTrans(out, q, d == 1 ? label_of_id(ids, id) : get_set_pointer_hash_lset(tuples, id), arrival);
      }
    }
  }
  if (groups.group) close_subset_groups(&groups);
  if (it) in->freeTransX(in, it);
  free_hash_lset(tuples);
  if (ids_open) close_label_ids(ids);
  free_mem(ids);
  free_array(previous);
  free_array(raw[0]);
  free_array(raw[1]);
  free_array(members);
  if (!region) free_mem(labels);
  fso_props* p = out->props(out);
  copy_props_fso(p, in->props(in));
  p->deterministic = FSO_YES;
  if (d == 1) p->subsequential[0] = FSO_YES;
  clear_hash_lset(table);
}

fsobject* det_simple_fsobject_buff(fsobject* out, fsobject* in, uint32_t keep_first) {
  if (!out) out = new_fso_like(in, 1);
  if (!out || !in->nb_states) return out;
  uint32_t n = in->nb_states;
  plmr* region = new_plmr(n);
  hash_lset* table = new_hash_lset(n, 2 * n);
  tuple_heap* heap = new_tuple_heap(TARGET_ROOM, 1);
  int_array* target = new_int_array(TARGET_ROOM);
  if (region && table && heap && target) {
    if (in->props(in)->default_band != QB_ABSENT) {
      hash_long* labels = new_hash_long(LABEL_SET_ENTRIES);
      if (labels) det_default_fsobject_buff(out, in, region, table, heap, target, labels, nullptr);
      free_hash_long(labels);
    } else {
      det_simple_worker_fsobject_buff(out, in, region, table, heap, target, keep_first);
    }
  }
  free_plmr(region);
  free_hash_lset(table);
  free_array(heap);
  free_array(target);
  return out;
}
