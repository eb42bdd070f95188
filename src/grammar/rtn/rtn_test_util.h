// Helpers of the rtn tests: compiling grammar text, building lattices over a
// grammar's alphabet, and reading an automaton's paths as label texts.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <set>
#include <string>
#include <vector>

#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_build.h"
#include "containers/alphabet/alph_o.h"
#include "automata/at_l44/at_l44.h"
#include "automata/at_l44/at_l44_internal.h"
#include "automata/fsobject/fsobject.h"
#include "base/dstring/d_string.h"
#include "stream_bytes.h"

// The grammar compiled from text with root, or null.
inline rtn* compile_rtn(const std::string& text, const char* root) {
  FILE* f = stream_with_text(text);
  rtn* r = build_from_gram_file_rtn(f, root);
  fclose(f);
  return r;
}

// The text of id in a, "#id" when it has none.
inline std::string symbol_text(alph_o* a, uint32_t id) {
  d_string* s = new_d_string(16);
  std::string text = a && str_alph_o(a, s, id) != 100000000 ? std::string(s->buf, s->len) : "#" + std::to_string(id);
  free_d_string(s);
  return text;
}

// Every path from state 0 to a final state of fso, its labels' texts joined by
// sep (paths longer than limit are not followed).
inline std::set<std::string> paths_of(fsobject* fso, const char* sep = " ", uint32_t limit = 40) {
  std::set<std::string> out;
  if (!fso->nb_states) return out;
  alph_o* a = fso->getAlph(fso, 0);
  struct walker {
    fsobject* fso;
    alph_o* a;
    const char* sep;
    uint32_t limit;
    std::set<std::string>* out;
    void go(uint32_t s, const std::string& prefix, uint32_t depth) {
      if (fso->stateType(fso, s)) out->insert(prefix);
      if (depth >= limit) return;
      fso_iter* it = fso->getTransX(fso);
      for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t)) {
        std::string text = symbol_text(a, fso->labelX(fso, t, 0));
        go(fso->arrStateX(fso, t), prefix.empty() ? text : prefix + sep + text, depth + 1);
      }
      fso->freeTransX(fso, it);
    }
  } w{fso, a, sep, limit, &out};
  w.go(0, "", 0);
  return out;
}

// The same over an at_l44.
inline std::set<std::string> paths_of(at_l44* a, const char* sep = " ", uint32_t limit = 40) {
  fsobject view;
  wrap_temp_at_l44(&view, a);
  return paths_of(&view, sep, limit);
}

// One lattice transition by label text.
struct lattice_arc {
  uint32_t from;
  const char* label;
  uint32_t to;
};

// A lattice of states 0 .. states-1 over the grammar's alphabet, final states given.
inline at_l44* make_lattice(rtn* g, uint32_t states, const std::vector<lattice_arc>& arcs,
                            const std::vector<uint32_t>& finals) {
  at_l44* a = init_at_l44(10);
  alph_o* alph = g->automaton->getAlph(g->automaton, 0);
  set_alph_at_l44(a, alph);
  for (uint32_t s = 0; s < states; s++) add_state_at_l44(a);
  for (const lattice_arc& arc : arcs) add_trans_at_l44(a, arc.from, add_alph_o(alph, arc.label), arc.to);
  for (uint32_t f : finals) a->states[f].value = 5;
  return a;
}

// The id of text in the grammar's alphabet, or 100000000.
inline uint32_t rtn_id(rtn* g, const char* text) { return find_alph_o(g->automaton->getAlph(g->automaton, 0), text); }
