// Default transitions: when the props record names a default band X, a
// transition whose band-X label is X's default symbol N stands for every
// band-X label its state does not list. On the other bands it keeps its own
// labels, except that a band's own default symbol copies the label read on
// band X (the identity on that band).
#pragma once
#include <stdint.h>

// The d labels in out that the default transition labelled m stands for on
// the band-X label y; defaults holds every band's default symbol.
inline void derive_default_labels(uint32_t* out, const uint32_t* m, uint32_t d, uint32_t x, uint32_t y,
                                  const uint32_t* defaults) {
  for (uint32_t j = 0; j < d; j++) out[j] = j == x || m[j] == defaults[j] ? y : m[j];
}
