// Grammar rule lines for the qy tests and the benchmark: the first line
// "#ROOT ::= X", then one rule a line, "head ::= symbols" with an optional
// action name in braces. Fed to a builder rule by rule, or written as a bison
// grammar of the same rules.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "parsekit/lr_parser/qy_builder.h"
#include "base/dstrings/d_strings.h"

namespace qy_grammar {

struct rule_line {
  std::string head;
  std::vector<std::string> symbols;
  std::string action;  // empty: none
};

// The rules of a grammar text; rule 0 is the root line.
inline std::vector<rule_line> parse_lines(const std::string& text) {
  std::vector<rule_line> rules;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    rule_line r;
    std::string w;
    if (!(words >> r.head) || !(words >> w) || w != "::=") continue;
    while (words >> w) {
      if (w.front() == '{') r.action = w.substr(1, w.size() - 2);
      else r.symbols.push_back(w);
    }
    rules.push_back(r);
  }
  return rules;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Adds the rules to b (its symbols set already): rule 0 as the root rule.
inline void add_rules(qy_builder* b, const std::vector<rule_line>& rules) {
  add_root_qy_builder(b, rules[0].symbols[0].c_str());
  for (size_t i = 1; i < rules.size(); i++) {
    d_strings* terms = new_d_strings(8);
    for (const auto& s : rules[i].symbols) append_d_strings(terms, s.c_str());
    add_rule_qy_builder(b, rules[i].head.c_str(), terms, rules[i].action.empty() ? nullptr : rules[i].action.c_str());
    free_d_strings(terms, 0);
  }
}

// The tables of the rules over a fresh symbol alphabet (no lexer).
inline qy_lri* build_tables(const std::vector<rule_line>& rules) {
  qy_builder* b = new_qy_builder();
  init_qy_builder(b);
  add_rules(b, rules);
  return build_qy_lri(b);
}

// The same rules as a bison grammar with canonical LR(1) tables that keep
// every state.
inline std::string bison_text(const std::vector<rule_line>& rules) {
  std::set<std::string> heads;
  for (size_t i = 1; i < rules.size(); i++) heads.insert(rules[i].head);
  std::set<std::string> tokens;
  for (const auto& r : rules)
    for (const auto& s : r.symbols)
      if (!heads.count(s)) tokens.insert(s);
  std::string y = "%define lr.type canonical-lr\n%define lr.keep-unreachable-state true\n";
  for (const auto& t : tokens) y += "%token " + t + "\n";
  y += "%start " + rules[0].symbols[0] + "\n%%\n";
  for (size_t i = 1; i < rules.size(); i++) {
    y += rules[i].head + ":";
    for (const auto& s : rules[i].symbols) y += " " + s;
    y += ";\n";
  }
  return y;
}

}  // namespace qy_grammar
