// Allocation failures while statistical models and labelled document sets are
// read, and while a model is trained: a clean failure or the whole object.
#include "oom_sweep.h"
#include "sentiment/doc_set/sam_doc_set.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/sam_stat/samstat.h"
#include "sentiment/sam_stat/samstat_build.h"
#include "sentiment/sam_stat/samstat_test_util.h"

using namespace oom;

namespace {

TEST(OomSamStat, ReadModel) {
  capture_errors errors;
  samstat_test::corpus c(3, 2);
  sam_stat* m = build_from_config_sam_stat(c.config("").c_str());
  ASSERT_NE(m, nullptr);
  std::string bytes = written_text([&](FILE* f) { write_sam_stat(f, m); });
  free_sam_stat(m, 0);
  EXPECT_GT(sweep("sam_stat", stream_loader<sam_stat>(bytes, read_sam_stat, write_sam_stat,
                                                      [](sam_stat* x) { free_sam_stat(x, 0); })),
            0u);
}

// Classification through one caller's holder, which remembers the feature ids
// it looked up: whatever allocation fails, nothing is left allocated once the
// holder is freed (the scores themselves may fall back to neutral). Every run
// classifies six texts under the sanitizers, so the sample is a smaller one.
TEST(OomSamStat, ClassifyThroughAHolder) {
  capture_errors errors;
  samstat_test::corpus c(3, 2);
  sam_stat* m = build_from_config_sam_stat(c.config("").c_str());
  ASSERT_NE(m, nullptr);
  loader l{[&]() -> void* {
             pool_set_holder* h = new_pool_set_holder();
             sam_result* r = h ? new_sam_result() : nullptr;
             if (!r) {
               free_pool_set_holder(h, 0);
               return nullptr;
             }
             for (int round = 0; round < 2; round++)
               for (const char* text : {"good great fine", "bad awful", "good bad unknown words"}) {
                 sam_stat_options o;
                 init_sam_stat_options(&o);
                 clear_sam_result(r);
                 classify_sam_stat(r, nullptr, text, m, &o, h);
               }
             free_sam_result(r);
             free_pool_set_holder(h, 0);
             return m;
           },
           [](void*) { return std::string("classified"); }, [](void*) {}};
  EXPECT_GT(sweep("sam_stat classify", l, 30, 60), 0u);
  free_sam_stat(m, 0);
}

TEST(OomSamStat, ReadDocumentSet) {
  sam_doc_set* s = new_sam_doc_set();
  add_pos_train_sam_doc_set(s, "p.txt");
  add_neg_test_sam_doc_set(s, "n.txt");
  add_neu_test_sam_doc_set(s, "u.txt");
  std::string bytes = written_text([&](FILE* f) { write_sam_doc_set(f, s); });
  free_sam_doc_set(s);
  EXPECT_GT(sweep("sam_doc_set", stream_loader<sam_doc_set>(bytes, read_sam_doc_set, write_sam_doc_set,
                                                            free_sam_doc_set)),
            0u);
}

}  // namespace
