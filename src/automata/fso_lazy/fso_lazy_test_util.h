// Helpers of the lazy objects' tests: recipes read from bytes, objects walked
// in the order they number their states, and OpenFst's command line tools as a
// second opinion on the language of a product.
#pragma once
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_registry.h"
#include "scratch_dir.h"
#include "stream_bytes.h"

namespace lazy_test {

using chain_test::nfa;

// The FSO stream in bytes read back; null when it is refused.
inline fsobject* read_bytes(const std::vector<uint8_t>& bytes) {
  FILE* f = stream_with(bytes);
  fsobject* o = read_internal_fsobject(f);
  fclose(f);
  return o;
}

// What the object's write slot gives.
inline std::vector<uint8_t> written(fsobject* o) {
  FILE* f = tmpfile();
  o->write(o, f);
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  return bytes;
}

// The object walked breadth-first from 0 on band 0 (lazy objects number their
// states in that order), the band's epsilon symbol kept.
inline nfa walk(fsobject* f) {
  nfa a;
  fso_iter* it = f->getTransX(f);
  a.states = 1;
  for (uint32_t s = 0; s < a.states; s++) {
    if (uint32_t v = f->stateType(f, s)) a.values[s] = v;
    for (fso_iter* t = f->firstTransX(f, it, s); t; t = f->nextTransX(f, t)) {
      uint32_t to = f->arrStateX(f, t);
      a.arcs.push_back({s, f->labelX(f, t, 0), to});
      if (to >= a.states) a.states = to + 1;
    }
  }
  f->freeTransX(f, it);
  a.eps = f->props(f)->epsilon[0];
  return a;
}

// a determinized and minimized by the engine, every value 1.
inline nfa engine_dfa(const nfa& a) {
  chain_test::held in(chain_test::build({"at_l13", FSO_AT_L13}, a));
  chain_test::held dfa(det_simple_fsobject_buff(nullptr, in, 0));
  gmnm_fso_buff(dfa, 0, nullptr, nullptr, nullptr);
  nfa out = chain_test::read_back(dfa);
  for (auto& [q, v] : out.values) v = 1;
  return out;
}

// The automata behind one start state, automaton i behind the label 1000 + i,
// in the tools' text form (epsilon 0, every value final).
inline std::string fst_text(const std::vector<nfa>& automata) {
  std::string head, body;
  uint32_t base = 1;
  for (size_t i = 0; i < automata.size(); i++) {
    const nfa& a = automata[i];
    head += "0 " + std::to_string(base) + " " + std::to_string(1000 + i) + "\n";
    for (const auto& t : a.arcs)
      body += std::to_string(base + t.from) + " " + std::to_string(base + t.to) + " " +
              std::to_string(chain_test::is_eps(a, t.label) ? 0 : t.label) + "\n";
    for (const auto& [q, v] : a.values)
      if (v) body += std::to_string(base + q) + "\n";
    base += a.states ? a.states : 1;
  }
  return head + body;
}

// True when OpenFst's `op` (intersect or union) of each pair of operands,
// without epsilons, determinized and minimized, is equivalent to ours: the
// cases are compared at once, each behind its own first label.
inline bool fst_agrees(const char* op, const std::vector<std::pair<nfa, nfa>>& inputs, const std::vector<nfa>& ours) {
  std::vector<nfa> firsts, seconds;
  for (const auto& [a, b] : inputs) firsts.push_back(a), seconds.push_back(b);
  scratch_dir dir;
  write_file_text(dir.path + "/a.txt", fst_text(firsts));
  write_file_text(dir.path + "/b.txt", fst_text(seconds));
  write_file_text(dir.path + "/o.txt", fst_text(ours));
  write_file_text(dir.path + "/run.sh", std::string("fstcompile --acceptor a.txt | fstarcsort --sort_type=olabel > a.fst\n"
                                                    "fstcompile --acceptor b.txt | fstarcsort > b.fst\n"
                                                    "fst") + op +
                                            " a.fst b.fst | fstrmepsilon | fstdeterminize | fstminimize > want.fst\n"
                                            "fstcompile --acceptor o.txt | fstdeterminize | fstminimize > ours.fst\n"
                                            "if fstequivalent want.fst ours.fst; then echo 1; else echo 0; fi\n");
  FILE* p = popen(("cd '" + dir.path + "' && bash run.sh").c_str(), "r");
  if (!p) return false;
  int v = 0;
  if (fscanf(p, "%d", &v) != 1) v = 0;
  pclose(p);
  return v == 1;
}

}  // namespace lazy_test
