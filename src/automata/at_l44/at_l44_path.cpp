// at_l44: tree paths and minimization.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/at_l44/at_l44.h"
#include "automata/at_l44/at_l44_internal.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// The first node of state carrying label, or null.
inline at_l44_trans* find_label(at_l44* a, uint32_t state, uint32_t label) {
  at_l44_trans* t = a->states[state].first;
  while (t && t->label != label) t = t->next;
  return t;
}

// The path's labels as their texts, each followed by "/".
void path_text(d_string* out, alph_o* alph, const uint32_t* labels) {
  // When no scratch string can be made, the slashes are still written, just without the texts.
  d_string* symbol = new_d_string(64);
  for (const uint32_t* l = labels; *l != QB_LIST_END; l++) {
    if (symbol) {
      reset_d_string(symbol);
      str_alph_o(alph, symbol, *l);
      append_d_string(out, symbol->buf);
    }
    append_char_d_string(out, '/');
  }
  free_d_string(symbol);
}

// Only reports; the value already stored stays. Without an alphabet it prints labels[0] alone,
// which is a real label because the callers turn empty paths away first.
void report_conflict(at_l44* a, const uint32_t* labels, uint32_t old, uint32_t value) {
  if (!a->alph) {
    REPORT_ERROR(ERR_ERROR,
                 "The automaton already contains a path labeled %u, but the number associated to the terminal "
                 "number (%u) is incompatible with the new one (%u).\n",
                 labels[0], old, value);
    return;
  }
  d_string* text = new_d_string(256);
  if (text) path_text(text, a->alph, labels);
  REPORT_ERROR(ERR_ERROR,
               "The automaton already contains a path labeled \"%s\", but the number associated to the terminal "
               "number (%u) is incompatible with the new one (%u).\n",
               text ? text->buf : "", old, value);
  free_d_string(text);
}

}  // namespace

// Follows existing transitions as far as they match, then grows a chain of new states for the
// rest. With 7, 9 present, adding 7, 9, 11 makes one new state.
void add_path_tree_at_l44(at_l44* a, uint32_t start, const uint32_t* labels, uint32_t value) {
  if (labels[0] == QB_LIST_END || start >= a->nb_states) return;
  uint32_t s = start;
  const uint32_t* l = labels;
  for (; *l != QB_LIST_END; l++) {
    at_l44_trans* t = find_label(a, s, *l);
    if (!t) break;
    s = t->arrival;
  }
  // The whole path exists already. Value 0 means no word ends here yet, so it can be filled; a
  // different nonzero value is a conflict and the first one wins.
  if (*l == QB_LIST_END) {
    uint32_t old = a->states[s].value;
    if (old == 0) a->states[s].value = value;
    else if (old != value) report_conflict(a, labels, old, value);
    return;
  }
  for (; *l != QB_LIST_END; l++) {
    // add_state_at_l44 returns the new state count, so the new state is n - 1 and 0 means failure.
    uint32_t n = add_state_at_l44(a);
    if (!n || !add_trans_at_l44(a, s, *l, n - 1)) return;
    s = n - 1;
  }
  a->states[s].value = value;
}

// path[i] is the state reached after i labels, so path[known] must still be valid for this word's
// first known labels. With abc done, abd can start at known = 2. The result is the number of
// labels whose states are now in path, which tells the caller how far it may be reused.
uint32_t add_path_tree_known_at_l44(at_l44* a, const uint32_t* labels, uint32_t known, uint32_t* path,
                                    uint32_t* first_arrivals, uint32_t value) {
  if (labels[0] == QB_LIST_END || a->nb_states == 0) return 0;
  uint32_t i = known;
  uint32_t s = path[i];
  for (; labels[i] != QB_LIST_END; i++) {
    // Entries hold the arrival + 1, with 0 for none. A 0 ends the search without a look at the
    // list, so the table must cover every small label leaving the start state.
    if (i == 0 && first_arrivals && labels[0] < FIRST_ARRIVALS_AT_L44) {
      if (!first_arrivals[labels[0]]) break;
      s = first_arrivals[labels[0]] - 1;
    } else {
      at_l44_trans* t = find_label(a, s, labels[i]);
      if (!t) break;
      s = t->arrival;
    }
    path[i + 1] = s;
  }
  if (labels[i] == QB_LIST_END) {
    uint32_t old = a->states[s].value;
    if (old == 0) a->states[s].value = value;
    else if (old != value) report_conflict(a, labels, old, value);
    return i;
  }
  for (; labels[i] != QB_LIST_END; i++) {
    uint32_t n = add_state_at_l44(a);
    if (!n || !add_trans_at_l44(a, s, labels[i], n - 1)) return i;
    // n is already the new state's number + 1, the form the table stores.
    if (i == 0 && first_arrivals && labels[0] < FIRST_ARRIVALS_AT_L44) first_arrivals[labels[0]] = n;
    s = n - 1;
    path[i + 1] = s;
  }
  a->states[s].value = value;
  return i;
}

void add_ustring_tree_at_l44(at_l44* a, uint32_t start, const uint16_t* units, uint32_t value) {
  uint32_t n = 0;
  while (units[n]) n++;
  uint32_t local[64];
  // The terminator needs a slot too, so the local array serves up to 63 units.
  uint32_t* labels = n < 64 ? local : (uint32_t*)alloc_mem(((uint64_t)n + 1) * sizeof(uint32_t));
  if (!labels) return;
  for (uint32_t i = 0; i < n; i++) labels[i] = units[i];
  labels[n] = QB_LIST_END;
  add_path_tree_at_l44(a, start, labels, value);
  if (labels != local) free_mem(labels);
}

// The view lives on the stack and is not released here; a stays with the caller.
void minimize_at_l44(at_l44* a, int32_t flag, plmr* work, plmr* keys, hash_lset* sets) {
  fsobject view;
  wrap_temp_at_l44(&view, a);
  gmnm_fso_buff(&view, flag, work, keys, sets);
}
