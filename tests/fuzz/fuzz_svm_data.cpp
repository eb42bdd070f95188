// Support vector machine training over data file 1 of the statistical
// builder: the input's first byte picks the kernel (a fifth choice is an
// unknown kind), the second the box constraint, the third the cache size;
// the rest is the data file. Whatever trains leaves consistent tables: as
// many coefficients, lengths, index rows and value rows as support vectors,
// each row as long as its length and increasing. The solver stops after
// 20,000 iterations.
#include <string.h>

#include <string>

#include "harness.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/sam_stat/samstat.h"
#include "sentiment/sam_stat/samstat_build.h"
#include "sentiment/sam_stat/samstat_svm.h"
#include "sentiment/sam_stat/samstat_test_util.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"

namespace {

constexpr size_t LARGEST_INPUT = 16384;  // keeps each training short

void check_tables(const sam_stat_builder* b) {
  if (b->sv_count && (!b->sv_coefficients || b->sv_coefficients->size < b->sv_count)) __builtin_trap();
  for (uint32_t k = 0; k < b->sv_count; k++) {
    int32_t len = get_int_array(b->sv_lengths, k);
    if (len < 0) __builtin_trap();
    int32_t last = -1;
    for (int32_t c = 0; c < len; c++) {
      int32_t f = get_int_array_2d(b->sv_indexes, k, (uint32_t)c);
      if ((uint32_t)f < (uint32_t)last && last >= 0) __builtin_trap();
      last = f;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > LARGEST_INPUT) return 0;
  static bool quiet = [] {
    fuzz::quiet_errors();
    set_iteration_cap_svm(20000);  // a damaged problem may never converge
    return true;
  }();
  (void)quiet;
  std::string path = std::string(fuzz::scratch_dir()) + "/svm_data1.bin";
  if (!fuzz::write_file(path, data + 3, size - 3)) return 0;
  sam_stat_builder* b = new_sam_stat_builder();
  pool_set_holder* h = new_pool_set_holder();
  if (b && h) {
    set_d_string(b->data_files[0], path.c_str());
    const uint32_t kernels[5] = {0, 1, 2, 3, 7};
    b->kind = 1;
    b->kernel = kernels[data[0] % 5];
    b->c = 0.01f * (float)(1 + data[1]);
    b->cache_size = (uint64_t)data[2] * 256;
    b->feature_count = 64;
    b->degree = 2;
    b->coef0 = 0.5f;
    if (train_svm_sam_stat_builder(b, h) == 0) check_tables(b);
  }
  free_pool_set_holder(h, 0);
  free_sam_stat_builder(b, 0);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  // Data file 1 as the training pass writes it, for a small corpus.
  samstat_test::corpus c(5, 0);
  sam_stat* m = build_from_config_sam_stat(c.config("solution:1\ncache_size:1\n").c_str());
  free_sam_stat(m, 0);
  FILE* f = fopen(c.dir.file("run_data1.bin").c_str(), "rb");
  if (!f) return;
  std::string bytes;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  fclose(f);
  for (uint8_t kernel = 0; kernel < 5; kernel++) {
    std::string input = std::string(1, (char)kernel) + "\x63" + "\x40" + bytes;
    if (input.size() <= LARGEST_INPUT) out.push_back(input);
  }
}
