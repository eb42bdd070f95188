// Level automata: mark where each pattern ends, unite, determinize, turn the
// markers into final values naming pattern sets, minimize, compress.
#include "extract/extraction_data/qx_build_level.h"

#include <string.h>

#include "containers/hash/hash_lset.h"
#include "containers/heap/tuple_heap.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_copy.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

namespace {

constexpr uint32_t kAbsent = 100000000;
constexpr uint32_t kEnd = 100000001;
// Marker labels live above every alphabet id, so an arc of the pattern itself
// that leaves one of its final states is never mistaken for an end marker.
constexpr uint32_t kMarkerBase = 0x80000000u;
constexpr uint32_t kMaxBands = 8;


void release(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

// Moves the finality of every state of f onto one added end state reached by
// a marker arc labelled kMarkerBase + index. 1, or 0 without memory.
uint32_t mark_ends(fsobject* f, uint32_t index) {
  uint32_t n = f->nb_states;
  uint32_t dim = f->spaceDim(f);
  if (dim == 0 || dim > kMaxBands) return 0;
  f->addState(f);
  if (f->nb_states != n + 1) return 0;
  uint32_t end = n;
  uint32_t labels[kMaxBands];
  for (uint32_t b = 0; b < dim; b++) labels[b] = kMarkerBase + index;
  for (uint32_t s = 0; s < n; s++) {
    if (f->stateType(f, s) == 0) continue;
    f->setStateType(f, s, 0);
    f->addTrans(f, s, labels, end);
  }
  f->setStateType(f, end, 5);
  return 1;
}

// Copies src into a new editable object shaped like it, marked for index.
fsobject* marked_copy(fsobject* src, uint32_t index, alph_o* level_alphabet) {
  fsobject* f = new_fso_like(src, 1);
  if (!f) return nullptr;
  copy_fso(f, src);
  if (level_alphabet && !unify_alph_fso(f, level_alphabet, 0)) {
    release(f);
    return nullptr;
  }
  if (!mark_ends(f, index)) {
    release(f);
    return nullptr;
  }
  return f;
}

// Adds the states of src (marked for index when mark is set) after those of
// acc, and src's start arcs to acc's start state as well: acc then accepts
// the union of both. The result is not deterministic. 1, or 0 without memory.
uint32_t append_union(fsobject* acc, fsobject* src, uint32_t index, uint32_t mark) {
  uint32_t dim = src->spaceDim(src);
  if (dim == 0 || dim > kMaxBands || dim != acc->spaceDim(acc)) return 0;
  uint32_t n = src->nb_states;
  uint32_t offset = acc->nb_states;
  uint32_t end = offset + n;  // the end state of the markers
  for (uint32_t s = 0; s < n + (mark ? 1 : 0); s++)
    if (acc->addState(acc) != offset + s + 1) return 0;
  uint32_t labels[kMaxBands];
  uint32_t marker[kMaxBands];
  for (uint32_t b = 0; b < dim; b++) marker[b] = kMarkerBase + index;
  fso_iter* it = src->getTransX(src);
  if (!it) return 0;
  for (uint32_t s = 0; s < n; s++) {
    uint32_t type = src->stateType(src, s);
    if (type != 0) {
      if (mark) {
        acc->addTrans(acc, offset + s, marker, end);
        if (s == 0) acc->addTrans(acc, 0, marker, end);
      } else {
        acc->setStateType(acc, offset + s, type);
      }
    }
    for (fso_iter* t = src->firstTransX(src, it, s); t; t = src->nextTransX(src, t)) {
      src->labelsX(src, labels, t);
      uint32_t to = offset + src->arrStateX(src, t);
      acc->addTrans(acc, offset + s, labels, to);
      if (s == 0) acc->addTrans(acc, 0, labels, to);
    }
  }
  src->freeTransX(src, it);
  if (mark) acc->setStateType(acc, end, 5);
  return 1;
}

// Turns the marker arcs of det into final values (set id + 1); the sets go
// to table. 1, or 0 without memory.
uint32_t extract_sets(fsobject* det, hash_lset* table) {
  uint32_t n = det->nb_states;
  tuple_heap* heap = new_tuple_heap(16, 1);
  int_array* sorted = new_int_array(16);
  int_array* markers = new_int_array(16);
  fso_iter* it = det->getTransX(det);
  uint32_t ok = heap && sorted && markers && it;
  for (uint32_t s = 0; ok && s < n; s++) det->setStateType(det, s, 0);
  for (uint32_t s = 0; ok && s < n; s++) {
    uint32_t count = 0;
    for (fso_iter* t = det->firstTransX(det, it, s); t; t = det->nextTransX(det, t)) {
      uint32_t label = det->labelX(det, t, 0);
      if (label < kMarkerBase || label == kAbsent || label == kEnd) continue;
      uint32_t local = label - kMarkerBase;
      if (!push_tuple_heap(heap, &local) || !set_int_array(markers, count, (int32_t)label)) {
        ok = 0;
        break;
      }
      count++;
    }
    if (!ok || count == 0) continue;
    sort_unique_tuple_heap(sorted, heap);
    uint32_t id = add_set_hash_lset(table, (const uint32_t*)sorted->items);
    if (id == kAbsent) {
      ok = 0;
      break;
    }
    for (uint32_t i = 0; i < count; i++) delete_trans_with_label_fso(det, s, (uint32_t)markers->items[i], 0);
    det->setStateType(det, s, id + 1);
  }
  if (it) det->freeTransX(det, it);
  if (heap) free_array(heap);
  if (sorted) free_array(sorted);
  if (markers) free_array(markers);
  return ok;
}

}  // namespace

fsobject* build_level_fso_qx_data(int_array* patterns, uint32_t* pattern_len, int_array* value_index,
                                  uint32_t* value_len, fsobject** automata, uint32_t count) {
  if (pattern_len) *pattern_len = 0;
  if (value_len) *value_len = 0;
  if (!patterns || !value_index || !automata || count == 0 || !automata[0]) return nullptr;
  if (count >= kAbsent - kMarkerBase) return nullptr;

  // A fresh start state: a pattern whose arcs come back to its own start
  // must not lead into the other patterns.
  fsobject* acc = new_fso_like(automata[0], 1);
  if (!acc) return nullptr;
  if (acc->addState(acc) != 1) {
    release(acc);
    return nullptr;
  }
  alph_o* level_alphabet = acc->getAlph(acc, 0);
  uint32_t ok = 1;
  // Every automaton joins through the shared start state; the
  // determinization below makes the union deterministic in one pass.
  for (uint32_t i = 0; ok && i < count; i++) {
    fsobject* src = automata[i];
    if (!src) continue;
    if (src->getAlph(src, 0) == level_alphabet) {
      ok = append_union(acc, src, i, 1);
      continue;
    }
    fsobject* work = marked_copy(src, i, level_alphabet);
    ok = work && append_union(acc, work, i, 0);
    release(work);
  }
  if (!ok) {
    release(acc);
    return nullptr;
  }

  fsobject* det = det_simple_fsobject_buff(nullptr, acc, 0);
  release(acc);
  if (!det) return nullptr;

  hash_lset* sets = new_hash_lset(1000, 1000);
  if (!sets || !extract_sets(det, sets)) {
    if (sets) free_hash_lset(sets);
    release(det);
    return nullptr;
  }

  fsobject* min = gmnm_fso(det);
  release(det);
  mul_dir_4* m = min ? fso_to_mul_dir_4(min, 0) : nullptr;
  release(min);
  fsobject* result = m ? fso_from_mul_dir_4(m) : nullptr;
  if (!result) {
    if (m) release_mul_dir_4(m, 0);
    free_hash_lset(sets);
    return nullptr;
  }

  uint32_t nb_sets = sets->set_count;
  uint32_t pos = 0;
  ok = set_int_array(value_index, 0, 0) != nullptr;
  for (uint32_t k = 0; ok && k < nb_sets; k++) {
    if (!set_int_array(value_index, k + 1, (int32_t)pos)) {
      ok = 0;
      break;
    }
    const uint32_t* list = get_set_pointer_hash_lset(sets, k);
    for (; ok && *list != kEnd; list++) ok = set_int_array(patterns, pos++, (int32_t)*list) != nullptr;
    if (ok) ok = set_int_array(patterns, pos++, (int32_t)kEnd) != nullptr;
  }
  free_hash_lset(sets);
  if (!ok) {
    release(result);
    return nullptr;
  }
  if (pattern_len) *pattern_len = pos;
  if (value_len) *value_len = nb_sets + 1;
  return result;
}
