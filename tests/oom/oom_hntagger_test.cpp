// Allocation failures while an HN tagger model is read from its stored form or
// rebuilt on the heap over a memory image: a clean failure (nothing returned,
// nothing left allocated) or a complete model at every failure point.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define NO_LEAK_CHECK_BEGIN() __lsan_disable()
#define NO_LEAK_CHECK_END() __lsan_enable()
#else
#define NO_LEAK_CHECK_BEGIN()
#define NO_LEAK_CHECK_END()
#endif

#include "oom_sweep.h"
#include "containers/alphabet/alph_o.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_test_util.h"
#include "base/regions/plmr.h"
#include "tagging/hntagger/hntagger_image_test_util.h"

namespace {

using oom::stream_loader;
using oom::sweep;
using namespace hntagger_test;

std::string form_of(hntagger* h) {
  FILE* f = tmpfile();
  write_hntagger(f, h);
  release_file_cookies(f);
  std::string s = (fflush(f), rewind(f), read_rest(f));
  fclose(f);
  return s;
}

TEST(OutOfMemory, HnTaggerReader) {
  hntagger* h = model();
  uint64_t points = sweep("read_hntagger", stream_loader<hntagger>(form_of(h), read_hntagger,
                                                                   [](FILE* f, hntagger* x) { write_hntagger(f, x); },
                                                                   [](hntagger* x) { free_hntagger(x, 0); }));
  EXPECT_GT(points, 20u);
  free_hntagger(h, 0);
}

// A heap rebuild that fails gives back every block it took; the sweep stops
// at the first point where it succeeds (a heap rebuild is never freed, so that
// one is left out of the leak check).
TEST(OutOfMemory, HnTaggerHeapRebuild) {
  hntagger* h = image_model();
  moved_image img(h);
  image_move mv = img.move();
  capture_errors errors;
  set_error_handler_mem(oom::drop_report);
  uint64_t k = 0;
  for (bool done = false; !done && k < 100000; k++) {
    SCOPED_TRACE(k);
    for (bool checked : {true, false}) {
      int64_t live;
      hntagger* r;
      {
        counting_hooks_scope hooks;
        counting_hooks::succeed_first = (int64_t)k;
        NO_LEAK_CHECK_BEGIN();
        r = checked ? offset_pointers_in_range_hntagger((hntagger*)img.at(), mv, nullptr, img.range())
                    : offset_pointers_hntagger_with_plmr((hntagger*)img.at(), mv.magnitude, mv.direction, nullptr);
        NO_LEAK_CHECK_END();
        counting_hooks::succeed_first = -1;
        live = counting_hooks::live;
      }
      if (r) {
        EXPECT_EQ(r->dic->nb_entries, h->dic->nb_entries);
        done = true;
      } else {
        EXPECT_EQ(live, 0) << (checked ? "checked" : "trusted") << ": blocks left when allocation " << k + 1
                           << " failed";
      }
    }
  }
  EXPECT_GT(k, 10u);
  set_error_handler_mem(abort_on_error_mem);
  free_hntagger(h, 0);
}

}  // namespace
