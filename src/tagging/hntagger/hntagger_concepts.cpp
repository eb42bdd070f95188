// hntagger: concept spans over the tagged words.
//
// The concept rules' main dictionary is a failure-link dictionary: its goto
// automaton, run forward over the word labels, tells where a concept can end;
// its reversed-pattern automaton, run backward from there, tells where it
// starts (the earliest start wins). Labels of a word: its symbol, its chosen
// tag and the lexical concepts that start (forward) or end (backward) there.
#include <string.h>

#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/hntagger/hntagger_tag.h"

namespace {

constexpr uint32_t NONE = QB_ABSENT;

inline uint32_t geti(const int_array* a, uint32_t i) { return (uint32_t)get_int_array(a, i); }
inline bool seti(int_array* a, uint32_t i, uint32_t v) { return set_int_array(a, i, (int32_t)v) != nullptr; }

// A walk over one automaton with an iterator kept in the lattice.
struct walker {
  fsobject* fso = nullptr;
  fso_iter* it = nullptr;
  uint32_t step(uint32_t state, uint32_t label) const {
    fso_iter* x = fso->firstTransLetX(fso, it, state, label, 0);
    return x ? fso->arrStateX(fso, x) : NONE;
  }
  bool final(uint32_t state) const { return fso->stateType && fso->stateType(fso, state) != 0; }
};

bool walkable(const fsobject* f) { return f && f->sizeTransX && f->firstTransLetX && f->arrStateX; }

// Iterators for both automata, carved from the lattice's iterator buffer.
bool open_walkers(walker* fw, walker* bw, fsobject* forward, fsobject* backward, hntagger_lattice* l) {
  if (!walkable(forward) || !walkable(backward)) return false;
  uint32_t a = (forward->sizeTransX(forward) + 7) & ~7u, b = backward->sizeTransX(backward);
  uint32_t size = a + b;
  if (size > l->iterator_size) {
    uint8_t* buf = (uint8_t*)alloc_zeroed_mem(size);
    if (!buf) return false;
    free_mem(l->iterator);
    l->iterator = buf;
    l->iterator_size = size;
  }
  memset(l->iterator, 0, size);
  fw->fso = forward;
  fw->it = (fso_iter*)l->iterator;
  bw->fso = backward;
  bw->it = (fso_iter*)(l->iterator + a);
  return true;
}

// The labels of word v: (label, where the label leads). Forward: symbol and
// tag lead to v + 1, a lexical concept starting at v past its last word.
// Backward: to v - 1 (none before word 0), a concept ending at v before its first.
template <class F>
void each_label(uint32_t v, bool forward, hntagger_results* r, hntagger_candidates* c, F&& f) {
  uint32_t word_next = forward ? v + 1 : (v == 0 ? NONE : v - 1);
  uint32_t sym = geti(c->symbol, v), tag = geti(r->tag_ids, v);
  if (sym != NONE) f(sym, word_next);
  if (tag != NONE) f(tag, word_next);
  uint32_t n = geti(forward ? c->starts_count : c->ends_count, v);
  for (uint32_t k = 0; k < n; k++) {
    uint32_t span = (uint32_t)get_int_array_2d(forward ? c->starts : c->ends, v, k);
    if (span >= c->concept_count) continue;
    uint32_t id = geti(c->concept_ids, span);
    if (forward) {
      f(id, geti(c->concept_last, span) + 1);
    } else {
      uint32_t first = geti(c->concept_first, span);
      f(id, first == 0 ? NONE : first - 1);
    }
  }
}

// The backward pass for a forward match ending at word e: the span from the
// earliest start reached, added to the results.
void backward(uint32_t e, const walker& bw, hntagger_results* r, hntagger_candidates* c, hntagger_lattice* l) {
  int_array* work = l->lookup;  // pairs (word, state)
  uint32_t count = 0, start = NONE;
  seti(work, 0, e);
  seti(work, 1, 0);
  count = 1;
  for (uint32_t q = 0; q < count; q++) {
    uint32_t v = geti(work, 2 * q), s = geti(work, 2 * q + 1);
    if (bw.final(s)) {
      if (v == NONE)
        start = 0;
      else if (v < start)
        start = v + 1;
    }
    if (v == NONE) continue;
    each_label(v, false, r, c, [&](uint32_t label, uint32_t to) {
      uint32_t t = bw.step(s, label);
      if (t == NONE) return;
      // A pair already listed adds nothing (and bounds the walk of a cyclic automaton).
      for (uint32_t k = 0; k < count; k++)
        if (geti(work, 2 * k) == to && geti(work, 2 * k + 1) == t) return;
      seti(work, 2 * count, to);
      seti(work, 2 * count + 1, t);
      count++;
    });
  }
  if (start != NONE && start <= e) add_concept_hntagger_results(r, start, e);
}

// Adds state to position p's set unless present.
void add_state(hntagger_lattice* l, uint32_t p, uint32_t state) {
  int_array* counts = l->work2;
  uint32_t n = geti(counts, p);
  for (uint32_t k = 0; k < n; k++)
    if ((uint32_t)get_int_array_2d(l->concept_states, p, k) == state) return;
  set_int_array_2d(l->concept_states, p, n, (int32_t)state);
  seti(counts, p, n + 1);
}

void forward(hntagger_results* r, hntagger_candidates* c, const fpat* d, const walker& fw, const walker& bw,
             hntagger_lattice* l) {
  uint32_t n = r->word_count;
  for (uint32_t p = 0; p <= n; p++) seti(l->work2, p, 0);
  add_state(l, 0, 0);
  for (uint32_t i = 0; i <= n; i++) {
    for (uint32_t q = 0; q < geti(l->work2, i); q++) {
      uint32_t h = (uint32_t)get_int_array_2d(l->concept_states, i, q);
      if (i > 0 && fw.final(h)) backward(i - 1, bw, r, c, l);
      if (i >= n) continue;
      each_label(i, true, r, c, [&](uint32_t label, uint32_t to) {
        if (to > n) return;
        uint32_t s = h, t = NONE;
        // Failure targets until a state moves on the label; a bounded walk
        // whatever the failure table holds.
        for (uint32_t guard = 0; guard <= d->nb_fail; guard++) {
          if ((t = fw.step(s, label)) != NONE || s == 0) break;
          uint32_t f = s < d->nb_fail ? geti(d->fail, s) : 0;
          s = f == s ? 0 : f;
        }
        add_state(l, to, t != NONE ? t : 0);
      });
    }
  }
}

// Keeps, left to right, the longest span starting at each kept position and
// moves the kept spans to the front; the new span count.
uint32_t resolve_overlaps(hntagger_results* r) {
  uint32_t n = r->word_count, total = r->concept_count;
  for (uint32_t k = 0; k < total; k++) r->keep->buf[k] = 0;
  for (uint32_t j = 0; j < n;) {
    uint32_t m = geti(r->starts_count, j), best = NONE, last = 0;
    for (uint32_t k = 0; k < m; k++) {
      uint32_t span = (uint32_t)get_int_array_2d(r->starts, j, k);
      if (span >= total) continue;
      uint32_t e = geti(r->concept_words, 2 * span + 1);
      if (best == NONE || e >= last) {
        best = span;
        last = e;
      }
    }
    if (best == NONE) {
      j++;
      continue;
    }
    r->keep->buf[best] = 1;
    j = last + 1 > j ? last + 1 : j + 1;
  }
  uint32_t kept = 0;
  for (uint32_t k = 0; k < total; k++) {
    if (!r->keep->buf[k]) continue;
    for (uint32_t x = 0; x < 2; x++) {
      seti(r->concept_words, 2 * kept + x, geti(r->concept_words, 2 * k + x));
      seti(r->concept_bytes, 2 * kept + x, geti(r->concept_bytes, 2 * k + x));
    }
    kept++;
  }
  // The registry of spans by first word follows the new numbers.
  for (uint32_t j = 0; j < n; j++) seti(r->starts_count, j, 0);
  for (uint32_t k = 0; k < kept; k++) {
    uint32_t first = geti(r->concept_words, 2 * k), m = geti(r->starts_count, first);
    set_int_array_2d(r->starts, first, m, (int32_t)k);
    seti(r->starts_count, first, m + 1);
    r->keep->buf[k] = 1;
  }
  r->concept_count = kept;
  set_len_d_string(r->keep, kept);
  return kept;
}

uint32_t find_spans(hntagger_results* r, hntagger* h, hntagger_lattice* l) {
  if (r->word_count == 0 || !h->concepts) return 0;
  hntagger_candidates* c = l->table;
  const fpat* d = h->concepts->main;
  walker fw, bw;
  if (d && d->fail && open_walkers(&fw, &bw, d->fso, d->rev_fso, l)) forward(r, c, d, fw, bw, l);
  if (fpat* second = h->concepts->second) {
    uint32_t total = match_by_type_fpat(l->positions, nullptr, l->values, c->text->buf, QB_ABSENT, second,
                                        FPAT_MATCH_LONGEST, 0);
    matches_to_positions_fpat(l->spans, l->offsets, total, c->text->buf, '/', l->positions, c->byte_word, c->spans);
    for (uint32_t k = 0; k < total; k++) {
      uint32_t first = geti(l->spans, 2 * k), last = geti(l->spans, 2 * k + 1);
      if (first <= last && last < r->word_count) add_concept_hntagger_results(r, first, last);
    }
  }
  return resolve_overlaps(r);
}

}  // namespace

uint32_t find_concepts_hntagger(hntagger_results* r, const char* text, hntagger* h, hntagger_lattice* l,
                                tokenizer_o* t) {
  if (!r || !text || !h || !l) return 0;
  reset_hntagger_results(r);
  tag_words_hntagger(r, text, h, l, t);
  return find_spans(r, h, l);
}

uint32_t find_concepts_utf8_hntagger(hntagger_results* r, const char* text, hntagger* h, hntagger_lattice* l,
                                     tokenizer_o* t) {
  if (!r || !text || !h || !l) return 0;
  reset_hntagger_results(r);
  tag_utf8_text_hntagger(r, text, h, l, t);
  return find_spans(r, h, l);
}
