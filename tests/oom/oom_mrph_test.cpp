// The allocation-failure sweep (oom_sweep.h) over the readers of the rule
// morphology and of stop-word lists.
#include "oom_sweep.h"
#include "morphology/mdic_alg/mdic_alg.h"
#include "morphology/stopwords/stopwords.h"

using namespace oom;

TEST(OutOfMemory, RuleMorphologyReader) {
  // The rules include an ending with a replacement, a bare ending, a bare prefix and a prefix with
  // two further fields, so entries of different lengths are stored.
  FILE* f = stream_with_text("SUF:ies,y\nSUF:s\nPREF:re\nPREF:un,a,b\n");
  mdic_alg* a = build_from_stream_mdic_alg(f);
  fclose(f);
  ASSERT_NE(nullptr, a);
  // The uncompiled form must come first, because compile_mdic_alg changes a in place and the
  // second pass reuses it.
  for (bool compiled : {false, true}) {
    if (compiled) compile_mdic_alg(a);
    sweep("read_mdic_alg", stream_loader<mdic_alg>(written_text([&](FILE* out) { write_mdic_alg(out, a); }),
                                                   read_mdic_alg, [](FILE* out, mdic_alg* x) { write_mdic_alg(out, x); },
                                                   [](mdic_alg* x) { free_mdic_alg(x, 0); }));
  }
  free_mdic_alg(a, 0);
}

TEST(OutOfMemory, StopwordsReader) {
  stopwords* s = build_default_stopwords();
  ASSERT_NE(nullptr, s);
  // One word is added by hand, so the stored list holds more than the built-in defaults.
  add_stopword(s, "of");
  sweep("read_stopwords", stream_loader<stopwords>(written_text([&](FILE* out) { write_stopwords(out, s); }),
                                                   read_stopwords, [](FILE* out, stopwords* x) { write_stopwords(out, x); },
                                                   [](stopwords* x) { free_stopwords(x, 0); }));
  free_stopwords(s, 0);
}
