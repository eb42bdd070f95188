// What the read-only walks share: finding a state's transitions by label on
// objects with or without the label slots, cutting a text into fields, and
// turning a text into the labels of a walk without allocating for short texts.
#pragma once
#include <stdint.h>

#include "automata/fsobject/fsobject.h"
#include "base/stream/stream.h"

// Bytes of text (and labels) that the walks hold without an allocation.
constexpr uint32_t FSO_SHORT_TEXT = 100;

// The first transition of state whose label on band is label: firstTransLetX
// when the object fills it, else a scan with labelX. Null when there is none.
inline fso_iter* first_let_fso(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t band) {
  if (fso->firstTransLetX) return fso->firstTransLetX(fso, it, state, label, band);
  for (fso_iter* t = fso->firstTransX(fso, it, state); t; t = fso->nextTransX(fso, t))
    if (fso->labelX(fso, t, band) == label) return t;
  return nullptr;
}

// The next transition after it's with that label on band; null when there is none.
inline fso_iter* next_let_fso(fsobject* fso, fso_iter* it, uint32_t label, uint32_t band) {
  if (fso->nextTransLetX) return fso->nextTransLetX(fso, it, label, band);
  for (fso_iter* t = fso->nextTransX(fso, it); t; t = fso->nextTransX(fso, t))
    if (fso->labelX(fso, t, band) == label) return t;
  return nullptr;
}

// The state's type when the walk reached it and it is terminal, else 100000000.
inline uint32_t terminal_value_fso(fsobject* fso, uint32_t state) {
  if (state == QB_ABSENT) return QB_ABSENT;
  uint32_t type = fso->stateType(fso, state);
  return type ? type : QB_ABSENT;
}

// One field of a text: it ends at either separator or at the text's end, and
// a separator goes with its field, so "a b" holds two fields and "a " one.
// Advances *position past the field (and its separator); false at the end.
inline bool next_field_fso(const char* text, uint64_t length, uint64_t* position, char separator1,
                           char separator2, uint64_t* start, uint64_t* field_length) {
  uint64_t i = *position;
  if (i >= length) return false;
  *start = i;
  while (i < length && text[i] != separator1 && text[i] != separator2) i++;
  *field_length = i - *start;
  *position = i < length ? i + 1 : i;
  return true;
}

// The labels of one text for a walk over an object, ended by 100000001.
struct fso_text_labels {
  uint32_t* items;
  uint64_t count;  // labels before the end mark
  uint32_t local[FSO_SHORT_TEXT];
};

// Fills labels with text's labels for fso: one per byte (taken unsigned) for a
// one-band object over a letter alphabet; otherwise one per field, field k
// looked up (not added) in the alphabet of band k mod spaceDim. buffer, when
// given, has room for strlen(text) + 1 labels and receives them when they fit.
// 1 on success; 0 when a field is missing from its alphabet or no memory
// (nothing to release then).
uint32_t text_labels_fso(fso_text_labels* labels, fsobject* fso, const char* text, char separator1,
                         char separator2, uint32_t* buffer);
// Gives back what text_labels_fso allocated.
void free_text_labels_fso(fso_text_labels* labels, const uint32_t* buffer);
