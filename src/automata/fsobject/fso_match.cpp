/*
 * Finds the words of a one-band automaton inside a text, or the accepted prefixes of a text, by
 * stepping from state 0 one byte at a time. The find_matches functions share run_matches, which
 * restarts at each position and walks a copy with anchor bytes when the object's props ask for
 * them; the lower-casing variant passes it a lowered copy. find_prefixes_fso makes a single walk
 * from the first byte and adds no anchors. In both walks a nonzero state type marks acceptance and
 * is also the value reported.
 */
#include "automata/fsobject/fso_match.h"

#include <string.h>

#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_labels.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/stream/stream.h"

namespace {

constexpr uint8_t START_ANCHOR_BYTE = 2;
constexpr uint8_t END_ANCHOR_BYTE = 3;
// Cannot clash with a real end, which stays below the walked length.
constexpr uint64_t NO_END = UINT64_MAX;

// The transition of state on byte, through the object's label slot when it has one.
inline fso_iter* step(fsobject* fso, fso_iter* it, uint32_t state, uint8_t byte) {
  if (auto let = fso->firstTransLetX) return let(fso, it, state, byte, 0);
  return first_let_fso(fso, it, state, byte, 0);
}

struct match_list {
  int_array* matches;
  int_array* values;
  uint32_t count;
};

void record(match_list* list, uint64_t start, int64_t end, uint32_t value) {
  set_int_array(list->matches, 2 * list->count, (int32_t)start);
  set_int_array(list->matches, 2 * list->count + 1, (int32_t)end);
  if (list->values) set_int_array(list->values, list->count, (int32_t)value);
  list->count++;
}

uint32_t run_matches(int_array* matches, int_array* values, const char* text, fsobject* fso, uint32_t mode) {
  if (!fso) return 0;
  fso_iter* it = fso->getTransX(fso);
  if (!it) return 0;
  if (fso->resetDyn) fso->resetDyn(fso);
  const fso_props* props = fso->props(fso);
  uint32_t front = props->start_anchor ? 1 : 0;
  uint32_t back = props->end_anchor ? 1 : 0;
  uint64_t length = strlen(text);
  const uint8_t* bytes = (const uint8_t*)text;
  uint8_t local[FSO_SHORT_TEXT];
  uint8_t* copy = nullptr;
  if (front || back) {
    // The anchored copy carries no closing zero; the walk is bounded by length instead.
    uint64_t n = length + front + back;
    copy = n <= FSO_SHORT_TEXT ? local : (uint8_t*)alloc_mem(n);
    if (!copy) {
      // The iterator is already taken, so this early way out has to give it back.
      fso->freeTransX(fso, it);
      return 0;
    }
    if (front) copy[0] = START_ANCHOR_BYTE;
    memcpy(copy + front, text, length);
    if (back) copy[n - 1] = END_ANCHOR_BYTE;
    bytes = copy;
    length = n;
  }
  auto arrival = fso->arrStateX;
  auto type_of = fso->stateType;
  match_list list = {matches, values, 0};
  for (uint64_t i = 0; i < length; i++) {
    uint32_t state = 0;
    uint64_t longest = NO_END;
    uint32_t longest_value = 0;
    // The type is tested only after a step, so a match has at least one byte even when state 0 is
    // terminal.
    for (uint64_t e = i; e < length; e++) {
      if (!step(fso, it, state, bytes[e])) break;
      state = arrival(fso, it);
      uint32_t type = type_of(fso, state);
      if (!type) continue;
      // Later terminal states overwrite earlier ones. With the words x and xy, the text xyz sets
      // longest to 0, then 1, and only (0,1) is recorded once the walk stops.
      if (mode == FSO_MATCH_LONGEST) {
        longest = e;
        longest_value = type;
        continue;
      }
      // With byte 2 in front, the text ab is walked as 2, a, b: a match of 2, a ends at e = 1 and
      // is stored with end 0. A match of byte 2 alone gets end -1, hence the signed arithmetic.
      record(&list, i, (int64_t)e - front, type);
      if (mode == FSO_MATCH_SHORTEST) break;
    }
    if (longest != NO_END) record(&list, i, (int64_t)longest - front, longest_value);
  }
  if (copy != local) free_mem(copy);
  fso->freeTransX(fso, it);
  return list.count;
}

}  // namespace

uint32_t find_matches_fso(int_array* matches, const char* text, fsobject* fso, uint32_t mode) {
  return run_matches(matches, nullptr, text, fso, mode);
}

uint32_t find_matches_with_values_fso(int_array* matches, int_array* values, const char* text, fsobject* fso,
                                      uint32_t mode) {
  return run_matches(matches, values, text, fso, mode);
}

uint32_t find_matches_lower_fso(int_array* matches, const char* text, fsobject* fso, uint32_t mode) {
  if (!fso) return 0;
  uint64_t length = strlen(text);
  char local[FSO_SHORT_TEXT];
  // Strictly less, because the closing zero needs a place too: run_matches measures the copy with
  // strlen.
  char* lowered = length < FSO_SHORT_TEXT ? local : (char*)alloc_mem(length + 1);
  if (!lowered) return 0;
  for (uint64_t i = 0; i <= length; i++) {
    char c = text[i];
    lowered[i] = c >= 'A' && c <= 'Z' ? (char)(c + 32) : c;
  }
  uint32_t count = run_matches(matches, nullptr, lowered, fso, mode);
  if (lowered != local) free_mem(lowered);
  return count;
}

uint32_t find_prefixes_fso(int_array* positions, int_array* values, fsobject* fso, const char* text,
                           uint32_t length) {
  if (!fso) return 0;
  // Dictionary lookups call this for every word: the iterator stays on the frame.
  fso_frame_iter frame;
  fso_iter* it = frame_iter_fso(fso, &frame);
  if (!it) return 0;
  if (fso->resetDyn) fso->resetDyn(fso);
  const uint8_t* bytes = (const uint8_t*)text;
  uint32_t count = 0, state = 0;
  for (uint32_t j = 0;; j++) {
    // Testing the state before the step makes j the number of bytes consumed and lets the empty
    // prefix count.
    if (uint32_t type = fso->stateType(fso, state)) {
      set_int_array(positions, count, (int32_t)j);
      if (values) set_int_array(values, count, (int32_t)type);
      count++;
    }
    // The length test comes first, so bytes[length] is not read.
    if (j == length || !step(fso, it, state, bytes[j])) break;
    state = fso->arrStateX(fso, it);
  }
  free_frame_iter_fso(fso, it, &frame);
  return count;
}
