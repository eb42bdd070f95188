// Allocation failures while a pattern-mode sentence tokenizer is read: a
// clean failure or a complete tokenizer at every failure point.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "oom_sweep.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "patterns/fpat/fpat_grammar.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/dstrings/d_strings.h"

namespace {

using oom::stream_loader;
using oom::sweep;

TEST(OutOfMemory, PatternSentenceTokenizerReader) {
  sentence_tkzo* st = build_from_config_str_sentence_tkzo("\\n\\n,. ", nullptr);
  ASSERT_NE(st, nullptr);
  std::string form = oom::written_text([&](FILE* f) { write_sentence_tkzo(f, st); });
  free_sentence_tkzo(st, 0);
  sweep("read_sentence_tkzo", stream_loader<sentence_tkzo>(
                                  form, read_sentence_tkzo,
                                  [](FILE* f, sentence_tkzo* x) { write_sentence_tkzo(f, x); },
                                  [](sentence_tkzo* x) { free_sentence_tkzo(x, 0); }));
}

// Building a failure-link dictionary from a word list goes through the
// automaton builders, the pruning, the determinization and the failure links.
TEST(OutOfMemory, PatternDictionaryFromStrings) {
  d_strings* words = new_d_strings(8);
  ASSERT_NE(words, nullptr);
  for (const char* w : {"he", "she", "his", "hers", "usher", "a"}) append_d_strings(words, w);
  uint64_t points = sweep("build_from_strings_fpat",
                          {[words]() -> void* { return build_from_strings_fpat(words->count, words); },
                           [](void* p) { return oom::written_text([p](FILE* f) { write_fpat(f, (fpat*)p); }); },
                           [](void* p) { free_fpat((fpat*)p, 0); }});
  EXPECT_GT(points, 10u);
  free_d_strings(words, 0);
}

// A grammar file is parsed, expanded into its two-band automaton, converted
// to letters and compiled into a failure-link dictionary.
TEST(OutOfMemory, PatternDictionaryFromGrammar) {
  char path[] = "/tmp/oom_fpat_grammar_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const char text[] = "ROOT=*S/1\n*S = *A *B\n*A = a/1\n*A = \\62/2\n*B = c *C\n*B =\n*C = d/3\n";
  ASSERT_EQ(write(fd, text, sizeof text - 1), (ssize_t)(sizeof text - 1));
  close(fd);
  std::string name = path;
  uint64_t points = sweep("build_from_grammar_fpat",
                          {[name]() -> void* { return build_from_grammar_fpat(name.c_str(), 1); },
                           [](void* p) { return oom::written_text([p](FILE* f) { write_fpat(f, (fpat*)p); }); },
                           [](void* p) { free_fpat((fpat*)p, 0); }});
  EXPECT_GT(points, 10u);
  unlink(path);
}

}  // namespace
