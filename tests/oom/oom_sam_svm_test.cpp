// Allocation failures while a support vector machine trains on a small data
// file: no model and nothing left allocated, or the whole set of support vectors.
#include "oom_sweep.h"
#include "sentiment/sam_stat/samstat_build.h"
#include "sentiment/sam_stat/samstat_svm.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

// Twelve documents over six features, labels alternating.
std::string small_data_file() {
  // Each record is four 32-bit numbers (document, label, pair count, zero), then the pairs of
  // feature and value, then a newline. Document 4 has n = 1 + 4 % 3 = 2, so its header is 4, 0, 2,
  // 0 and its pairs are (4, 2) and (0, 3). With at most three pairs, the step of 2 modulo 6 never
  // repeats a feature within a document.
  std::string s;
  for (uint32_t d = 0; d < 12; d++) {
    uint32_t n = 1 + d % 3;
    s += le32_text(d) + le32_text(d % 2) + le32_text(n) + le32_text(0);
    for (uint32_t k = 0; k < n; k++) s += le32_text((d + 2 * k) % 6) + le32_text(1 + (d + k) % 3);
    s += "\n";
  }
  return s;
}

TEST(OomSamSvm, SmallTraining) {
  scratch_dir dir;
  std::string path = dir.write("data1.bin", small_data_file());
  for (uint32_t kernel : {0u, 2u}) {
    loader l{[&]() -> void* {
               sam_stat_builder* b = new_sam_stat_builder();
               if (!b) return nullptr;
               set_d_string(b->data_files[0], path.c_str());
               // The copy's result is not looked at, but the path is never empty, so a length of
               // zero means the copy was lost.
               if (!b->data_files[0]->len) {
                 free_sam_stat_builder(b, 0);
                 return nullptr;
               }
               b->kind = 1;
               b->kernel = kernel;
               // Must cover the feature numbers in the data file, which run from 0 to 5 because of
               // the modulo 6 in small_data_file.
               b->feature_count = 6;
               b->cache_size = 4096;
               // Zero means trained. The builder itself is the result, since the support vectors
               // are left in its fields for the describing function to write.
               if (train_svm_sam_stat_builder(b, nullptr) == 0) return b;
               free_sam_stat_builder(b, 0);
               return nullptr;
             },
             [](void* p) {
               sam_stat_builder* b = (sam_stat_builder*)p;
               // The vector count, rho, coefficients, lengths, indexes and values are all written,
               // so a vector set with one array missing or cut short gives different bytes.
               return written_text([&](FILE* f) {
                 write_uint32_stream(f, b->sv_count);
                 write_float_stream(f, b->rho);
                 write_float_array(f, b->sv_coefficients);
                 write_int_array(f, b->sv_lengths);
                 write_int_array_2d(f, b->sv_indexes);
                 write_float_array_2d(f, b->sv_values);
               });
             },
             [](void* p) { free_sam_stat_builder((sam_stat_builder*)p, 0); }};
    EXPECT_GT(sweep(kernel ? "svm radial" : "svm linear", l), 0u);
  }
}

}  // namespace
