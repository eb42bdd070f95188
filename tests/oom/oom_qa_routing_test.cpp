// The allocation-failure sweep (oom_sweep.h) over the qqd build and reader.
#include <stdio.h>

#include <string>

#include "oom_sweep.h"
#include "search/qa/qqd/qqd.h"
#include "search/qa/qqd/qqd_test_util.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

int built_marker;

std::string qqd_bytes(qqd* d) {
  return written_text([&](FILE* f) {
    write_qqd(f, d);
    release_file_cookies(f);
  });
}

}  // namespace

TEST(OutOfMemory, QqdBuildAndReader) {
  capture_errors errors;  // the template line whose automaton is missing
  qqd_test::setup s;
  qqd_test::tokenizer_engine_file(s.engine);
  std::string out = s.out, config = s.config;
  EXPECT_GT(sweep("build_qqd",
                  {[out, config]() -> void* {
                     remove(out.c_str());
                     return build_qqd(out.c_str(), config.c_str()) ? &built_marker : nullptr;
                   },
                   [out](void*) { return file_text(out); }, [](void*) {}}),
            50u);
  capture_errors again;  // the sweep put the default handler back
  ASSERT_EQ(build_qqd(out.c_str(), config.c_str()), 1);
  EXPECT_GT(sweep("load_qqd", {[out]() -> void* { return load_qqd(out.c_str()); },
                               [](void* p) { return qqd_bytes((qqd*)p); },
                               [](void* p) { free_qqd((qqd*)p, 0); }}),
            50u);
}
