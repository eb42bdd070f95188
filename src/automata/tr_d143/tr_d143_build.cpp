// Converting into tr_d143: from a tr_l143 with its own outputs, and from any
// deterministic FSO with outputs that number its words.
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_count_words.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "automata/tr_d143/tr_d143_table.h"
#include "automata/tr_l143/tr_l143.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

using namespace tr_d143_table;

namespace {

// Builds the shared table in passes over the source: collect the bytes in use and pick two unused
// ones as markers, place each state at a base, then write the cells. Placement has to finish
// before any cell is written, because a transition stores the base of its arrival, which may be a
// later state. One converter keeps the source's outputs and the other computes outputs that number
// the words. The source is not changed, and the temporary arrays are freed on success and failure
// alike.
constexpr uint32_t NARROW_LIMIT = 65535;

// The bases of a tr_l143's states, placed in state order; null when no memory.
uint32_t* place_tr_l143(const tr_l143* t, uint8_t final_marker, uint32_t* highest) {
  // Asks for at least one entry, so that an automaton without states does not make a zero-byte
  // request whose null result would look like lack of memory.
  uint32_t* bases = (uint32_t*)alloc_mem((uint64_t)(t->nb_states ? t->nb_states : 1) * 4);
  if (!bases) return nullptr;
  placer p;
  p.final_marker = final_marker;
  uint8_t bytes[TR_D143_SPAN];
  for (uint32_t s = 0; s < t->nb_states; s++) {
    uint32_t count = 0;
    // The limit of 256 keeps a state with more listed transitions from writing past bytes.
    for (const tr_l143_trans* tr = t->states[s]->first; tr && count < TR_D143_SPAN; tr = tr->next)
      bytes[count++] = (uint8_t)byte_of_tr_l143(tr);
    // The last argument says whether the state is terminal, that is, whether it also needs the
    // cell at base + final_marker.
    if ((bases[s] = place_state(&p, bytes, count, t->states[s]->value != 0)) == QB_ABSENT) {
      free_placer(&p);
      free_mem(bases);
      return nullptr;
    }
  }
  *highest = p.highest;
  free_placer(&p);
  return bases;
}

// The table of t; *bases (the caller frees it) the base of each state. Null when
// fewer than two byte values are unused, or no memory.
tr_d143* convert_tr_l143(const tr_l143* t, uint32_t wide, uint32_t** bases) {
  // Collected over the whole automaton, not per state: the cells are shared, so a marker must be a
  // byte that no state uses.
  bool used[TR_D143_SPAN] = {};
  bool wide_values = false;
  for (uint32_t s = 0; s < t->nb_states; s++) {
    // The value is stored in the next array, so 65535 still fits a narrow entry while 70000 would
    // lose its high bits.
    if (t->states[s]->value > NARROW_LIMIT) wide_values = true;
    for (const tr_l143_trans* tr = t->states[s]->first; tr; tr = tr->next) used[byte_of_tr_l143(tr)] = true;
  }
  uint8_t filler = 0, final_marker = 0;
  // Comes before placement, which needs to know the final marker.
  if (!choose_markers(used, &filler, &final_marker)) {
    REPORT_ERROR(ERR_ERROR, "The input automaton should have at least one ASCII character not used.");
    return nullptr;
  }
  uint32_t highest = 0;
  uint32_t* placed = place_tr_l143(t, final_marker, &highest);
  if (!placed) return nullptr;
  tr_d143* d = new_table(highest, filler, final_marker, wide || wide_values);
  // When new_table failed the loop is skipped, but the bases are still handed out below for the
  // caller to free.
  for (uint32_t s = 0; d && s < t->nb_states; s++) {
    uint32_t base = placed[s];
    // A value of 0 means not terminal, so no marker cell is written.
    if (t->states[s]->value) set_final(d, base, t->states[s]->value);
    for (const tr_l143_trans* tr = t->states[s]->first; tr; tr = tr->next)
      set_transition(d, base, byte_of_tr_l143(tr), (int32_t)tr->output, placed[arrival_of_tr_l143(tr)]);
  }
  if (d) {
    d->nb_states = t->nb_states;
    d->nb_transitions = t->nb_transitions;
  }
  *bases = placed;
  return d;
}

// Sets base_map's entry for each of count source states: the base of its state in
// the converted object (through renumbering when given), 100000000 for a dropped one.
void fill_base_map(int_array* base_map, uint32_t count, const int_array* renumbering, const uint32_t* bases,
                   uint32_t converted_states) {
  for (uint32_t s = 0; s < count; s++) {
    // Any number at or above converted_states counts as dropped, which also keeps bases[to] inside
    // its array. With 3 converted states, 2 gives bases[2] and 100000000 gives 100000000.
    uint32_t to = renumbering ? (uint32_t)get_int_array(renumbering, s) : s;
    set_int_array(base_map, s, (int32_t)(to < converted_states ? bases[to] : QB_ABSENT));
  }
}

}  // namespace

tr_d143* tr_l143_to_tr_d143(tr_l143* t, int_array* base_map, uint32_t wide) {
  const tr_l143* source = t;
  fsobject* pruned = nullptr;
  int_array* marks = nullptr;
  if (t->props->trimmed != FSO_YES || t->props->accessible != FSO_YES) {
    // A pruned copy is converted; t stays as it is.
    fsobject* view = fso_from_tr_l143(t);
    if (!view) return nullptr;
    pruned = new_fso_like(view, 1);
    // Has one entry per state of t; fill_base_map later uses it to turn an old state number into
    // its number in the pruned copy.
    marks = new_int_array(t->nb_states);
    if (pruned && marks) prune_fso_buff(pruned, view, marks, 0);
    free_fso_surface(&view);
    if (!pruned || !marks) {
      if (pruned) pruned->releaseFSO(pruned, 0);
      free_array(marks);
      return nullptr;
    }
    // Borrowed from pruned, which therefore has to live until the conversion and the base map are
    // done.
    source = (const tr_l143*)pruned->inner;
  }
  // Starts null because convert_tr_l143 leaves it unset when it fails before the states are
  // placed.
  uint32_t* bases = nullptr;
  tr_d143* d = convert_tr_l143(source, wide, &bases);
  // The map covers t's states, while the limit is the number in the converted source. Without
  // pruning marks is null and states keep their numbers.
  if (d && base_map) fill_base_map(base_map, t->nb_states, marks, bases, source->nb_states);
  free_mem(bases);
  free_array(marks);
  if (pruned) pruned->releaseFSO(pruned, 0);
  return d;
}

tr_d143* order_fso_tr_d143(fsobject* fso, int_array* base_map, uint32_t wide) {
  uint32_t n = fso->nb_states;
  int_array* counts = new_int_array(n);
  fso_iter* it = fso->getTransX(fso);
  uint32_t* bases = (uint32_t*)alloc_mem((uint64_t)(n ? n : 1) * 4);
  tr_d143* d = nullptr;
  bool used[TR_D143_SPAN] = {}, wide_values = false;
  uint8_t bytes[TR_D143_SPAN], filler = 0, final_marker = 0;
  // Declared before the first jump, since the cleanup at done frees it on every path.
  placer p;
  p.mark_final_always = false;
  if (!counts || !it || !bases) goto done;
  // The counts drive the numbering below: each is the number of words that can be completed from
  // that state.
  if (!count_words_fso(counts, fso)) {
    REPORT_ERROR(ERR_ERROR, "Cyclic automaton: its words cannot be counted\n");
    goto done;
  }
  for (uint32_t s = 0; s < n; s++) {
    if (fso->stateType(fso, s) > NARROW_LIMIT) wide_values = true;
    for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t)) {
      uint32_t label = fso->labelX(fso, t, 0);
      if (label < TR_D143_SPAN) used[label] = true;
    }
  }
  if (!choose_markers(used, &filler, &final_marker)) {
    REPORT_ERROR(ERR_ERROR, "The input FSOBJECT must have at least one unused ASCII character.\n");
    goto done;
  }
  p.final_marker = final_marker;
  for (uint32_t s = 0; s < n; s++) {
    uint32_t count = 0;
    for (fso_iter* t = fso->firstTransX(fso, it, s); t && count < TR_D143_SPAN; t = fso->nextTransX(fso, t)) {
      // A label of 256 or more has no cell in the table.
      uint32_t label = fso->labelX(fso, t, 0);
      // Skipped labels do not use up room in bytes, so the limit of 256 applies to real cells
      // only.
      if (label < TR_D143_SPAN) bytes[count++] = (uint8_t)label;
    }
    if ((bases[s] = place_state(&p, bytes, count, fso->stateType(fso, s) != 0)) == QB_ABSENT) goto done;
  }
  if (!(d = new_table(p.highest, filler, final_marker, wide || wide_values))) goto done;
  for (uint32_t s = 0; s < n; s++) {
    // Each output is the number of words that come before those through this transition. For the
    // words a, ab and b, the start state gives a output 0 and b output 2, as two words begin with
    // a. The terminal state after a starts at 1, because a itself precedes ab. The sums are 0, 1
    // and 2. Byte order holds only if the iterator yields labels in ascending order.
    uint32_t value = fso->stateType(fso, s), rank = value ? 1 : 0;
    if (value) set_final(d, bases[s], value);
    for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t)) {
      uint32_t label = fso->labelX(fso, t, 0), arrival = fso->arrStateX(fso, t);
      if (label < TR_D143_SPAN) set_transition(d, bases[s], label, (int32_t)rank, bases[arrival]);
      // Runs for labels without a cell too, so the remaining words keep the numbers they have in
      // the full set.
      rank += (uint32_t)get_int_array(counts, arrival);
    }
  }
  // The source's flags are copied first and then overridden, since the table has outputs the
  // source does not describe.
  copy_flags_props_fso(d->props, fso->props(fso));
  d->props->output_space = 1;
  d->props->functional = FSO_YES;
  d->props->ambiguous_transducer = FSO_NO;
  d->props->subsequential[0] = FSO_YES;
  d->nb_states = n;
  d->nb_transitions = fso->nb_transitions;
  // No state was dropped here, so the numbers map to themselves.
  if (base_map) fill_base_map(base_map, n, nullptr, bases, n);
// Every exit passes here. d is still null unless the table was created, and the iterator is freed
// only if it was obtained.
done:
  free_placer(&p);
  free_mem(bases);
  if (it) fso->freeTransX(fso, it);
  free_array(counts);
  return d;
}
