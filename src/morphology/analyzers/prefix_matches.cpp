// The prefix walk of the analyzers: every way an automaton reads a prefix of
// a text from a start position, spaces on transitions reading nothing.
#include <string.h>

#include "automata/fsobject/fso_labels.h"
#include "automata/fsobject/fsobject.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "morphology/analyzers/work_stack.h"
#include "base/array/int_array.h"
#include "base/error/error.h"

namespace {
constexpr uint32_t SPACE = 0x20;

struct walk_item {
  uint32_t state;
  uint32_t position;
  uint32_t spaces;  // space steps since the last byte read
};
}  // namespace

uint32_t find_prefix_matches_fso(fsobject* fso, const char* text, uint32_t start, int_array* ends,
                                 int_array* values) {
  if (fso->resetDyn) fso->resetDyn(fso);
  if (!fso->firstTransX) {
    report_error_text(ERR_ERROR, "do not support yet\n");
    return 0;
  }
  fso_iter* it = fso->getTransX(fso);
  work_stack stack;
  if (!it || !init_work_stack(&stack, 10, sizeof(walk_item))) {
    if (it) fso->freeTransX(fso, it);
    return 0;
  }
  // A longer chain of space steps revisits a state: the automaton has a space cycle.
  uint32_t max_spaces = fso->nb_states ? fso->nb_states : 1;
  const uint8_t* bytes = (const uint8_t*)text;
  uint32_t count = 0;
  walk_item item = {0, start, 0};
  push_work_stack(&stack, &item);
  while (pop_work_stack(&stack, &item)) {
    if (item.spaces < max_spaces && first_let_fso(fso, it, item.state, SPACE, 0)) {
      walk_item next = {fso->arrStateX(fso, it), item.position, item.spaces + 1};
      if (!push_work_stack(&stack, &next)) break;
    }
    uint8_t byte = bytes[item.position];
    if (!first_let_fso(fso, it, item.state, byte, 0)) continue;
    uint32_t arrival = fso->arrStateX(fso, it);
    if (uint32_t v = FSO_stateType(fso, arrival)) {
      set_int_array(ends, count, (int32_t)(item.position + 1));
      set_int_array(values, count, (int32_t)(v - 1));
      count++;
    }
    // Nothing lies past the terminating NUL.
    if (!byte) continue;
    walk_item next = {arrival, item.position + 1, 0};
    if (!push_work_stack(&stack, &next)) break;
  }
  free_work_stack(&stack);
  fso->freeTransX(fso, it);
  return count;
}
