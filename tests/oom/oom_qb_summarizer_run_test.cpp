// The allocation-failure sweep (oom_sweep.h) over a configurable summarizer
// run: the result, options and workspace are made and a document with
// headings, paragraphs, quotations, important and special concepts is
// summarized with listings on (that nothing crashes or leaks; a run that met
// a failure may keep less).
#include "oom_sweep.h"
#include "summarize/configurable/qb_summarizer.h"
#include "summarize/configurable/qb_summarizer_result.h"
#include "summarize/configurable/qb_summarizer_run.h"
#include "summarize/configurable/qb_summarizer_state.h"
#include "summarize/configurable/qb_summarizer_test_util.h"
#include "scoped_env.h"

using namespace oom;

namespace {

struct run_objects {
  qb_summarizer_result* result;
  qb_summarizer_options* options;
  qb_summarizer_workspace* workspace;
};

void drop_run(run_objects* x) {
  free_qb_summarizer_workspace(x->workspace, 0);
  free_qb_summarizer_options(x->options, 0);
  free_qb_summarizer_result(x->result, 0);
  delete x;
}

}  // namespace

TEST(OutOfMemory, QbSummarizerRun) {
  capture_errors errors;
  scratch_dir dir;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  qb_summarizer* s = build_from_config_qb_summarizer(qbs_test::full_config(dir).c_str());
  ASSERT_NE(s, nullptr);
  const char* text =
      "Opening words of the lead here. A big cat sat on the A mat near.\n\nThe stock market \"rose today. "
      "It fell\" later on. Weather was fine, said Mr. Smith.\nBODY\nBody text with a big cat. More B here."
      "\nEND7\nThe end of it all.";
  // The listings printed meanwhile are captured and dropped.
  testing::internal::CaptureStdout();
  loader l;
  l.load = [&]() -> void* {
    run_objects* x = new run_objects{new_qb_summarizer_result(), new_qb_summarizer_options(),
                                     new_qb_summarizer_workspace(s)};
    if (!x->result || !x->options || !x->workspace) {
      drop_run(x);
      return nullptr;
    }
    x->options->listing = 1;
    x->options->best_per_paragraph = 1;
    set_ratio_qb_summarizer_options(x->options, 0.5f);
    summarize_qb_summarizer(x->result, text, "news", s, x->options, x->workspace);
    return x;
  };
  l.describe = [](void*) { return std::string("a run"); };
  l.drop = [](void* x) { drop_run((run_objects*)x); };
  uint64_t total = sweep("summarize_qb_summarizer", l);
  testing::internal::GetCapturedStdout();
  EXPECT_GT(total, 50u);
  free_qb_summarizer(s, 0);
}
