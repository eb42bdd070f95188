// Random non-recursive rtn grammars without empty rules, random acyclic
// lattices, and the brute-force sets the parser and the item-set automaton
// are checked against.
#pragma once
#include <stdint.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_test_util.h"

// Rule text: 2 to 5 lines over the names *R0 .. *R{k-1} (each named at least
// once), right-hand sides of 1 to 3 symbols among 2 to 4 terminals, "?" now
// and then, and the names of later rules. The root is *R0.
inline std::string random_grammar(std::mt19937& rng) {
  auto pick = [&](uint32_t n) { return (uint32_t)(rng() % n); };
  uint32_t lines = 2 + pick(4), names = 1 + pick(lines < 3 ? lines : 3), terminals = 2 + pick(3);
  std::string text;
  for (uint32_t l = 0; l < lines; l++) {
    uint32_t name = l < names ? l : pick(names);
    text += "*R" + std::to_string(name) + " =";
    uint32_t length = 1 + pick(3);
    for (uint32_t j = 0; j < length; j++) {
      uint32_t kind = pick(10);
      if (kind == 0) text += " ?";
      else if (kind <= 3 && name + 1 < names) text += " *R" + std::to_string(name + 1 + pick(names - name - 1));
      else text += " t" + std::to_string(pick(terminals));
    }
    text += "\n";
  }
  return text;
}

// Walks of the compiled grammar automaton, as the parser reads it: at a state,
// a label goes by its own transition, or else by the wildcard's.
struct grammar_walk {
  rtn* g;
  fsobject* fso;
  alph_o* alph;

  std::string text(uint32_t id) { return symbol_text(alph, id); }
  bool is_rule(uint32_t id) { return id < g->flags_length && g->flags[id] == 0; }
  // (label, arrival) of the state's transitions.
  std::vector<std::pair<uint32_t, uint32_t>> arcs(uint32_t s) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    fso_iter* it = fso->getTransX(fso);
    for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t))
      out.emplace_back(fso->labelX(fso, t, 0), fso->arrStateX(fso, t));
    fso->freeTransX(fso, it);
    return out;
  }
  uint32_t rule_start(uint32_t rule) {
    for (auto arc : arcs(0))
      if (arc.first == rule) return arc.second;
    return 100000000;
  }
  // The state reached from s by the lattice label m, or 100000000.
  uint32_t read(uint32_t s, uint32_t m) {
    uint32_t wild = 100000000;
    for (auto arc : arcs(s)) {
      if (arc.first == m) return arc.second;
      if (arc.first == g->any_symbol) wild = arc.second;
    }
    return wild;
  }
  // Bracketed derivations of rule from word[pos..]: end position -> texts.
  void derive_rule(uint32_t rule, const std::vector<uint32_t>& word, size_t pos,
                   std::multimap<size_t, std::string>& out) {
    std::multimap<size_t, std::string> inner;
    derive_from(rule_start(rule), word, pos, "", inner);
    for (auto& e : inner) out.emplace(e.first, "(" + text(rule) + e.second + " " + text(rule) + ")");
  }
  void derive_from(uint32_t s, const std::vector<uint32_t>& word, size_t pos, const std::string& prefix,
                   std::multimap<size_t, std::string>& out) {
    if (s == 100000000) return;
    if (fso->stateType(fso, s)) out.emplace(pos, prefix);
    if (pos < word.size()) {
      uint32_t to = read(s, word[pos]);
      if (to != 100000000) derive_from(to, word, pos + 1, prefix + " " + text(word[pos]), out);
    }
    for (auto arc : arcs(s)) {
      if (!is_rule(arc.first)) continue;
      std::multimap<size_t, std::string> sub;
      derive_rule(arc.first, word, pos, sub);
      for (auto& e : sub) derive_from(arc.second, word, e.first, prefix + " " + e.second, out);
    }
  }
  // Terminal words of rule (the wildcard a word letter like any other).
  std::set<std::string> words_of_rule(uint32_t rule) {
    std::set<std::string> out;
    words_from(rule_start(rule), "", out);
    return out;
  }
  void words_from(uint32_t s, const std::string& prefix, std::set<std::string>& out) {
    if (fso->stateType(fso, s)) out.insert(prefix);
    for (auto arc : arcs(s)) {
      if (!is_rule(arc.first)) {
        words_from(arc.second, prefix.empty() ? text(arc.first) : prefix + " " + text(arc.first), out);
        continue;
      }
      for (const std::string& w : words_of_rule(arc.first))
        words_from(arc.second, prefix.empty() ? w : prefix + " " + w, out);
    }
  }
};
