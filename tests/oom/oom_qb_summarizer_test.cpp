// The allocation-failure sweep (oom_sweep.h) over the configurable
// summarizer: its stored form, and the build of a configuration with
// pattern-file tokenizers, special concepts and two profiles (that nothing
// crashes or leaks).
#include "oom_sweep.h"
#include "summarize/configurable/qb_summarizer.h"
#include "summarize/configurable/qb_summarizer_test_util.h"
#include "scoped_env.h"

using namespace oom;

namespace {

std::string summarizer_form(void* x) {
  return written_text([&](FILE* out) { write_qb_summarizer(out, (qb_summarizer*)x); });
}

}  // namespace

TEST(OutOfMemory, QbSummarizerStream) {
  capture_errors errors;
  scratch_dir dir;
  qb_summarizer* s = build_from_config_qb_summarizer(qbs_test::full_config(dir, false).c_str());
  ASSERT_NE(s, nullptr);
  std::string bytes = summarizer_form(s);
  free_qb_summarizer(s, 0);
  loader l = stream_loader<qb_summarizer>(
      bytes, read_qb_summarizer, [](FILE* out, qb_summarizer* x) { write_qb_summarizer(out, x); },
      [](qb_summarizer* x) { free_qb_summarizer(x, 0); });
  EXPECT_GT(sweep("read_qb_summarizer", l), 100u);
}

TEST(OutOfMemory, QbSummarizerConfiguration) {
  capture_errors errors;
  scratch_dir dir;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  std::string config = qbs_test::full_config(dir, false);
  loader l;
  l.load = [&]() -> void* { return build_from_config_qb_summarizer(config.c_str()); };
  // A build goes on past a member that could not be made (as it does past a
  // missing file), so a build that met a failure may give a summarizer with
  // less in it: the sweep checks that nothing crashes or leaks.
  l.describe = [](void*) { return std::string("a summarizer"); };
  l.drop = [](void* x) { free_qb_summarizer((qb_summarizer*)x, 0); };
  EXPECT_GT(sweep("build_from_config_qb_summarizer", l), 100u);
}
