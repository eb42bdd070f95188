// Allocation failures while a pattern-mode sentence tokenizer is read: a
// clean failure or a complete tokenizer at every failure point.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "oom_sweep.h"
#include "qbltk/fpat/fpat.h"
#include "qbltk/fpat/fpat_build.h"
#include "qbltk/sentence_token/sentence_tkzo.h"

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

}  // namespace
