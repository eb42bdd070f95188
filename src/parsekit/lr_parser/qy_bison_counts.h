// LR(1) table counts of a qy parser beside GNU bison's (canonical-lr, every
// state kept) for the same rules: bison has one state more (after $end), and
// both count the same conflicts.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "automata/fsobject/fsobject.h"
#include "parsekit/lr_parser/qy.h"
#include "scratch_dir.h"

namespace qy_bison {

struct lr_counts {
  uint32_t states = 0;
  uint32_t shift_reduce = 0;   // (state, terminal) pairs with a shift and a reduce
  uint32_t reduce_reduce = 0;  // per such pair, its reduces - 1
};

inline lr_counts counts_of(qy_lri* t) {
  lr_counts c;
  fsobject* fso = t->table;
  c.states = fso->nb_states;
  fso_iter* it = fso->getTransX(fso);
  for (uint32_t s = 0; s < fso->nb_states; s++) {
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> by_symbol;  // shifts, reduces
    for (fso_iter* x = fso->firstTransX(fso, it, s); x; x = fso->nextTransX(fso, x)) {
      uint32_t code = fso->labelX(fso, x, 1);
      auto& e = by_symbol[fso->labelX(fso, x, 0)];
      if (code == QY_SHIFT) e.first++;
      if (code >= QY_REDUCE) e.second++;
    }
    for (const auto& [symbol, e] : by_symbol) {
      if (e.first && e.second) c.shift_reduce++;
      if (e.second > 1) c.reduce_reduce += e.second - 1;
    }
  }
  fso->freeTransX(fso, it);
  return c;
}

// The counts of a bison state report (--report=state).
inline lr_counts report_counts(const std::string& report) {
  lr_counts c;
  std::ifstream in(report);
  std::string line;
  std::regex state("^State [0-9]+$"), conflicts("^State [0-9]+ conflicts: (.*)$");
  std::regex sr("([0-9]+) shift/reduce"), rr("([0-9]+) reduce/reduce");
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, state)) c.states++;
    if (std::regex_match(line, m, conflicts)) {
      std::string what = m[1];
      if (std::regex_search(what, m, sr)) c.shift_reduce += std::stoul(m[1]);
      if (std::regex_search(what, m, rr)) c.reduce_reduce += std::stoul(m[1]);
    }
  }
  return c;
}

// bison's counts from its report of the same rules.
inline lr_counts bison_counts(const std::string& y_text, const std::string& dir) {
  std::string y = dir + "/g.y", report = dir + "/g.output";
  write_file_text(y, y_text);
  std::string command = "bison -Wnone --report=state --report-file=" + report + " -o /dev/null " + y;
  EXPECT_EQ(system(command.c_str()), 0) << "bison (Debian package bison) must be installed";
  return report_counts(report);
}

}  // namespace qy_bison
