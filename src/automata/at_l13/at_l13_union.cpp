// The pair product of two at_l13 automata: merged label-ordered lists.
#include "automata/at_l13/at_l13_union.h"

#include "containers/hash/hash_lset.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_internal.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Builds the union of two automata as a breadth-first pair product. Each side of a pair is a state
// or MISSING, and a pair's id in the table is also its state number in the output, so the main
// loop works through the pairs it discovers until no id is left. Both inputs must have
// label-ordered lists, which is checked first, because a state's transitions come from one merging
// pass over two lists.
constexpr uint32_t MISSING = QB_LIST_END;
// A transition word keeps its label in the top 8 bits, so 256 lies above every real label and an
// exhausted list loses the minimum against a list that still has entries.
constexpr uint32_t NO_LABEL = 256;

// A successful check is stored in the input's own props, so a later union of the same automaton
// skips the scan.
bool ordered_or_report(at_l13* a, const char* message) {
  if (a->props->ordered == FSO_YES) return true;
  if (!is_sorted_at_l13(a, nullptr)) {
    REPORT_ERROR(ERR_ERROR, "%s", message);
    return false;
  }
  a->props->ordered = FSO_YES;
  return true;
}

inline at_l13_trans* first_of(at_l13* a, uint32_t s) { return s == MISSING ? nullptr : a->states[s].first; }
inline uint32_t value_of(at_l13* a, uint32_t s) { return s == MISSING ? 0 : a->states[s].value; }
inline uint32_t label_or_end(const at_l13_trans* t) { return t ? label_of_trans_at_l13(t->word) : NO_LABEL; }

// 1 when both are 1, 0 when either is 0, else unknown.
inline uint8_t both(uint8_t x, uint8_t y) {
  if (x == FSO_NO || y == FSO_NO) return FSO_NO;
  return x == FSO_YES && y == FSO_YES ? FSO_YES : FSO_UNKNOWN;
}

void set_union_flags(fso_props* out, const fso_props* a, const fso_props* b) {
  // When neither input repeats a label within a state, the merge emits one transition per label;
  // otherwise the answer stays unknown, not no.
  bool deterministic = a->deterministic == FSO_YES && b->deterministic == FSO_YES;
  out->deterministic = deterministic ? FSO_YES : FSO_UNKNOWN;
  out->subsequential[0] = deterministic ? FSO_YES : FSO_UNKNOWN;
  out->ambiguous = deterministic ? FSO_NO : FSO_UNKNOWN;
  out->tree = both(a->tree, b->tree);
  out->acyclic = both(a->acyclic, b->acyclic);
  out->accessible = FSO_YES;
  out->ordered = FSO_YES;
  out->coaccessible = a->coaccessible == FSO_YES && b->coaccessible == FSO_YES ? FSO_YES : FSO_UNKNOWN;
  out->trimmed = out->coaccessible;
  out->minimal = FSO_UNKNOWN;
}

}  // namespace

int32_t union_l13_buff(at_l13* out, at_l13* a, at_l13* b, hash_lpair* pairs) {
  if (!ordered_or_report(a, "<aut1> should have lexicographically ordered transitions\n")) return -1;
  if (!ordered_or_report(b, "<aut2> should have lexicographically ordered transitions\n")) return -1;
  clear_at_l13(out);
  clear_hash_lpair(pairs);
  // An input without states enters as MISSING and adds nothing. The start pair has to get id 0,
  // since output state 0 is the start.
  bool complete = add_pair_hash_lpair(pairs, a->nb_states ? 0 : MISSING, b->nb_states ? 0 : MISSING) == 0;
  for (uint32_t id = 0; complete && id < pairs->pair_count; id++) {
    // State and pair numbers must advance together, because transitions store pair ids as their
    // targets.
    if (add_state_atl13(out) != id + 1) {
      complete = false;
      break;
    }
    uint32_t s, t;
    get_pair_hash_lpair(&s, &t, id, pairs);
    uint32_t va = value_of(a, s);
    out->states[id].value = va ? va : value_of(b, t);
    at_l13_trans* x = first_of(a, s);
    at_l13_trans* y = first_of(b, t);
    at_l13_trans** tail = &out->states[id].first;
    while (x || y) {
      uint32_t lx = label_or_end(x), ly = label_or_end(y);
      // With labels a, c in x and b, c in y, three passes give a to (p, MISSING), b to (MISSING,
      // q) and c to (p, q).
      uint32_t label = lx < ly ? lx : ly;
      uint32_t p = MISSING, q = MISSING;
      if (lx == label) {
        p = arr_state_of_trans_at_l13(x->word);
        x = x->next;
      }
      if (ly == label) {
        q = arr_state_of_trans_at_l13(y->word);
        y = y->next;
      }
      uint32_t to = add_pair_hash_lpair(pairs, p, q);
      at_l13_trans* node = to < pairs->max_pairs ? new_node_at_l13(out, label << 24 | (to & 0xFFFFFFu)) : nullptr;
      if (!node) {
        complete = false;
        break;
      }
      *tail = node;
      tail = &node->next;
      out->nb_transitions++;
    }
  }
  set_union_flags(out->props, a->props, b->props);
  return complete ? 1 : 0;
}

at_l13* union_l13(at_l13* a, at_l13* b) {
  // The sum is taken in 64 bits so that doubling cannot wrap before the cap; 3 and 2 states give
  // room for 10.
  uint64_t n = 2 * ((uint64_t)a->nb_states + b->nb_states);
  if (n >= AT_L13_MAX_STATES) n = AT_L13_MAX_STATES - 1;
  at_l13* out = init_at_l13((uint32_t)n);
  hash_lpair* pairs = new_hash_lpair((uint32_t)n);
  bool complete = out && pairs && union_l13_buff(out, a, b, pairs) != 0;
  free_hash_lpair(pairs);
  if (out && !complete) {
    free_at_l13(out);
    out = nullptr;
  }
  return out;
}
