// Helpers of the tests of the generic FSO operations: letter alphabets held by
// the test, label paths from words, editable byte automata built through the
// generic operations, and the words of an FSO.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fsobject.h"
#include "automata/automata_test_util.h"

namespace fso_test {

// A letter alphabet holding one reference of the test's own.
struct letters {
  alph_o* a;
  letters() : a(new_alph_o_ascii(0)) { add_ref_alph_o(a); }
  ~letters() { release_alph_o(a, 0); }
  letters(const letters&) = delete;
  letters& operator=(const letters&) = delete;
};

// The label path of a word: its bytes, then 100000001.
inline std::vector<uint32_t> path_of(const std::string& word) {
  std::vector<uint32_t> p;
  for (unsigned char c : word) p.push_back(c);
  p.push_back(100000001);
  return p;
}

// A new one-band editable automaton over a (shared) holding the words.
inline fsobject* words_fso(alph_o* a, const std::map<std::string, uint32_t>& words) {
  fsobject* f = new_fso_from_alphs(1, &a, 1);
  for (const auto& [w, v] : words) add_path_fso(f, 0, path_of(w).data(), v);
  return f;
}

inline void add_trans(fsobject* f, uint32_t from, uint32_t label, uint32_t to) {
  while (f->nb_states <= (from > to ? from : to)) f->addState(f);
  f->addTrans(f, from, &label, to);
}

// Band-0 label and arrival of each transition of state, in the object's order.
inline std::vector<std::pair<uint32_t, uint32_t>> transitions(fsobject* f, uint32_t state) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  fso_iter* it = f->getTransX(f);
  for (fso_iter* t = f->firstTransX(f, it, state); t; t = f->nextTransX(f, t))
    out.emplace_back(f->labelX(f, t, 0), f->arrStateX(f, t));
  f->freeTransX(f, it);
  return out;
}

inline void release(fsobject* f) {
  if (f) f->releaseFSO(f, 0);
}

using qbfs_test::words_of;

// A report as capture_errors holds it.
inline std::pair<uint32_t, std::string> report(uint32_t code, const std::string& text) { return {code, text}; }

}  // namespace fso_test
