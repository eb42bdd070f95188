/*
 * Edits an automaton in place through its slots: words go in as paths, transitions come out by
 * label, and epsilon symbols are chosen and recorded. Insertion first walks the part of the path
 * already present, then appends one state per remaining group. An epsilon symbol is picked
 * according to the kind of the band's alphabet, then written both to the props record and to the
 * alphabet. Failed lookups and choices travel as QB_ABSENT, which callers test before going on.
 */
#include "automata/fsobject/fso_edit.h"

#include "containers/alphabet/alph_o.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// The arrival of state's first transition whose labels equal group, or 100000000.
uint32_t follow_group(fsobject* fso, fso_iter* it, uint32_t* buffer, uint32_t dim, uint32_t state,
                      const uint32_t* group) {
  // With one band the label alone identifies the group, so a format that offers a lookup by letter
  // spares the scan below.
  if (dim == 1 && fso->firstTransLetX) {
    fso_iter* t = fso->firstTransLetX(fso, it, state, group[0], 0);
    return t ? fso->arrStateX(fso, t) : QB_ABSENT;
  }
  for (fso_iter* t = fso->firstTransX(fso, it, state); t; t = fso->nextTransX(fso, t)) {
    fso->labelsX(fso, buffer, t);
    // All bands must agree; a transition equal on only some of them is passed over.
    if (memcmp(buffer, group, (size_t)dim * sizeof(uint32_t)) == 0) return fso->arrStateX(fso, t);
  }
  return QB_ABSENT;
}

// The next candidate symbol of a dictionary alphabet: "E", "<E>", then "<" and n - 2 '?'.
void dictionary_candidate(d_string* out, uint32_t n) {
  if (n == 1) {
    set_d_string(out, "E");
    return;
  }
  if (n == 2) {
    set_d_string(out, "<E>");
    return;
  }
  if (n == 3) set_d_string(out, "<");
  append_char_d_string(out, '?');
}

uint32_t dictionary_epsilon(alph_o* a) {
  d_string* text = new_d_string(16);
  if (!text) return QB_ABSENT;
  uint32_t symbol = QB_ABSENT;
  for (uint32_t n = 1; symbol == QB_ABSENT; n++) {
    if (n > 100) REPORT_ERROR(ERR_WARNING, "I can't find a default symbol shorter than 100 -- something is wrong.\n");
    dictionary_candidate(text, n);
    // Only a name the alphabet lacks is added, so the symbol can't coincide with one already in
    // use.
    if (a->find(a, text->buf, nullptr) == QB_ABSENT) symbol = a->add(a, text->buf);
  }
  free_d_string(text);
  return symbol;
}

// Byte 0 when no transition uses it on any band, else the least unused byte from 1
// to 254; 255 after a warning when all are used.
uint32_t unused_byte(fsobject* fso) {
  uint8_t used[256] = {0};
  uint32_t dim = fso->spaceDim(fso);
  uint32_t local[FSO_LOCAL_BANDS];
  uint32_t* labels = labels_fso(local, dim);
  if (!labels) return QB_ABSENT;
  fso_iter* it = walk_iter_fso(fso);
  bool walked = walk_iter_ok_fso(fso, it);
  for (uint32_t s = 0; walked && s < fso->nb_states; s++)
    walked = each_trans_fso(fso, it, labels, s, __FILE__, __LINE__, [&](const uint32_t* l, uint32_t) {
      // One table serves all bands, which lets the caller give the same byte to every band. Labels
      // of 256 and up can't clash with a byte and are skipped.
      for (uint32_t b = 0; b < dim; b++)
        if (l[b] < 256) used[l[b]] = 1;
    });
  free_walk_iter_fso(fso, it);
  free_labels_fso(labels, local);
  // After an incomplete walk the table may miss used bytes, so no symbol is chosen from it.
  if (!walked) return QB_ABSENT;
  for (uint32_t c = 0; c < 255; c++)
    if (!used[c]) return c;
  REPORT_ERROR(ERR_WARNING, "I can't find any unused symbol to create a default symbol.\n");
  return 255;
}

}  // namespace

void add_path_buff_fso(fsobject* fso, uint32_t state, const uint32_t* path, uint32_t type, fso_iter* it,
                       uint32_t* buffer) {
  uint32_t dim = fso->spaceDim(fso);
  if (state == 0 && fso->nb_states == 0) fso->addState(fso);
  const uint32_t* group = path;
  uint32_t current = state;
  while (group[0] != QB_LIST_END) {
    uint32_t next = follow_group(fso, it, buffer, dim, current, group);
    if (next == QB_ABSENT) break;
    current = next;
    group += dim;
  }
  // The whole path was already there. The first test keeps the empty path from changing the type
  // of the start state.
  if (group != path && group[0] == QB_LIST_END) fso->setStateType(fso, current, type);
  for (; group[0] != QB_LIST_END; group += dim) {
    // The new state's number is the current count, read before addState raises it. With "abc"
    // stored as states 0 to 3, adding "abxy" follows a and b to state 2, then creates 4 for x and
    // 5 for y, which gets the type.
    uint32_t arrival = fso->nb_states;
    fso->addTrans(fso, current, group, arrival);
    fso->addState(fso);
    current = arrival;
    if (group[dim] == QB_LIST_END) fso->setStateType(fso, fso->nb_states - 1, type);
  }
  fso->props(fso)->tree = FSO_YES;
}

void add_path_fso(fsobject* fso, uint32_t state, const uint32_t* path, uint32_t type) {
  uint32_t local[FSO_LOCAL_BANDS];
  uint32_t* buffer = labels_fso(local, fso->spaceDim(fso));
  fso_iter* it = fso->getTransX(fso);
  if (buffer && it) add_path_buff_fso(fso, state, path, type, it, buffer);
  if (it) fso->freeTransX(fso, it);
  if (buffer) free_labels_fso(buffer, local);
}

void delete_trans_with_label_fso(fsobject* fso, uint32_t state, uint32_t label, uint32_t band) {
  uint32_t size = fso->sizeTransX(fso);
  fso_iter* previous = fso->getTransX(fso);
  fso_iter* current = fso->getTransX(fso);
  if (previous && current) {
    // Each deletion changes which transition is first, so previous is placed afresh every time and
    // ends on the first one kept.
    while (fso->firstTransX(fso, previous, state) && fso->labelX(fso, previous, band) == label)
      fso->deleteFirstTransX(fso, state);
    if (fso->firstTransX(fso, previous, state)) {
      // From here previous stays on a kept transition, since deletion needs the predecessor, and
      // current runs ahead of it. For labels a b b c b, deleting b leaves previous on a through
      // two removals, then moves it to c.
      memcpy(current, previous, size);
      fso_iter* t = fso->nextTransX(fso, current);
      while (t) {
        if (fso->labelX(fso, current, band) == label)
          fso->deleteTransX(fso, state, previous, current);
        else
          memcpy(previous, current, size);
        // The walk goes on from the transition after previous.
        memcpy(current, previous, size);
        t = fso->nextTransX(fso, current);
      }
    }
  }
  if (previous) fso->freeTransX(fso, previous);
  if (current) fso->freeTransX(fso, current);
}

uint32_t get_epsilon_fso(fsobject* fso, uint32_t band) {
  fso_props* p = fso->props(fso);
  return band < p->dimension ? p->epsilon[band] : QB_ABSENT;
}

void set_epsilon_fso(fsobject* fso, uint32_t band, uint32_t symbol) {
  fso_props* p = fso->props(fso);
  if (band >= p->dimension) return;
  p->epsilon[band] = symbol;
  alph_o* a = fso->getAlph(fso, band);
  // An alphabet already holding this symbol is not written again; one without a getter can't be
  // asked, so it always is.
  if (a && a->set_epsilon && (!a->get_epsilon || a->get_epsilon(a) != symbol)) a->set_epsilon(a, symbol);
}

void create_epsilon_if_absent_fso(fsobject* fso, uint32_t band) {
  fso_props* p = fso->props(fso);
  uint32_t chosen = band == QB_ABSENT ? 0 : band;
  // When all bands are asked for, band 0 decides alone: if it has a symbol, the other bands stay
  // as they are, even those without one.
  if (chosen < p->dimension && p->epsilon[chosen] == QB_ABSENT) {
    alph_o* a = fso->getAlph(fso, chosen);
    uint32_t kind = a ? a->type : QB_ABSENT;
    uint32_t symbol = QB_ABSENT;
    if (kind == ALPH_DICTIONARY)
      symbol = dictionary_epsilon(a);
    else if (kind == ALPH_BYTES)
      symbol = unused_byte(fso);
    else
      REPORT_ERROR(ERR_ERROR, "Unknown alphabet type.\n");
    if (symbol != QB_ABSENT) {
      if (band != QB_ABSENT)
        set_epsilon_fso(fso, band, symbol);
      else
        for (uint32_t b = 0; b < p->dimension; b++) set_epsilon_fso(fso, b, symbol);
    }
  }
  p->epsilon_trans = FSO_YES;
}
