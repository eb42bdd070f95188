// Allocation-failure sweep of the evaluator's comparison: a clean failure or
// the whole comparison, never a partial score.
#include <string>

#include "oom_sweep.h"
#include "rules/workspace/lrt_evaluator.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"

namespace {

TEST(OomLrtEvaluator, Compare) {
  scratch_dir dir;
  // Both files hold the lines ab:1-2 and ef:5-6 of category C, in opposite order, and each also
  // has C lines the other lacks. The note line and the D line occur only in the source.
  std::string s = dir.write("s.lrt", "d:C:ab:1-2\nd:C:ef:5-6\ne:C:x:0-0\n# note\nd:D:q:1-2\nf:C:y:3-4\n");
  std::string t = dir.write("t.lrt", "d:C:ef:5-6\ne:C:z:0-0\ng:C:w:1-1\nd:C:ab:1-2\n");
  oom::loader l{[&]() -> void* {
                  lrt_evaluator* e = new_lrt_evaluator();
                  if (e && compare_lrt_evaluator(e, s.c_str(), "C", t.c_str(), "C")) return e;
                  // Reached with e null when the constructor itself failed, and with a real
                  // evaluator when the comparison gave up.
                  free_lrt_evaluator(e);
                  return nullptr;
                },
                [](void* p) {
                  lrt_evaluator* e = (lrt_evaluator*)p;
                  d_string_holder out;
                  std::string all;
                  format_scores_lrt_evaluator(out.s, e);
                  all += out.text();
                  // The three lists join the scores in the text, so a span lost from one list
                  // shows even where the scores agree.
                  for (lrt_span_list* list : {e->matched, e->source_only, e->target_only}) {
                    format_lrt_span_list(out.s, list);
                    all += out.text();
                  }
                  return all;
                },
                [](void* p) { free_lrt_evaluator((lrt_evaluator*)p); }};
  EXPECT_GT(oom::sweep("lrt_evaluator", l), 0u);
}

}  // namespace
