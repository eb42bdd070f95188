// Product of a weighted word automaton and a tagging automaton on band 0.
#include "automata/fsobject/fso_build_lattice.h"

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

// Bounds the stack arrays that hold one label per band, so wider objects are refused before a
// transition is read.
constexpr uint32_t MAX_BANDS = 16;
constexpr uint32_t PAIR_ROOM = 256;

// Word-automaton labels to tagger labels: identity when the alphabets share ids,
// else each text looked up once in the tagger's alphabet.
struct label_map {
  alph_o* from;
  alph_o* to;
  int_array* ids;  // 1 + tagger id (QB_ABSENT + 1 when unknown); 0 not looked up
  d_string* text;
};

// A missing alphabet on either side also counts as sharing ids, and labels then pass through
// untranslated.
bool same_ids(alph_o* a, alph_o* b) { return a == b || !a || !b || a->source == b || b->source == a; }

// A null ids table means both sides share ids. The stored value is one more than the tagger's id,
// so a failed lookup is remembered too and comes back as QB_ABSENT.
uint32_t tagger_label(label_map& m, uint32_t label) {
  if (!m.ids || label == QB_ABSENT) return label;
  uint32_t known = (uint32_t)get_int_array(m.ids, label);
  if (known) return known - 1;
  reset_d_string(m.text);
  uint32_t id = QB_ABSENT;
  if (str_alph_o(m.from, m.text, label) != QB_ABSENT) id = find_alph_o(m.to, m.text->buf);
  set_int_array(m.ids, label, (int32_t)(id + 1));
  return id;
}

// The tagger's transition of state for label into it: nonzero when found.
fso_iter* first_tagger_trans(fsobject* t, fso_iter* it, uint32_t state, uint32_t label) {
  // The by-label slot is optional; without it the state's transitions are scanned for the label on
  // band 0.
  if (t->firstTransLetX) return t->firstTransLetX(t, it, state, label, 0);
  for (fso_iter* x = t->firstTransX(t, it, state); x; x = t->nextTransX(t, x))
    if (t->labelX(t, x, 0) == label) return x;
  return nullptr;
}
fso_iter* next_tagger_trans(fsobject* t, fso_iter* it, uint32_t label) {
  if (t->nextTransLetX) return t->nextTransLetX(t, it, label, 0);
  // The scan goes on from the iterator's current position, so the label must be the one the first
  // call searched for.
  for (fso_iter* x = t->nextTransX(t, it); x; x = t->nextTransX(t, x))
    if (t->labelX(t, x, 0) == label) return x;
  return nullptr;
}

}  // namespace

fsobject* build_lattice_fsobject(fsobject* lattice, fsobject* words, fsobject* tagger) {
  return build_lattice_fsobject_buff(lattice, words, tagger, nullptr);
}

fsobject* build_lattice_fsobject_buff(fsobject* lattice, fsobject* words, fsobject* tagger, hash_lpair* given) {
  if (!lattice || !words || !tagger) return nullptr;
  uint32_t dl = lattice->spaceDim(lattice), dw = words->spaceDim(words), dt = tagger->spaceDim(tagger);
  if (!dl || dl > MAX_BANDS || !dw || dw > MAX_BANDS || !dt || dt > MAX_BANDS) return nullptr;
  alph_o* wa = words->getAlph(words, 0);
  alph_o* ta = tagger->getAlph(tagger, 0);
  // The lattice needs the word automaton's alphabet because its band 0 stores the word labels, not
  // the tagger's ids.
  if (wa && lattice->getAlph(lattice, 0) != wa && lattice->setAlph) lattice->setAlph(lattice, 0, wa);
  lattice->clearFSO(lattice);
  // An empty input gives an empty lattice, which counts as success.
  if (!words->nb_states || !tagger->nb_states) return lattice;

  fso_props* tp = tagger->props(tagger);
  uint32_t dflt = tp && tp->default_band == 0 && tp->defaults ? tp->defaults[0] : QB_ABSENT;
  label_map map{wa, ta, nullptr, nullptr};
  hash_lpair* pairs = given ? given : new_hash_lpair(PAIR_ROOM);
  if (given) clear_hash_lpair(given);
  fso_iter* wit = words->getTransX(words);
  fso_iter* tit = tagger->getTransX(tagger);
  bool ok = pairs && wit && tit;
  if (ok && !same_ids(wa, ta)) {
    map.ids = new_int_array(64);
    map.text = new_d_string(64);
    ok = map.ids && map.text;
  }
  uint32_t wl[MAX_BANDS], tl[MAX_BANDS], out[MAX_BANDS];
  for (uint32_t b = 0; b < dl; b++) out[b] = 0;
  if (ok) {
    // Pair (0, 0) must be the first entry, as a pair's number in the table is also its lattice
    // state.
    add_pair_hash_lpair(pairs, 0, 0);
    lattice->addState(lattice);
  }
  // The pair table doubles as the work queue: pair_count grows while transitions are added, and
  // the loop ends once each pair found has been expanded.
  for (uint32_t id = 0; ok && id < pairs->pair_count; id++) {
    uint32_t ws, ts;
    get_pair_hash_lpair(&ws, &ts, id, pairs);
    uint32_t wtype = words->stateType(words, ws);
    if (wtype && tagger->stateType(tagger, ts)) lattice->setStateType(lattice, id, wtype);
    for (fso_iter* w = words->firstTransX(words, wit, ws); ok && w; w = words->nextTransX(words, w)) {
      words->labelsX(words, wl, w);
      uint32_t wto = words->arrStateX(words, w);
      uint32_t label = tagger_label(map, wl[0]);
      // A label unknown to the tagger can still follow a default transition; with no default the
      // word transition is dropped.
      if (label == QB_ABSENT && dflt == QB_ABSENT) continue;
      uint32_t want = label;
      fso_iter* t = label != QB_ABSENT ? first_tagger_trans(tagger, tit, ts, label) : nullptr;
      // The default is tried only when the state lists no transition for the label, so the two are
      // never mixed.
      if (!t && dflt != QB_ABSENT) {
        want = dflt;
        t = first_tagger_trans(tagger, tit, ts, dflt);
      }
      // want holds the symbol that was found, label or default, so the remaining matches are for
      // that same symbol.
      for (; ok && t; t = next_tagger_trans(tagger, t, want)) {
        tagger->labelsX(tagger, tl, t);
        uint32_t tto = tagger->arrStateX(tagger, t);
        uint32_t before = pairs->pair_count;
        uint32_t to = add_pair_hash_lpair(pairs, wto, tto);
        if (to == QB_ABSENT) {
          ok = false;
          break;
        }
        // A grown table means a new pair, which needs its own state. The second pair gets id 1 and
        // makes pair_count 2, so addState has to return 2; another value would mean the numberings
        // have parted.
        if (pairs->pair_count != before && lattice->addState(lattice) != pairs->pair_count) {
          ok = false;
          break;
        }
        out[0] = wl[0];
        // Unsigned addition wraps, which gives signed sums: 5 and -2 (0xFFFFFFFE) make 3. A
        // one-band lattice drops the weights.
        if (dl > 1) out[1] = (dw > 1 ? wl[1] : 0) + (dt > 1 ? tl[1] : 0);
        lattice->addTrans(lattice, id, out, to);
      }
    }
  }
  if (wit) words->freeTransX(words, wit);
  if (tit) tagger->freeTransX(tagger, tit);
  // A caller's table is emptied but stays the caller's; a table made here is freed.
  if (given)
    clear_hash_lpair(given);
  else
    free_hash_lpair(pairs);
  free_array(map.ids);
  free_d_string(map.text);
  return ok ? lattice : nullptr;
}
