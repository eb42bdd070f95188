// Trigger sets for tests: label sequences (rule-node codes and label ids) go
// through the minimal-automaton builder into build_li_trigset.
#pragma once
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "automata/at_l44/at_l44_inc_build.h"
#include "automata/fsobject/fsobject.h"
#include "rules/rule_sets/li_trigset.h"

struct label_sequences {
  std::vector<std::vector<uint32_t>> keys;  // each ended by 100000001
  size_t at = 0;
  static const uint32_t* next(uint32_t*, uint32_t* value, void* self) {
    label_sequences* k = (label_sequences*)self;
    if (k->at >= k->keys.size()) return nullptr;
    *value = 0;
    return k->keys[k->at++].data();
  }
};

// The minimal automaton of the sequences (sorted and made unique here), as an FSO.
inline fsobject* automaton_of_sequences(std::vector<std::vector<uint32_t>> seqs) {
  std::sort(seqs.begin(), seqs.end());
  seqs.erase(std::unique(seqs.begin(), seqs.end()), seqs.end());
  label_sequences k;
  for (auto& s : seqs) {
    k.keys.push_back(s);
    k.keys.back().push_back(100000001);
  }
  return inc_build_from_long_iterator_at_l44(label_sequences::next, &k);
}

// The trigger set of the sequences; null when the automaton could not be built.
inline li_trigset* trigset_of_sequences(const std::vector<std::vector<uint32_t>>& seqs) {
  fsobject* f = automaton_of_sequences(seqs);
  if (!f) return nullptr;
  li_trigset* t = build_li_trigset(f);
  f->releaseFSO(f, 0);
  return t;
}

// Walks the sequence from state 0; the state reached, or -1 when a label is missing.
inline int32_t walk_li_trigset(const li_trigset* t, const std::vector<uint32_t>& seq) {
  int32_t s = 0;
  for (uint32_t x : seq) {
    s = find_transition_li_trigset(t, (uint32_t)s, x);
    if (s < 0) return -1;
  }
  return s;
}
