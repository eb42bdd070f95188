// The allocation-failure sweep (oom_sweep.h) over the weighted categorizer
// reader, with both pattern dictionaries and a category map.
#include "oom_sweep.h"
#include "categorize/weighted/wcat.h"
#include "categorize/weighted/wcat_test_util.h"

using namespace oom;

TEST(OutOfMemory, WeightedCategorizerReader) {
  wcat_test::files f;
  wcat* w = f.build();
  ASSERT_NE(nullptr, w);
  uint32_t* map = (uint32_t*)alloc_mem(4);
  map[0] = 9;
  w->category_map = map;
  w->map_count = 1;
  std::string bytes = written_text([&](FILE* out) {
    write_wcat(out, w);
    release_file_cookies(out);
  });
  free_wcat(w, 0);
  sweep("read_wcat", stream_loader<wcat>(bytes, read_wcat, [](FILE* out, wcat* x) { write_wcat(out, x); },
                                         [](wcat* x) { free_wcat(x, 0); }));
}
