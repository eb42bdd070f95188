/*
 * Finds the words of a dictionary that occur in a text and, for each occurrence, the spans that
 * its gram events mark. match_gram_fpat clears the result and runs match_one on the dictionary or
 * on its sub-dictionaries in turn. match_one scans the text through the failure-link automaton;
 * where a word ends, it walks back through the reverse automaton, saving a gram symbol per byte,
 * and final states on that walk give the occurrences. replay then feeds those symbols forward
 * through gram_fso and turns the events into sub-matches. Working arrays and result travel
 * together in gram_work.
 */
#include "patterns/fpat/fpat_gram.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t NONE = 100000000;
constexpr uint32_t END_OF_LIST = 100000001;

uint32_t default_label(fsobject* f) {
  fso_props* p = f->props ? f->props(f) : nullptr;
  return p && p->dimension && p->defaults ? p->defaults[0] : NONE;
}

struct gram_work {
  fgram_result* r;
  fpat* d;
  int_array* symbols;  // gram symbol of each position of the current backward walk
  int_array* stack;    // open positions
  // Number of open positions on stack. It is not reset between occurrences or sub-dictionaries, so
  // a close takes the latest position still open, whichever occurrence pushed it.
  uint32_t depth;
};

void push(gram_work* w, uint32_t k) { set_int_array(w->stack, w->depth++, (int32_t)k); }
uint32_t pop(gram_work* w) { return w->depth ? (uint32_t)get_int_array(w->stack, --w->depth) : NONE; }

inline bool is_close(const fpat* d, uint32_t e) { return e < d->nb_event_ids && d->closes && d->closes[e]; }
inline bool is_open(const fpat* d, uint32_t e) { return e < d->nb_event_ids && d->opens && d->opens[e]; }
inline uint32_t value_of(const fpat* d, uint32_t e) {
  return e < d->nb_event_ids && d->event_values ? d->event_values[e] : 0;
}

// Replays the gram symbols of positions j .. end through gram_fso into occurrence index.
void replay(gram_work* w, fsobject* g, fso_iter* it, uint32_t j, uint32_t end, uint32_t index) {
  fpat* d = w->d;
  uint32_t s = 0;
  for (uint32_t k = j; k <= end; k++) {
    // match_one saved the symbols backward from the end, so index 0 belongs to byte end. For an
    // occurrence over bytes 1 to 4, k = 1 reads index 3 and k = 4 reads index 0.
    uint32_t symbol = (uint32_t)get_int_array(w->symbols, end - k);
    fso_iter* x = g->firstTransLetX(g, it, s, symbol, 0);
    if (!x) return;
    uint32_t label = g->labelX(g, x, 1);
    s = g->arrStateX(g, x);
    if (label >= d->nb_event_starts || !d->events) continue;
    uint32_t p = d->event_starts[label];
    // Reading past nb_events counts as the end of the list, which makes the loops below stop even
    // without an end mark.
    auto at = [&](uint32_t i) { return i < d->nb_events ? d->events[i] : END_OF_LIST; };
    if (at(p) != d->event_separator) {
      // Closes are taken before opens, so a sub-match ending on byte k - 1 pops its own start and
      // not one that begins at k. A close listed after an open on this side is skipped along with
      // the rest, up to the separator.
      for (; at(p) != END_OF_LIST && is_close(d, at(p)); p++) {
        uint32_t start = pop(w);
        add_submatch_fgram_result(w->r, index, start, k - 1, value_of(d, at(p)));
      }
      for (; at(p) != END_OF_LIST && is_open(d, at(p)); p++) push(w, k);
      while (at(p) != END_OF_LIST && at(p) != d->event_separator) p++;
    }
    if (at(p) == d->event_separator) p++;
    for (; at(p) != END_OF_LIST; p++) {
      uint32_t e = at(p);
      if (is_close(d, e)) {
        uint32_t start = pop(w);
        add_submatch_fgram_result(w->r, index, start, k, value_of(d, e));
      }
      if (is_open(d, e)) push(w, k + 1);
    }
  }
}

bool walkable(fsobject* f) { return f && f->getTransX && f->freeTransX && f->firstTransLetX && f->arrStateX && f->stateType; }

void match_one(gram_work* w, const char* text) {
  fpat* d = w->d;
  fsobject* f = d->fso;
  fsobject* rv = d->rev_fso;
  fsobject* g = d->gram_fso;
  if (!walkable(f) || !walkable(rv) || !walkable(g) || !d->fail || !rv->labelX || !g->labelX) return;
  fso_iter* fi = f->getTransX(f);
  fso_iter* ri = rv->getTransX(rv);
  fso_iter* gi = g->getTransX(g);
  uint32_t f_default = default_label(f);
  // fail->items is read directly below, so the count is capped at the array's real size.
  uint32_t nb_fail = d->nb_fail < d->fail->size ? d->nb_fail : d->fail->size;
  const int32_t* fail = d->fail->items;
  uint32_t s = 0;
  for (uint32_t i = 0; fi && ri && gi; i++) {
    // s is the state after byte i - 1, so words found here end at i - 1; the pass at the closing
    // NUL still reports words that end the text. State 0 is left out, so no empty occurrence
    // arises.
    if (s != 0 && f->stateType(f, s) != 0) {
      uint32_t r = 0;
      for (uint32_t j = i; j-- > 0;) {
        fso_iter* x = rv->firstTransLetX(rv, ri, r, (uint8_t)text[j], 0);
        if (!x) break;
        set_int_array(w->symbols, i - 1 - j, (int32_t)rv->labelX(rv, x, 1));
        r = rv->arrStateX(rv, x);
        // The walk goes on past a final state because longer words may end here too. In "xabcd"
        // with the words "abcd" and "cd", the walk from byte 4 reports bytes 3 to 4 first, then 1
        // to 4.
        if (rv->stateType(rv, r) == 0) continue;
        uint32_t index = add_match_fgram_result(w->r, j, i - 1, 0);
        replay(w, g, gi, j, i - 1, index);
      }
    }
    uint32_t c = (uint8_t)text[i];
    if (c == 0) break;
    fso_iter* x = f->firstTransLetX(f, fi, s, c, 0);
    // The default label is tried from the current state only; after a failure link just the byte
    // itself is tried.
    if (!x && f_default != NONE) x = f->firstTransLetX(f, fi, s, f_default, 0);
    // Follows failure links until a state accepts c or state 0 refuses it. The guard allows
    // nb_fail + 1 steps, which ends the loop even if the links form a cycle.
    for (uint32_t guard = nb_fail + 1; !x && s != 0 && guard--;) {
      s = s < nb_fail ? (uint32_t)fail[s] : 0;
      x = f->firstTransLetX(f, fi, s, c, 0);
    }
    s = x ? f->arrStateX(f, x) : 0;
  }
  if (fi) f->freeTransX(f, fi);
  if (ri) rv->freeTransX(rv, ri);
  if (gi) g->freeTransX(g, gi);
}

bool has_gram(gram_work* w, fpat* d) {
  if (d && d->gram_fso) return true;
  (void)w;
  REPORT_ERROR(ERR_ERROR, "match_gram without submatching is not implemented; use match instead\n");
  return false;
}

}  // namespace

fgram_result* new_fgram_result(void) {
  fgram_result* r = (fgram_result*)alloc_zeroed_mem(sizeof(fgram_result));
  if (!r) return nullptr;
  r->match_spans = new_int_array(64);
  r->match_values = new_int_array(32);
  r->nb_submatches = new_int_array(32);
  r->submatch_spans = new_array_2d(32);
  r->submatch_values = new_array_2d(32);
  if (!r->match_spans || !r->match_values || !r->nb_submatches || !r->submatch_spans || !r->submatch_values) {
    free_fgram_result(r);
    return nullptr;
  }
  return r;
}

void free_fgram_result(fgram_result* r) {
  if (!r) return;
  free_array(r->match_spans);
  free_array(r->match_values);
  free_array(r->nb_submatches);
  if (r->submatch_spans) free_int_array_2d(r->submatch_spans);
  if (r->submatch_values) free_int_array_2d(r->submatch_values);
  free_mem(r);
}

void clear_fgram_result(fgram_result* r) {
  if (!r) return;
  for (uint32_t i = 0; i < r->nb_matches; i++) set_int_array(r->nb_submatches, i, 0);
  r->nb_matches = 0;
}

uint32_t add_match_fgram_result(fgram_result* r, uint32_t start, uint32_t end, uint32_t value) {
  uint32_t w = r->nb_matches++;
  set_int_array(r->match_spans, 2 * w, (int32_t)start);
  set_int_array(r->match_spans, 2 * w + 1, (int32_t)end);
  set_int_array(r->match_values, w, (int32_t)value);
  set_int_array(r->nb_submatches, w, 0);
  return w;
}

int32_t add_submatch_fgram_result(fgram_result* r, uint32_t index, uint32_t start, uint32_t end, uint32_t value) {
  // The current count is the place to write: with two sub-matches stored, n = 2 puts the span in
  // columns 4 and 5 and the value in column 2.
  uint32_t n = (uint32_t)get_int_array(r->nb_submatches, index);
  set_int_array_2d(r->submatch_spans, index, 2 * n, (int32_t)start);
  set_int_array_2d(r->submatch_spans, index, 2 * n + 1, (int32_t)end);
  set_int_array_2d(r->submatch_values, index, n, (int32_t)value);
  set_int_array(r->nb_submatches, index, (int32_t)n + 1);
  return 1;
}

void get_match_fgram_result(fgram_result* r, uint32_t index, uint32_t* start, uint32_t* end, uint32_t* value,
                            uint32_t* count) {
  if (start) *start = (uint32_t)get_int_array(r->match_spans, 2 * index);
  if (end) *end = (uint32_t)get_int_array(r->match_spans, 2 * index + 1);
  if (value) *value = (uint32_t)get_int_array(r->match_values, index);
  if (count) *count = (uint32_t)get_int_array(r->nb_submatches, index);
}

void get_submatch_fgram_result(fgram_result* r, uint32_t index, uint32_t sub, uint32_t* start, uint32_t* end,
                               uint32_t* value) {
  if (start) *start = (uint32_t)get_int_array_2d(r->submatch_spans, index, 2 * sub);
  if (end) *end = (uint32_t)get_int_array_2d(r->submatch_spans, index, 2 * sub + 1);
  if (value) *value = (uint32_t)get_int_array_2d(r->submatch_values, index, sub);
}

uint32_t match_gram_fpat(fgram_result* r, const char* text, fpat* d, void*, void*) {
  if (!r || !text || !d) return 0;
  gram_work w = {r, d, new_int_array(64), new_int_array(16), 0};
  if (!w.symbols || !w.stack) {
    free_array(w.symbols);
    free_array(w.stack);
    return 0;
  }
  clear_fgram_result(r);
  // With sub-dictionaries, d's own tables are not used. A part without gram tables is reported and
  // passed over, and the others still add to the same r.
  if (d->nb_subdics) {
    for (uint32_t i = 0; d->subdics && i < d->nb_subdics; i++) {
      w.d = d->subdics[i];
      if (has_gram(&w, w.d)) match_one(&w, text);
    }
  } else if (has_gram(&w, d)) {
    match_one(&w, text);
  }
  free_array(w.symbols);
  free_array(w.stack);
  return r->nb_matches;
}

void get_symbol_name_fpat(d_string* out, fpat* d, uint32_t symbol) {
  if (!out || !d) return;
  alph_o* a = d->gram_alph;
  if (!a) {
    if (!d->nb_subdics) {
      reset_d_string(out);
      return;
    }
    for (uint32_t i = 0; !a && d->subdics && i < d->nb_subdics; i++)
      if (d->subdics[i]) a = d->subdics[i]->gram_alph;
    if (!a) return;
  }
  if (!a->str || a->str(a, out, symbol) == NONE) {
    reset_d_string(out);
    return;
  }
  // The last byte of the name is cut: "S0)" is returned as "S0".
  if (out->len) set_len_d_string(out, out->len - 1);
}
