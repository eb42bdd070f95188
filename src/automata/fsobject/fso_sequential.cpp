/*
 * Looks in each state for two transitions that share a label on one band, stops at the first such
 * state and optionally describes it in a report.
 */
#include "automata/fsobject/fso_sequential.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fsobject.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

uint32_t test_sequential_band_fso(FILE* report, fsobject* fso, uint32_t band) {
  uint32_t size = fso->sizeTransX(fso);
  fso_iter* it = fso->getTransX(fso);
  fso_iter* later = fso->getTransX(fso);
  uint32_t result = QB_ABSENT;
  uint32_t state = 0, label = 0;
  for (uint32_t s = 0; it && later && result == QB_ABSENT && s < fso->nb_states; s++) {
    for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t)) {
      label = fso->labelX(fso, t, band);
      // The search runs on a copy, so t keeps its place in the outer walk. Looking only ahead is
      // enough, since a clashing pair is met from its earlier member: with labels x, a, a it shows
      // up when t is on the first a.
      memcpy(later, t, size);
      if (fso->nextTransLetX(fso, later, label, band)) {
        result = 1;
        state = s;
        break;
      }
    }
  }
  if (report && result == 1) {
    fprintf(report, "Transducer is NOT sequential on band %u;\n", band);
    d_string* text = new_d_string(100);
    alph_o* a = fso->getAlph(fso, band);
    if (text && a && a->str) a->str(a, text, label);
    fprintf(report, "state %u has two transitions with \"%s\" as input.\n", state, text ? text->buf : "");
    free_d_string(text);
  } else if (report) {
    fprintf(report, "Transducer is sequential on band %u.\n", band);
  }
  if (it) fso->freeTransX(fso, it);
  if (later) fso->freeTransX(fso, later);
  return result;
}
