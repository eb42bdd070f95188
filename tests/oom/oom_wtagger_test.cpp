// The allocation-failure sweep (oom_sweep.h) over the word tagger reader, with
// its word dictionary, tagging automaton and a bottom-up grammar word holding
// every member.
#include "oom_sweep.h"
#include "tagging/wtagger/wtagger.h"
#include "tagging/wtagger/wtagger_test_util.h"

using namespace oom;

TEST(OutOfMemory, WordTaggerReader) {
  wtagger* t = wtagger_test::tagger(true);
  ASSERT_NE(nullptr, t);
  std::string bytes = written_text([&](FILE* out) {
    write_wtagger(out, t);
    release_file_cookies(out);
  });
  free_wtagger(t, 0);
  sweep("read_wtagger", stream_loader<wtagger>(bytes, read_wtagger, [](FILE* out, wtagger* x) { write_wtagger(out, x); },
                                               [](wtagger* x) { free_wtagger(x, 0); }));
}
