// Helpers of the automata tests: small at_l13 automata built word by word, and
// their words read back through any FSO's iterator slots.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "at_l13_words.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"

namespace qbfs_test {

inline void add_word(at_l13* a, const std::string& word, uint32_t value) { add_word_at_l13(a, word, value); }

// An at_l13 holding the words with their values.
inline at_l13* build_words(const std::vector<std::pair<std::string, uint32_t>>& words) {
  at_l13* a = init_at_l13(16);
  for (const auto& [w, v] : words) add_word(a, w, v);
  return a;
}

// Every word of an acyclic one-band FSO with its value, walked through the
// iterator slots only (band-0 byte labels).
inline std::map<std::string, uint32_t> words_of(fsobject* fso) {
  std::map<std::string, uint32_t> out;
  fso_iter* it = fso->getTransX(fso);
  std::vector<uint8_t> saved(fso->sizeTransX(fso));
  struct walker {
    fsobject* fso;
    fso_iter* it;
    std::vector<uint8_t>& saved;
    std::map<std::string, uint32_t>& out;
    void go(uint32_t state, const std::string& prefix) {
      if (uint32_t v = fso->stateType(fso, state)) out[prefix] = v;
      for (fso_iter* t = fso->firstTransX(fso, it, state); t;) {
        uint32_t label = fso->labelX(fso, t, 0);
        uint32_t arrival = fso->arrStateX(fso, t);
        std::vector<uint8_t> position((uint8_t*)it, (uint8_t*)it + saved.size());
        go(arrival, prefix + (char)label);
        memcpy(it, position.data(), position.size());
        t = fso->nextTransX(fso, it);
      }
    }
  } w{fso, it, saved, out};
  w.go(0, "");
  fso->freeTransX(fso, it);
  return out;
}

}  // namespace qbfs_test
