// Helpers of the determinization, minimization and pruning tests: automata
// written as plain transition lists, built in each registered editable
// format and read back, a reference reading of their language (epsilon and
// default transitions included), random automata, and the OpenFst command
// line tools as a second opinion.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "scratch_dir.h"

namespace chain_test {

constexpr uint32_t ABSENT = 100000000;

// An editable format the algorithms are run on. A two-band format carries each
// automaton as its identity transducer: every label on both bands.
struct format_row {
  const char* name;
  uint32_t code;
  uint32_t bands = 1;
};

// Every editable one-band format registered so far; new formats add a row.
inline const std::vector<format_row>& format_rows() {
  static const std::vector<format_row> rows = {{"at_l13", FSO_AT_L13}, {"mul_l4", FSO_MUL_L4}};
  return rows;
}

// The one-band rows and the two-band editable formats, for the algorithms whose
// results on an identity transducer read as on its automaton (determinization,
// minimization, pruning).
inline const std::vector<format_row>& rows_with_transducers() {
  static const std::vector<format_row> rows = [] {
    std::vector<format_row> r = format_rows();
    r.push_back({"tr_l143", FSO_TR_L143, 2});
    return r;
  }();
  return rows;
}

inline std::string row_name(const testing::TestParamInfo<format_row>& info) { return info.param.name; }

// A one-band automaton: transitions (from, label, to), state values, the band's
// epsilon and default symbols, the trash state and the epsilon flag.
struct nfa {
  uint32_t states = 0;
  struct arc {
    uint32_t from, label, to;
    bool operator<(const arc& o) const {
      return from != o.from ? from < o.from : label != o.label ? label < o.label : to < o.to;
    }
    bool operator==(const arc& o) const { return from == o.from && label == o.label && to == o.to; }
  };
  std::vector<arc> arcs;
  std::map<uint32_t, uint32_t> values;
  uint32_t eps = ABSENT;
  uint32_t dflt = ABSENT;  // default symbol of band 0, the default band when set
  uint32_t trash = ABSENT;
  uint8_t eps_flag = FSO_UNKNOWN;

  nfa& add(uint32_t from, uint32_t label, uint32_t to) {
    arcs.push_back({from, label, to});
    if (from >= states) states = from + 1;
    if (to >= states) states = to + 1;
    return *this;
  }
  nfa& value(uint32_t state, uint32_t v) {
    values[state] = v;
    if (state >= states) states = state + 1;
    return *this;
  }
};

// Releases an FSO at scope end.
struct held {
  fsobject* f;
  explicit held(fsobject* fso = nullptr) : f(fso) {}
  ~held() {
    if (f) f->releaseFSO(f, 0);
  }
  held(const held&) = delete;
  held& operator=(const held&) = delete;
  fsobject* operator->() const { return f; }
  operator fsobject*() const { return f; }
};

// An empty object of the row's format.
inline fsobject* new_row_fso(const format_row& row) {
  const fso_format* f = find_fso_format(row.code);
  return f && f->new_empty ? f->new_empty(16) : nullptr;
}

// The automaton as an object of the row's format.
inline fsobject* build(const format_row& row, const nfa& a) {
  fsobject* f = new_row_fso(row);
  if (!f) return nullptr;
  for (uint32_t s = 0; s < a.states; s++) f->addState(f);
  for (const auto& t : a.arcs) {
    uint32_t labels[2] = {t.label, t.label};
    f->addTrans(f, t.from, labels, t.to);
  }
  for (const auto& [s, v] : a.values) f->setStateType(f, s, v);
  fso_props* p = f->props(f);
  for (uint32_t b = 0; b < row.bands; b++) p->epsilon[b] = a.eps;
  p->epsilon_trans = a.eps_flag;
  p->trash_state = a.trash;
  if (a.dflt != ABSENT) {
    p->defaults[0] = a.dflt;
    p->default_band = 0;
  }
  return f;
}

// The object read back through its iterator slots (props: epsilon, default, trash).
inline nfa read_back(fsobject* f) {
  nfa a;
  a.states = f->nb_states;
  fso_iter* it = f->getTransX(f);
  for (uint32_t s = 0; s < f->nb_states; s++) {
    if (uint32_t v = f->stateType(f, s)) a.values[s] = v;
    for (fso_iter* t = f->firstTransX(f, it, s); t; t = f->nextTransX(f, t)) {
      uint32_t label = f->labelX(f, t, 0);
      a.arcs.push_back({s, label, f->arrStateX(f, t)});
    }
  }
  f->freeTransX(f, it);
  fso_props* p = f->props(f);
  a.eps = p->epsilon[0];
  a.dflt = p->default_band == 0 ? p->defaults[0] : ABSENT;
  a.trash = p->trash_state;
  a.eps_flag = p->epsilon_trans;
  return a;
}

// ---- the reference reading: sets of states, epsilon closures and defaults

using state_set = std::set<uint32_t>;

// The automaton's transitions by source state.
inline std::vector<std::vector<nfa::arc>> arcs_by_state(const nfa& a) {
  std::vector<std::vector<nfa::arc>> out(a.states);
  for (const auto& t : a.arcs)
    if (t.from < a.states) out[t.from].push_back(t);
  return out;
}

inline bool is_eps(const nfa& a, uint32_t label) { return a.eps_flag != FSO_NO && a.eps != ABSENT && label == a.eps; }

inline state_set closure(const nfa& a, const std::vector<std::vector<nfa::arc>>& by, state_set s) {
  std::vector<uint32_t> work(s.begin(), s.end());
  while (!work.empty()) {
    uint32_t q = work.back();
    work.pop_back();
    for (const auto& t : by[q])
      if (is_eps(a, t.label) && s.insert(t.to).second) work.push_back(t.to);
  }
  return s;
}

// The states read from s on letter c: each state's own c transitions, or its
// default transitions when it lists no c.
inline state_set step(const nfa& a, const std::vector<std::vector<nfa::arc>>& by, const state_set& s, uint32_t c) {
  state_set next;
  for (uint32_t q : s) {
    bool listed = false;
    for (const auto& t : by[q]) listed = listed || t.label == c;
    for (const auto& t : by[q])
      if (listed ? t.label == c : a.dflt != ABSENT && t.label == a.dflt) next.insert(t.to);
  }
  return closure(a, by, next);
}

inline std::set<uint32_t> values_of(const nfa& a, const state_set& s) {
  std::set<uint32_t> v;
  for (uint32_t q : s)
    if (auto i = a.values.find(q); i != a.values.end() && i->second) v.insert(i->second);
  return v;
}

// The sets of states reachable over letters, the start's closure first, and
// the set each letter leads to (absent for the empty set).
struct subsets {
  std::vector<state_set> sets;
  std::vector<std::map<uint32_t, uint32_t>> next;
  subsets(const nfa& a, const std::vector<uint32_t>& letters) {
    if (!a.states) return;
    auto by = arcs_by_state(a);
    std::map<state_set, uint32_t> ids;
    sets.push_back(closure(a, by, {0}));
    ids[sets[0]] = 0;
    for (uint32_t i = 0; i < sets.size(); i++) {
      next.emplace_back();
      for (uint32_t c : letters) {
        state_set n = step(a, by, sets[i], c);
        if (n.empty()) continue;
        auto [it, added] = ids.emplace(n, (uint32_t)sets.size());
        if (added) sets.push_back(n);
        next[i][c] = it->second;
      }
    }
  }
};

// Every word over letters up to length max_length that a accepts, with its values.
inline std::map<std::string, std::set<uint32_t>> language(const nfa& a, const std::vector<uint32_t>& letters,
                                                           uint32_t max_length) {
  std::map<std::string, std::set<uint32_t>> out;
  subsets d(a, letters);
  if (d.sets.empty()) return out;
  std::vector<std::set<uint32_t>> values;
  for (const auto& s : d.sets) values.push_back(values_of(a, s));
  std::string word;
  auto walk = [&](auto& self, uint32_t id) -> void {
    if (!values[id].empty()) out[word] = values[id];
    if (word.size() == max_length) return;
    for (const auto& [c, n] : d.next[id]) {
      word.push_back((char)c);
      self(self, n);
      word.pop_back();
    }
  };
  walk(walk, 0);
  return out;
}

// True when no reachable set of states holds two different values.
inline bool values_unambiguous(const nfa& a, const std::vector<uint32_t>& letters) {
  subsets d(a, letters);
  for (const auto& s : d.sets)
    if (values_of(a, s).size() > 1) return false;
  return true;
}

// True when some word over letters has a value.
inline bool accepts_something(const nfa& a, const std::vector<uint32_t>& letters) {
  subsets d(a, letters);
  for (const auto& s : d.sets)
    if (!values_of(a, s).empty()) return true;
  return false;
}

// ---- random automata

// States 2 to 12, letters a-d, some epsilon transitions (cycles allowed),
// values 1-3; with defaults, also default transitions and a trash state.
inline nfa random_nfa(std::mt19937& rng, bool defaults) {
  nfa a;
  a.states = 2 + rng() % 11;
  a.eps = defaults ? 0 : 'e';
  uint32_t arcs = a.states + rng() % (2 * a.states + 1);
  for (uint32_t i = 0; i < arcs; i++) {
    uint32_t kind = rng() % 10, label;
    if (kind < 2) label = a.eps;
    else if (defaults && kind < 4) label = '?';
    else label = 'a' + rng() % 4;
    a.add(rng() % a.states, label, rng() % a.states);
  }
  for (uint32_t s = 0; s < a.states; s++)
    if (rng() % 3 == 0) a.value(s, 1 + rng() % 3);
  if (defaults) {
    a.dflt = '?';
    a.trash = a.states;  // a state of its own, reached by some transitions
    a.states++;
    for (uint32_t s = 0; s + 1 < a.states; s++)
      if (rng() % 4 == 0) a.add(s, rng() % 2 ? '?' : 'a' + rng() % 4, a.trash);
  }
  a.eps_flag = FSO_UNKNOWN;
  return a;
}

// ---- OpenFst's command line tools

inline bool have_fst_tools() { return system("command -v fstequivalent >/dev/null 2>&1") == 0; }

// One automaton of a comparison: its letters (defaults are written out over them).
struct fst_case {
  nfa a;
  std::vector<uint32_t> letters;
};

// Appends a in the tools' text form with its states numbered from base:
// letters as their codes (epsilon 0), each state value v as a transition
// labelled value_base + v into one extra final state. Returns the states used.
inline uint32_t append_fst_text(std::string& out, const fst_case& c, uint32_t base, uint32_t value_base) {
  const nfa& a = c.a;
  uint32_t final_state = base + a.states;
  auto emit = [&](uint32_t from, uint32_t to, uint32_t label) {
    out += std::to_string(base + from) + " " + std::to_string(to) + " " + std::to_string(label) + "\n";
  };
  auto by = arcs_by_state(a);
  for (uint32_t s = 0; s < a.states; s++) {
    std::set<uint32_t> listed;
    for (const auto& t : by[s]) listed.insert(t.label);
    for (const auto& t : by[s]) {
      if (a.dflt != ABSENT && t.label == a.dflt) {
        for (uint32_t l : c.letters)
          if (!listed.count(l)) emit(s, base + t.to, l);
      } else {
        emit(s, base + t.to, is_eps(a, t.label) ? 0 : t.label);
      }
    }
    if (auto v = a.values.find(s); v != a.values.end() && v->second) emit(s, final_state, value_base + v->second);
  }
  out += std::to_string(final_state) + "\n";
  return a.states + 1;
}

// The union of the cases behind one start state: case i behind the label
// 100000 + i, its values as 1000 + 4i + v. As no state of one case can merge
// with a state of another but the final ones, the minimal union has 2 states
// more than the cases' minimal automata without their final states.
inline std::string fst_union_text(const std::vector<fst_case>& cases) {
  std::string arcs;
  uint32_t base = 1;
  for (size_t i = 0; i < cases.size(); i++) {
    arcs += "0 " + std::to_string(base) + " " + std::to_string(100000 + i) + "\n";
    base += append_fst_text(arcs, cases[i], base, 1000 + 4 * (uint32_t)i);
  }
  return arcs;
}

struct fst_verdict {
  int states;  // of the tools' minimal union; -1 when the tools did not run
  bool equivalent;
};

// Runs connect, rmepsilon, determinize and minimize over the union of the
// inputs and compares the union of ours (deterministic) with it.
inline fst_verdict fst_compare(const std::vector<fst_case>& inputs, const std::vector<fst_case>& ours) {
  scratch_dir dir;
  write_file_text(dir.path + "/in.txt", fst_union_text(inputs));
  write_file_text(dir.path + "/ours.txt", fst_union_text(ours));
  write_file_text(dir.path + "/run.sh",
                  "fstcompile --acceptor in.txt | fstconnect | fstrmepsilon | fstdeterminize | fstminimize > min.fst\n"
                  "fstcompile --acceptor ours.txt > ours.fst\n"
                  "s=$(fstinfo min.fst | sed -n 's/^# of states *//p')\n"
                  "if fstequivalent ours.fst min.fst; then echo $s 1; else echo $s 0; fi\n");
  fst_verdict v{-1, false};
  FILE* p = popen(("cd '" + dir.path + "' && bash run.sh 2>/dev/null").c_str(), "r");
  if (!p) return v;
  int eq = 0;
  if (fscanf(p, "%d %d", &v.states, &eq) != 2) v.states = -1;
  v.equivalent = eq == 1;
  pclose(p);
  return v;
}

}  // namespace chain_test
