// Helpers of the at_l44 tests: the (label sequence, value) pairs of an acyclic
// one-band FSO walked through its iterator slots, and label sequences as texts.
#pragma once
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fsobject.h"
#include "base/dstring/d_string.h"

namespace at_l44_test {

typedef std::map<std::vector<uint32_t>, uint32_t> label_words;

// Every path from state 0 to a state of nonzero value, with that value.
inline label_words label_words_of(fsobject* fso) {
  label_words out;
  std::vector<uint32_t> path;
  struct walker {
    fsobject* fso;
    std::vector<uint32_t>& path;
    label_words& out;
    void go(uint32_t state) {
      if (uint32_t v = fso->stateType(fso, state)) out[path] = v;
      fso_iter* it = fso->getTransX(fso);
      for (fso_iter* t = fso->firstTransX(fso, it, state); t; t = fso->nextTransX(fso, t)) {
        path.push_back(fso->labelX(fso, t, 0));
        go(fso->arrStateX(fso, t));
        path.pop_back();
      }
      fso->freeTransX(fso, it);
    }
  } w{fso, path, out};
  w.go(0);
  return out;
}

// The labels' texts through alph joined by separator.
inline std::string text_of(alph_o* alph, const std::vector<uint32_t>& labels, const std::string& separator = "") {
  std::string s;
  d_string* symbol = new_d_string(32);
  for (size_t i = 0; i < labels.size(); i++) {
    if (i) s += separator;
    reset_d_string(symbol);
    alph->str(alph, symbol, labels[i]);
    s += symbol->buf;
  }
  free_d_string(symbol);
  return s;
}

// The pairs as (text, value), labels named by alph.
inline std::map<std::string, uint32_t> texts_of(alph_o* alph, const label_words& words,
                                                const std::string& separator = "") {
  std::map<std::string, uint32_t> out;
  for (const auto& [labels, value] : words) out[text_of(alph, labels, separator)] = value;
  return out;
}

}  // namespace at_l44_test
