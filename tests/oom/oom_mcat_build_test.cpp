// Allocation failures in the term matcher build: the "?" dictionary builder
// fails cleanly or gives the complete dictionary at every failure point; the
// whole build of a term file of several classes never crashes and leaves
// nothing allocated, whatever it returns.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "counting_hooks.h"
#include "oom_sweep.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "categorize/rule_match/mcat_wildcard.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"

namespace {

TEST(OutOfMemory, WildcardDictionaryBuild) {
  scratch_dir dir;
  std::string sorted = dir.path + "/sorted";
  // A hex escape runs on through every hex digit, so \x1ft is the byte 0x1f and then t. A key with
  // a letter from a to f right after that byte would need its literal split there.
  ASSERT_TRUE(write_file_text(sorted, "/b\x1ft/,15\n/ba\x1f/,16\n/c\x1f/d/,17\nx\x1f/,18\n"));
  uint64_t points = oom::sweep(
      "build_wildcard_fpat_mcat_matcher",
      {[&]() -> void* {
         // The builder gets the addresses of both counters, so they are set anew in each run;
         // otherwise one run could change where the next one starts.
         uint32_t sets = 4, items = 9;
         int_array* starts = new_int_array(8);
         int_array* list = new_int_array(8);
         fpat* d = starts && list ? build_wildcard_fpat_mcat_matcher(&sets, starts, &items, list, 0, sorted.c_str())
                                  : nullptr;
         // Both arrays go whatever the builder returned, and before the dictionary is written out,
         // so the dictionary has to stand without them.
         if (starts) free_array(starts);
         if (list) free_array(list);
         return d;
       },
       [](void* p) { return oom::written_text([p](FILE* f) { write_fpat(f, (fpat*)p); }); },
       [](void* p) { free_fpat((fpat*)p, 0); }});
  EXPECT_GT(points, 20u);
}

TEST(OutOfMemory, TermMatcherBuild) {
  scratch_dir dir;
  std::string terms = dir.path + "/terms";
  ASSERT_TRUE(write_file_text(terms, "apple,1\nApple_C,2\nb?t,4\nb?t_L,5\nfieldexist x,6\n"));
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  ASSERT_NE(t, nullptr);
  // The test holds one reference of its own through the whole walk. Each run must bring the count
  // back to exactly 1, and the same tokenizer then serves the next failure point.
  t->ref_count++;
  set_error_handler_mem(oom::drop_report);
  capture_errors errors;
  oom::point_walk walk;
  for (uint64_t k = walk.first();;) {
    int64_t live;
    {
      counting_hooks_scope hooks;
      // The first k allocations succeed and the next one fails: k = 0 refuses the very first,
      // which is why the messages below print k + 1.
      counting_hooks::succeed_first = (int64_t)k;
      uint32_t sets = 0, items = 0;
      int32_t exists, absent, references = 0;
      int_array* starts = new_int_array(8);
      int_array* list = new_int_array(8);
      mcat_matcher* m =
          starts && list ? build_mcat_matcher(terms.c_str(), &sets, starts, &items, list, nullptr, &exists, &absent,
                                              &references, nullptr, 0, 10, t, nullptr, nullptr, nullptr, 0, nullptr,
                                              nullptr, nullptr, 0)
                         : nullptr;
      // Failures end before the cleanup, so that the frees run under normal conditions whatever
      // the build returned, a null m included.
      counting_hooks::succeed_first = -1;
      free_mcat_matcher(m, 0);
      if (starts) free_array(starts);
      if (list) free_array(list);
      // Read after the last free but while the hooks are still in scope.
      live = counting_hooks::live;
    }
    EXPECT_EQ(live, 0) << "blocks left allocated when allocation " << k + 1 << " failed";
    EXPECT_EQ(t->ref_count, 1u) << "a tokenizer reference left when allocation " << k + 1 << " failed";
    // A leak ends the walk at its first point, so one fault is not reported again at each later
    // one; a wrong reference count alone lets it go on.
    if (live != 0 || !walk.next(k)) break;
  }
  set_error_handler_mem(abort_on_error_mem);
  // Must stop the test here, because back() on an empty vector is undefined.
  ASSERT_FALSE(walk.points.empty());
  EXPECT_GT(walk.points.back(), 100u);
  t->free(t, 0);
}

}  // namespace
