// The allocation-failure sweep (oom_sweep.h) over the CJK tagger reader: the
// variants whose bodies hold every kind of member (sentence tokenizer, word
// tokenizer, dictionary, automata, information list) and a shared-object cookie.
#include "oom_sweep.h"
#include "cjk/cjk_tagger/cjk_tagger.h"
#include "cjk/cjk_tagger/cjk_tagger_test_util.h"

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

// Tagging under allocation failure: once its result is freed nothing is left
// allocated, and a result that met a failure answers the next call as a fresh
// result would (the analyses and the lattice it keeps from call to call hold
// nothing half made).
TEST(OutOfMemory, CjkTaggerTagging) {
  capture_errors errors;
  set_error_handler_mem(drop_report);
  cjk_test::parts p;
  p.grammar = {{"/dog/:/V*/ ", 1}, {"/cat/s/:/N/PL/ ", 1}};
  p.chunks = {{" N N ", 1}};
  const char* text = "cats dog. ran dog runs. cats dog xyz";
  for (uint32_t v : {3u, 4u, 6u}) {
    cjk_tagger* t = cjk_test::make_tagger(v, p);
    ASSERT_NE(nullptr, t);
    std::vector<cjk_test::item> expected;
    uint64_t total = 0;
    {
      counting_hooks_scope hooks;
      void* r = new_cjk_tagger_result(v);
      ASSERT_NE(nullptr, r);
      tag_text_cjk_tagger(r, text, t);
      tag_text_cjk_tagger(r, text, t);
      expected = cjk_test::items_of(r);
      free_cjk_tagger_result(r);
      total = counting_hooks::allocs;
    }
    for (uint64_t k : failure_points(total)) {
      int64_t live;
      bool made = false;
      std::vector<cjk_test::item> after;
      {
        counting_hooks_scope hooks;
        counting_hooks::succeed_first = (int64_t)k;
        void* r = new_cjk_tagger_result(v);
        if (r) {
          made = true;
          tag_text_cjk_tagger(r, text, t);
          tag_text_cjk_tagger(r, text, t);
          counting_hooks::succeed_first = -1;
          tag_text_cjk_tagger(r, text, t);
          after = cjk_test::items_of(r);
          free_cjk_tagger_result(r);
        }
        counting_hooks::succeed_first = -1;
        live = counting_hooks::live;
      }
      EXPECT_EQ(live, 0) << "variant " << v << ": blocks left allocated when allocation " << k + 1 << " failed";
      if (made) {
        EXPECT_EQ(after, expected) << "variant " << v << " after a failure at allocation " << k + 1;
      }
      if (live != 0) break;
    }
    free_cjk_tagger(t, 0);
  }
  set_error_handler_mem(abort_on_error_mem);
}
