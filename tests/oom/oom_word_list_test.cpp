// Allocation failures while a word list is built into an automaton in chunks:
// no automaton, or the whole list's.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "oom_sweep.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"

namespace {

TEST(OutOfMemory, WordListBuiltInChunks) {
  // Chunks of three lines, so that chunk automata are minimized and merged.
  std::string text;
  for (const char* w : {"alpha", "alps", "beta", "bet", "gamma", "gam", "delta", "deltas", "epsilon", "eta", "theta",
                        "iota", "kappa", "lambda", "mu"})
    text += std::string(w) + ",7\n";
  set_quiet_builders(1);
  uint64_t points = oom::sweep("build_from_list_file_at_l13",
                               {[text]() -> void* {
                                  FILE* f = stream_with_text(text);
                                  at_l13* a = build_from_list_file_at_l13(f, ',', 3, 0);
                                  fclose(f);
                                  return a;
                                },
                                [](void* p) { return oom::written_text([p](FILE* f) { write_at_l13(f, (at_l13*)p); }); },
                                [](void* p) { free_at_l13((at_l13*)p); }});
  set_quiet_builders(1);
  EXPECT_GT(points, 10u);
}

}  // namespace
