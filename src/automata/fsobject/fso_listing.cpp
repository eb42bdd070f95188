/*
 * Turns a finite-state object into readable text, printed on standard output or collected in a
 * caller's string. Both entry points fill one listing record through run_listing; list_fso then
 * writes the header and chooses the walk, and list_state writes a line per visited state. The
 * record's out string is shared by these steps: when printing, flush empties it after each piece,
 * otherwise it grows into the whole text.
 */
#include "automata/fsobject/fso_listing.h"

#include <stdio.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/options/pparg.h"
#include "base/runtime/text_helpers.h"
#include "base/stream/stream.h"

namespace {

struct listing {
  fsobject* fso;
  uint32_t dim;
  alph_o** alphs;   // per band
  d_string* out;    // the text, or the current line when printing
  FILE* print_to;   // standard output for display_fso, else null
  int32_t escape;   // escape label texts
  d_string* text;   // a label's text
  d_string* escaped;
};

// Writes out what has been listed when printing.
void flush(listing* l) {
  // Without a stream the text must stay in out, since it is the result sprint_fso hands back.
  if (!l->print_to) return;
  fwrite(l->out->buf, 1, l->out->len, l->print_to);
  reset_d_string(l->out);
}

void append_label(listing* l, uint32_t band, uint32_t label) {
  alph_o* a = l->alphs[band];
  // An alphabet without a str slot is treated like a missing one: the number stands in, so label
  // 98 shows as (98).
  if (!a || !a->str) {
    append_printf_d_string(l->out, "(%u)", label);
    return;
  }
  reset_d_string(l->text);
  a->str(a, l->text, label);
  if (l->escape) {
    escape_n_string(l->text->buf, l->text->len, l->escaped);
    append_bytes_d_string(l->out, l->escaped->buf, l->escaped->len);
  } else {
    append_bytes_d_string(l->out, l->text->buf, l->text->len);
  }
}

// One state's line; visit(arrival) sees each arrival in order.
template <typename Visit>
void list_state(listing* l, fso_iter* it, uint32_t* labels, uint32_t state, Visit visit) {
  fsobject* fso = l->fso;
  append_printf_d_string(l->out, "[%d,%d]:", (int32_t)state, (int32_t)fso->stateType(fso, state));
  // The listing takes its iterator before the walk and lists nothing without one.
  (void)each_trans_fso(fso, it, labels, state, __FILE__, __LINE__, [&](const uint32_t* lab, uint32_t arrival) {
    append_d_string(l->out, "- ");
    for (uint32_t b = 0; b < l->dim; b++) {
      if (b) append_char_d_string(l->out, ',');
      append_label(l, b, lab[b]);
    }
    append_printf_d_string(l->out, " -> %d,", (int32_t)arrival);
    visit(arrival);
  });
  append_char_d_string(l->out, '\n');
  flush(l);
}

void list_fso(listing* l) {
  fsobject* fso = l->fso;
  append_printf_d_string(l->out, "FSOBJECT of dimension: %d\n", (int32_t)l->dim);
  append_printf_d_string(l->out, "\nNUMBER OF STATES  : %d.\n", (int32_t)fso->nb_states);
  append_printf_d_string(l->out, "NUMBER OF TRANSITIONS : %d.\n", (int32_t)fso->nb_transitions);
  flush(l);
  uint32_t local[FSO_LOCAL_BANDS];
  uint32_t* labels = labels_fso(local, l->dim);
  if (!labels) return;
  if (fso->firstTransX) {
    append_d_string(l->out, "DYNAMIC OBJECT: The object is created while being displayed.\n");
    flush(l);
    int_array* queue = new_int_array(16);
    hash_long* queued = new_hash_long(1000);
    fso_iter* it = fso->getTransX(fso);
    if (queue && queued && it) {
      // Entries are not removed from the queue: head runs over it while the callback raises tail,
      // so the loop bound grows during the walk. If 0 leads to 2, 1 and 2 again, and 2 leads to 3,
      // the lines come in the order 0, 2, 1, 3.
      uint32_t tail = 0;
      set_int_array(queue, tail++, 0);
      // State 0 is marked before the walk, or a transition back to it would list it twice.
      set_hash_long(queued, 0, 1);
      for (uint32_t head = 0; head < tail; head++) {
        list_state(l, it, labels, (uint32_t)get_int_array(queue, head), [&](uint32_t arrival) {
          if (find_hash_long(arrival, queued) != QB_ABSENT) return;
          // Marking when a state enters the queue, not when it is listed, keeps one met twice
          // before its turn from being queued twice.
          set_hash_long(queued, arrival, 1);
          set_int_array(queue, tail++, (int32_t)arrival);
        });
      }
    }
    if (it) fso->freeTransX(fso, it);
    free_hash_long(queued);
    if (queue) free_array(queue);
  } else if (fso->firstTrans) {
    // Label texts stay raw on this path, even when printing.
    l->escape = 0;
    // With no iterator the walk goes through the handle slots. Going by number also shows states
    // that nothing reaches.
    for (uint32_t s = 0; s < fso->nb_states; s++) list_state(l, nullptr, labels, s, [](uint32_t) {});
  }
  free_labels_fso(labels, local);
}

void run_listing(fsobject* fso, d_string* out, FILE* print_to) {
  listing l = {};
  l.fso = fso;
  l.dim = fso->spaceDim(fso);
  l.out = out;
  l.print_to = print_to;
  l.escape = print_to != nullptr;
  alph_o* local[FSO_LOCAL_BANDS];
  l.alphs = band_alphs_fso(fso, local);
  l.text = new_d_string(100);
  l.escaped = new_d_string(100);
  // When the alphabets or a scratch string cannot be had, not even the header is written.
  if (l.alphs && l.text && l.escaped) list_fso(&l);
  if (l.alphs) free_band_alphs_fso(l.alphs, local);
  free_d_string(l.text);
  free_d_string(l.escaped);
}

}  // namespace

void display_fso(fsobject* fso) {
  if (get_log_flag_pparg()) fprintf(stderr, "display_fso(FILE,FSO,%d)\n", 1);
  d_string* line = new_d_string(200);
  if (!line) return;
  run_listing(fso, line, stdout);
  fflush(stdout);
  free_d_string(line);
}

const char* sprint_fso(d_string* out, fsobject* fso) {
  if (get_log_flag_pparg()) fprintf(stderr, "sprint_fso(FILE,FSO,%d)\n", 1);
  // With no stream the listing only appends, so older text has to go first.
  reset_d_string(out);
  run_listing(fso, out, nullptr);
  return out->buf;
}
