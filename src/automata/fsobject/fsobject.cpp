// The finite-state object record: allocation, checks, counts, release without
// the inner object, the deprecated protocol's warning and the entry wrappers.
#include "automata/fsobject/fsobject.h"

#include "containers/hash/hash_long.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// One flag per deprecated operation, process-wide; a race only repeats the warning.
int32_t warned_first_trans = 0;
int32_t warned_next_trans = 0;

// These four slots are what a counting walk calls. arrStateX is not among them, because only the
// walk from state 0 needs arrivals and it tests that slot itself.
bool has_walk_slots(fsobject* fso) {
  return fso->getTransX && fso->freeTransX && fso->firstTransX && fso->nextTransX;
}

// firstTransX repositions the iterator, so the caller can pass the same one for state after state.
uint32_t count_state(fsobject* fso, fso_iter* it, uint32_t state) {
  uint32_t n = 0;
  for (fso_iter* t = fso->firstTransX(fso, it, state); t; t = fso->nextTransX(fso, t)) n++;
  return n;
}

// Breadth-first from state 0 over the states reachable from it.
uint32_t count_reachable(fsobject* fso, fso_iter* it) {
  // The queue is never shortened: head moves through it while end grows, and the walk stops when
  // head catches up. Without memory, or without arrStateX, the result is 0.
  int_array* queue = new_int_array(16);
  hash_long* seen = new_hash_long(1000);
  uint32_t n = 0;
  if (queue && seen && fso->arrStateX) {
    uint32_t end = 0;
    set_int_array(queue, end++, 0);
    // State 0 is marked before the walk, otherwise a transition back to it would queue it again
    // and count its transitions twice.
    set_hash_long(seen, 0, 0);
    for (uint32_t head = 0; head < end; head++) {
      uint32_t state = (uint32_t)get_int_array(queue, head);
      for (fso_iter* t = fso->firstTransX(fso, it, state); t; t = fso->nextTransX(fso, t)) {
        n++;
        uint32_t arrival = fso->arrStateX(fso, t);
        // The transition is counted before this test, so one that leads to a known state still
        // counts. With two transitions from 0 to 1, n becomes 2 while the queue holds just 0 and
        // 1.
        if (find_hash_long(arrival, seen) != QB_ABSENT) continue;
        set_hash_long(seen, arrival, 0);
        // The cast to a signed entry is undone when the state is read back at the head of the
        // loop, so large state numbers keep their bits.
        set_int_array(queue, end++, (int32_t)arrival);
      }
    }
  }
  free_hash_long(seen);
  free_array(queue);
  return n;
}

}  // namespace

fsobject* alloc_fso(void) { return (fsobject*)alloc_zeroed_mem(sizeof(fsobject)); }

fsobject* alloc_fso_with_plmr(plmr* region) {
  if (!region) return alloc_fso();
  fsobject* fso = (fsobject*)plmr_alloc(region, sizeof(fsobject));
  // Memory from a region is not assumed to be zero; this assignment clears the counts and sets
  // each slot to null, which later tests for optional slots rely on.
  if (fso) *fso = fsobject{};
  return fso;
}

// A result of 0 can mean no transitions, but also a missing walk slot or an iterator that could
// not be allocated; callers cannot tell these apart.
uint32_t count_transitions_fso(fsobject* fso) {
  if (fso->nb_states == 0 || !has_walk_slots(fso)) return 0;
  fso_iter* it = fso->getTransX(fso);
  if (!it) return 0;
  uint32_t n = 0;
  // With contiguous states a plain loop also counts states that cannot be reached from 0.
  // Otherwise a number below nb_states may not be a state at all, so the walk follows arrivals
  // instead.
  if (fso->statesContiguous && fso->statesContiguous(fso)) {
    for (uint32_t s = 0; s < fso->nb_states; s++) n += count_state(fso, it, s);
  } else {
    n = count_reachable(fso, it);
  }
  fso->freeTransX(fso, it);
  return n;
}

uint32_t assert_struct_common_fsobject(fsobject* fso) {
  uint32_t n = count_transitions_fso(fso);
  // A mismatch is reported and nothing else: nb_transitions keeps its value, and the return value
  // does not reveal it.
  if (n != fso->nb_transitions)
    REPORT_ERROR(ERR_ERROR, "<fso> has %u transitions, but fso->nb_transitions == %u\n", n, fso->nb_transitions);
  return 1;
}

// Slots are paired with their messages in a table, so that one call reports each missing slot
// rather than just the first. The count at the end tests the walk slots again before using them,
// and gives 0 when one is absent.
uint32_t assert_fso_x(fsobject* fso) {
  struct {
    const void* slot;
    const char* text;
  } const mandatory[] = {
      {(const void*)fso->props, "Incomplete FSO: fso->props\n"},
      {(const void*)fso->getTransX, "Incomplete FSO: fso->getTransX\n"},
      {(const void*)fso->freeTransX, "Incomplete FSO: fso->freeTransX\n"},
      {(const void*)fso->sizeTransX, "Incomplete FSO: fso->sizeTransX\n"},
      {(const void*)fso->firstTransX, "Incomplete FSO: fso->firstTransX\n"},
      {(const void*)fso->nextTransX, "Incomplete FSO: fso->nextTransX\n"},
      {(const void*)fso->getAlph, "Incomplete FSO: fso->getAlph\n"},
      {(const void*)fso->spaceDim, "Incomplete FSO: fso->spaceDim\n"},
      {(const void*)fso->labelsX, "Incomplete FSO: fso->labelsX\n"},
      {(const void*)fso->labelX, "Incomplete FSO: fso->labelX\n"},
  };
  for (const auto& m : mandatory)
    if (!m.slot) REPORT_ERROR(ERR_ERROR, "%s", m.text);
  if (fso->checkStruct) fso->checkStruct(fso);
  return assert_struct_common_fsobject(fso);
}

// The type code decides which word of the inner object holds its reference count, so a new storage
// format must be added to this switch before its records can be freed here. The inner object
// itself is not freed, even when its count drops to 0: a count of 2 becomes 1, and a count of 1
// becomes 0 with the object still in place.
void free_fso_surface(fsobject** holder) {
  fsobject* fso = *holder;
  if (!fso) return;
  switch (fso->fso_type_code) {
    case FSO_AT_L13:
    case FSO_TR_LT113:
    case FSO_TR_L143:
    case FSO_TR_D143:
    case FSO_AT_LT44:
    case FSO_AT_LT14:
    case FSO_MUL_L4:
    case FSO_MUL_HF:
    case FSO_AT_L44:
    case FSO_MUL_DIR_4:
    case FSO_TR_LT114:
      if (fso->inner) ((uint32_t*)fso->inner)[0]--;
      break;
    case FSO_AT_DIR_13:
      // This format keeps the count in the second word; lowering the first would change some other
      // field.
      if (fso->inner) ((uint32_t*)fso->inner)[1]--;
      break;
    case FSO_LAZY_UNION:
      return;
    default:
      REPORT_ERROR(ERR_ERROR, "Unknown underlying object type (%u)\n", fso->fso_type_code);
      return;
  }
  *holder = nullptr;
  // The inner count has already been lowered at this point. A format's own freeSurface takes over
  // the whole record, so the function must return after it or the same memory would be freed
  // twice.
  if (fso->freeSurface) {
    fso->freeSurface(fso);
    return;
  }
  free_mem(fso->attach0);
  free_mem(fso->attach1);
  free_d_string(fso->state_name_buf);
  // The record goes last, because the lines above still read their pointers from it.
  free_mem(fso);
}

void release_or_destroy_fso(fsobject* fso) {
  if (!fso) return;
  if (fso->releaseFSO) fso->releaseFSO(fso, 0);
  else if (fso->destroy) fso->destroy(fso);
}

void release_fso_for_owner(fsobject* fso, int32_t owner) {
  if (!fso) return;
  if (fso->releaseFSO) fso->releaseFSO(fso, owner);
  else if (owner == 0 && fso->destroy) fso->destroy(fso);
}

void warn_deprecated_fso(int32_t first, const char* file, int32_t line) {
  // Each operation has its own flag, so a process that uses both can see two warnings, one for
  // each.
  int32_t* flag = first ? &warned_first_trans : &warned_next_trans;
  if (*flag) return;
  *flag = 1;
  REPORT_ERROR(ERR_WARNING,
               "Using deprecated FSOBJECT function %s at %s:%d. Recommend using the extended FSOBJECT interface "
               "instead.",
               first ? "FSO_firstTrans" : "FSO_nextTrans", file ? file : "", line);
}

uint32_t FSO_firstTrans(fsobject* fso, uint32_t state, const char* file, int32_t line) {
  // The warning comes before the null test, so a call with a null object also uses up the single
  // warning.
  warn_deprecated_fso(1, file, line);
  return fso && fso->firstTrans ? fso->firstTrans(fso, state) : 0;
}

uint32_t FSO_nextTrans(fsobject* fso, uint32_t handle, const char* file, int32_t line) {
  warn_deprecated_fso(0, file, line);
  return fso && fso->nextTrans ? fso->nextTrans(fso, handle) : 0;
}

// Only the top byte of the packed word takes part, so the arrival state does not affect the order:
// 0x61000005 equals label 0x61 and then the second words decide. Comparisons are used rather than
// a subtraction, which would wrap on unsigned values, as with 1 against 0xFFFFFFFF.
int32_t compare_trans_tr_l143(const uint32_t* pair, uint32_t label, uint32_t second) {
  uint32_t l = label_of_trans_at_l13(pair[0]);
  if (l != label) return l > label ? 1 : -1;
  if (pair[1] != second) return pair[1] > second ? 1 : -1;
  return 0;
}

// ---- entry wrappers

uint32_t FSO_arrStateX(fsobject* fso, fso_iter* it) { return fso && fso->arrStateX ? fso->arrStateX(fso, it) : 0; }

uint32_t FSO_addState(fsobject* fso) { return fso && fso->addState ? fso->addState(fso) : 0; }

void FSO_clear(fsobject* fso) {
  if (fso && fso->clearFSO) fso->clearFSO(fso);
}

void FSO_release(fsobject* fso) {
  // Unlike release_or_destroy_fso, this does not fall back on destroy: an object without a release
  // slot stays alive.
  if (fso && fso->releaseFSO) fso->releaseFSO(fso, 0);
}

alph_o* FSO_getAlph(fsobject* fso, uint32_t band) { return fso && fso->getAlph ? fso->getAlph(fso, band) : nullptr; }

uint32_t FSO_labelsX(fsobject* fso, uint32_t* out, fso_iter* it) {
  return fso && fso->labelsX ? fso->labelsX(fso, out, it) : 0;
}

uint32_t FSO_addTrans(fsobject* fso, uint32_t state, const uint32_t* labels, uint32_t arrival) {
  return fso && fso->addTrans ? fso->addTrans(fso, state, labels, arrival) : 0;
}

int32_t FSO_write(fsobject* fso, FILE* stream) { return fso && fso->write ? fso->write(fso, stream) : 0; }

uint32_t FSO_stateName(fsobject* fso, d_string* out, uint32_t state) {
  if (!fso || !fso->stateName) return 0;
  // The slot returns nothing, so the 1 below tells the caller only that it was called.
  fso->stateName(fso, out, state);
  return 1;
}

// An answer of 0 does not separate a non-terminal state from an object without the slot.
uint32_t FSO_stateType(fsobject* fso, uint32_t state) { return fso && fso->stateType ? fso->stateType(fso, state) : 0; }

uint32_t FSO_setStateType(fsobject* fso, uint32_t state, uint32_t type) {
  if (!fso || !fso->setStateType) return 0;
  fso->setStateType(fso, state, type);
  return 1;
}

// A missing slot looks like the end of the list, so a loop over FSO_firstTransX and this function
// simply stops.
fso_iter* FSO_nextTransX(fsobject* fso, fso_iter* it) {
  return fso && fso->nextTransX ? fso->nextTransX(fso, it) : nullptr;
}

void FSO_freeTransX(fsobject* fso, fso_iter* it) {
  if (fso && fso->freeTransX) fso->freeTransX(fso, it);
}

fso_iter* FSO_firstTransX(fsobject* fso, fso_iter* it, uint32_t state) {
  return fso && fso->firstTransX ? fso->firstTransX(fso, it, state) : nullptr;
}
