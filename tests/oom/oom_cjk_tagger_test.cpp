// The allocation-failure sweep (oom_sweep.h) over the CJK tagger reader: the
// variants whose bodies hold every kind of member (sentence tokenizer, word
// tokenizer, dictionary, automata, information list) and a shared-object cookie.
#include "oom_sweep.h"
#include "qbcjk/cjk_tagger/cjk_tagger.h"
#include "qbcjk/cjk_tagger/cjk_tagger_test_util.h"

using namespace oom;

TEST(OutOfMemory, CjkTaggerReader) {
  cjk_test::parts p;
  p.grammar = {{"/dog/:/V*/ ", 1}};
  p.chunks = {{" N N ", 1}};
  p.entries = {{"cats dog", 1}};
  p.info = {"kitty/NN doggy/NN"};
  p.with_exclusions = true;
  p.exclusions = {{"/run/", 1}};
  for (uint32_t v : {2u, 3u, 4u}) {
    cjk_tagger* t = cjk_test::make_tagger(v, p);
    ASSERT_NE(nullptr, t);
    std::string bytes = written_text([&](FILE* out) {
      write_cjk_tagger(out, t);
      release_file_cookies(out);
    });
    free_cjk_tagger(t, 0);
    sweep("read_cjk_tagger",
          stream_loader<cjk_tagger>(bytes, read_cjk_tagger, [](FILE* out, cjk_tagger* x) { write_cjk_tagger(out, x); },
                                    [](cjk_tagger* x) { free_cjk_tagger(x, 0); }));
  }
}
