/*
 * Walks an object from state 0 and turns the path into text, a sum or a word. The two functions
 * that read a text look up one transition per input label with first_let_fso, take its output
 * label and move to its arrival state; nb_to_dstring_fso instead chooses transitions by weight.
 * The iterator is a reused cursor, so label and arrival must be read before the next lookup
 * overwrites it. Iterators and strings taken inside a call are released there, while those passed
 * in stay with the caller.
 */
#include "automata/fsobject/fso_apply_trans.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fso_labels.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Room of a scratch string taken when the caller gives none.
constexpr uint64_t SYMBOL_ROOM = 100;

// A band without an alphabet counts as a letter band, so its labels are handled as bytes.
inline uint32_t kind_of(alph_o* a) { return a ? a->type : ALPH_BYTES; }

}  // namespace

uint32_t apply_trans_fso(d_string* out, const char* text, fsobject* fso, uint32_t in_band, uint32_t out_band,
                         d_string* scratch) {
  alph_o* a = fso->getAlph(fso, out_band);
  uint32_t kind = kind_of(a);
  // Only these kinds turn labels into text through scratch; bytes and sums do without it.
  bool symbols = kind != ALPH_BYTES && kind != ALPH_INT_WEIGHTS;
  d_string* own = symbols && !scratch ? new_d_string(SYMBOL_ROOM) : nullptr;
  if (own) scratch = own;
  // Normalizing lookups call this for every word: the iterator stays on the frame.
  fso_frame_iter frame;
  fso_iter* it = frame_iter_fso(fso, &frame);
  if (!it || (symbols && !scratch)) {
    free_frame_iter_fso(fso, it, &frame);
    free_d_string(own);
    return QB_ABSENT;
  }
  if (fso->resetDyn) fso->resetDyn(fso);
  uint64_t length = strlen(text);
  if (kind != ALPH_INT_WEIGHTS) {
    reset_d_string(out);
    reserve_d_string(out, length + 1);
  }
  uint32_t state = 0, total = 0;
  uint64_t read = 0;
  for (; read < length; read++) {
    // The cast keeps bytes above 127 as labels 128 to 255; a signed char would be sign-extended to
    // a huge label.
    fso_iter* t = first_let_fso(fso, it, state, (uint8_t)text[read], in_band);
    // Leaves read below length, which is how the code after the loop knows that the text was not
    // fully read.
    if (!t) break;
    uint32_t label = fso->labelX(fso, t, out_band);
    if (kind == ALPH_INT_WEIGHTS) {
      total += label;
    } else if (kind == ALPH_BYTES) {
      append_char_d_string(out, (char)label);
    } else if (a->str && a->str(a, scratch, label) != QB_ABSENT) {
      append_bytes_d_string(out, scratch->buf, scratch->len);
    }
    state = fso->arrStateX(fso, t);
  }
  if (kind == ALPH_INT_WEIGHTS && read == length) {
    reserve_d_string(out, length + 10);
    // The sum wraps in 32 bits and is printed as signed, so a total of 4294967295 comes out as -1.
    set_printf_d_string(out, "%d", (int32_t)total);
  }
  free_frame_iter_fso(fso, it, &frame);
  free_d_string(own);
  return read == length ? terminal_value_fso(fso, state) : QB_ABSENT;
}

uint32_t apply_trans_sum_fso(int_array* sum, fsobject* fso, uint32_t in_band, uint32_t out_band, const char* text,
                             char separator, fso_iter* it, d_string* scratch) {
  alph_o* a = fso->getAlph(fso, in_band);
  bool bytes = kind_of(a) == ALPH_BYTES;
  fso_iter* own_it = it ? nullptr : fso->getTransX(fso);
  d_string* own_text = !bytes && !scratch ? new_d_string(SYMBOL_ROOM) : nullptr;
  if (own_it) it = own_it;
  if (own_text) scratch = own_text;
  bool ok = it && (bytes || scratch);
  if (ok && fso->resetDyn) fso->resetDyn(fso);
  uint32_t state = 0, total = 0;
  // Takes one step; state and total change only when a transition carries the label.
  auto follow = [&](uint32_t label) {
    fso_iter* t = first_let_fso(fso, it, state, label, in_band);
    if (!t) return false;
    total += fso->labelX(fso, t, out_band);
    state = fso->arrStateX(fso, t);
    return true;
  };
  if (bytes) {
    for (const char* p = text; ok && *p; p++) ok = follow((uint8_t)*p);
  } else {
    uint64_t length = strlen(text), position = 0, start, field_length;
    while (ok && next_field_fso(text, length, &position, separator, separator, &start, &field_length)) {
      set_bytes_d_string(scratch, text + start, field_length);
      uint32_t id = find_alph_o(a, scratch->buf);
      ok = id != QB_ABSENT && follow(id);
    }
  }
  ok = ok && fso->stateType(fso, state) != 0;
  // Written only for an accepted text, so a rejected one leaves the caller's sum as it was.
  if (ok) set_int_array(sum, 0, (int32_t)total);
  if (own_it) fso->freeTransX(fso, own_it);
  free_d_string(own_text);
  return ok ? 1 : 0;
}

// Spends n along the path. With ab 0, ac 1, b 2 and n = 1: at state 0 the weight of b is 2, too
// much, so a (weight 0) is taken; at the next state c (weight 1) fits and n becomes 0, giving
// "ac". On failure out may hold part of a word although null is returned.
const char* nb_to_dstring_fso(d_string* out, uint32_t n, fsobject* fso, uint32_t weight_band, uint32_t byte_band) {
  alph_o* a = fso->getAlph(fso, byte_band);
  if (!a || a->type != ALPH_BYTES) {
    REPORT_ERROR(ERR_ERROR, "TODO\n");
    return out->buf;
  }
  uint32_t size = fso->sizeTransX(fso);
  fso_iter* chosen = fso->getTransX(fso);
  fso_iter* ahead = fso->getTransX(fso);
  bool found = chosen && ahead;
  reset_d_string(out);
  uint32_t state = 0;
  while (found && n != 0) {
    // The last transition of the state whose weight does not exceed n.
    if (!fso->firstTransX(fso, chosen, state)) {
      found = false;
      break;
    }
    // ahead runs one transition in front while chosen keeps the last one that fitted. This relies
    // on the weights of a state not decreasing in iteration order, and on iterators being copyable
    // as sizeTransX bytes.
    memcpy(ahead, chosen, size);
    while (fso->nextTransX(fso, ahead) && fso->labelX(fso, ahead, weight_band) <= n) memcpy(chosen, ahead, size);
    uint32_t weight = fso->labelX(fso, chosen, weight_band);
    // Even the first transition weighs too much. Stopping here also keeps the unsigned subtraction
    // below from wrapping.
    if (weight > n) {
      found = false;
      break;
    }
    append_char_d_string(out, (char)fso->labelX(fso, chosen, byte_band));
    n -= weight;
    state = fso->arrStateX(fso, chosen);
  }
  // Once n is used up, the word is completed by first transitions up to the nearest terminal
  // state; the weights are no longer looked at.
  while (found && !fso->stateType(fso, state) && fso->firstTransX(fso, chosen, state)) {
    append_char_d_string(out, (char)fso->labelX(fso, chosen, byte_band));
    state = fso->arrStateX(fso, chosen);
  }
  found = found && fso->stateType(fso, state) != 0;
  if (chosen) fso->freeTransX(fso, chosen);
  if (ahead) fso->freeTransX(fso, ahead);
  return found ? out->buf : nullptr;
}
