// The allocation-failure sweep (oom_sweep.h) over the categorizer reader and
// the bundle loader, with weights, thresholds, tables, flags and markers.
#include <string.h>

#include "oom_sweep.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_test_parts.h"
#include "categorize/rule_match/mcat_context.h"

using namespace oom;

namespace {

// Gives a categorizer with two categories, 7 for Sports and 9 for Games, or null when the rules do
// not compile. The caller frees it.
mcatobj* sample(scratch_dir& dir) {
  mcatrules* r = mcat_test::compile(dir, "Sports:(OR,\"ball\",\"goal\")\nGames:(AND,\"chess\",\"cards\")\n");
  if (!r) return nullptr;
  mcatobj* m = mcat_test::assemble(r, {{7, "Sports"}, {9, "Games"}});
  // Gives up this function's own count on r without freeing it, since m goes on using the rules
  // after the return.
  r->refcount--;
  m->weights_flag = 1;
  m->base_factor = 2;
  // The weight, multiplier and threshold arrays hold one value for each category, in the order
  // given to assemble.
  m->prior_weights = mcat_test::floats({0.5f, 0.25f});
  m->score_multipliers = mcat_test::floats({1, 2});
  m->thresholds_flag = 1;
  m->category_thresholds = mcat_test::floats({0, 0.5f});
  m->description = mcat_test::table({"a", "b"});
  m->rule_status = mcat_test::table({"x", ""});
  m->hidden_flags = (uint32_t*)alloc_zeroed_mem(8);
  // Heap copies, as m owns its markers. The lengths are set by hand and leave out the closing
  // null, so they must change with the strings.
  m->opening = strdup_mem("qzancqz");
  m->opening_length = 7;
  m->closing = strdup_mem("zqanczq");
  m->closing_length = 7;
  return m;
}

}  // namespace

TEST(OutOfMemory, CategorizerReaderAndBundle) {
  init_mcat();
  scratch_dir dir;
  mcatobj* m = sample(dir);
  ASSERT_NE(nullptr, m);
  std::string body = written_text([&](FILE* out) {
    write_mcatobj(out, m);
    release_file_cookies(out);
  });
  sweep("read_mcatobj", stream_loader<mcatobj>(body, read_mcatobj, [](FILE* out, mcatobj* x) { write_mcatobj(out, x); },
                                               [](mcatobj* x) { free_mcatobj(x, 0); }));
  // The bundle is laid out by hand in the order the loader reads it: four header words, the
  // categorizer, the keys, the values, two more words and the second table. The description serves
  // as both string tables.
  std::string bundle = written_text([&](FILE* out) {
    write_uint32_stream(out, 1);
    write_uint32_stream(out, MCATOBJ_BUNDLE_TAG);
    write_uint32_stream(out, MCATOBJ_BUNDLE_TAG);
    write_uint32_stream(out, 4);
    write_mcatobj(out, m);
    write_static_hash_string(out, m->name_index);
    write_static_d_strings(out, m->description);
    write_uint32_stream(out, 100000000);
    write_uint32_stream(out, 1);
    write_static_d_strings(out, m->description);
    release_file_cookies(out);
  });
  // The bundle text holds all that is needed, so m can go before the sweep.
  free_mcatobj(m, 0);
  std::string path = dir.write("bundle", bundle);
  loader l;
  l.load = [&]() -> void* { return load_mcatobj_bundle(path.c_str()); };
  // Writes all four parts of the bundle, so one that came back with a part incomplete does not
  // pass for whole.
  l.describe = [](void* x) {
    mcatobj_bundle* b = (mcatobj_bundle*)x;
    return written_text([&](FILE* out) {
      write_mcatobj(out, b->categorizer);
      write_static_hash_string(out, b->keys);
      write_static_d_strings(out, b->values);
      write_static_d_strings(out, b->second);
      release_file_cookies(out);
    });
  };
  l.drop = [](void* x) { free_mcatobj_bundle((mcatobj_bundle*)x, 0); };
  sweep("load_mcatobj_bundle", l);
  release_mcat();
}
