// Allocation failures in the compiled rule set's reader and in the build of a
// rules configuration: each fails cleanly (nothing returned, nothing left
// allocated) or gives the complete set.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "mcatrules_layout.h"
#include "oom_sweep.h"
#include "base/regions/plmr.h"
#include "categorize/rule_match/mcatrules.h"
#include "categorize/rule_match/mcatrules_build.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"

namespace {

std::string written_rules(mcatrules* r) {
  return oom::written_text([r](FILE* f) { write_mcatrules(f, r); });
}

}  // namespace


TEST(OutOfMemory, CompiledRuleSetReader) {
  scratch_dir dir;
  mcatrules* r = rules_image::sample_set(dir.write("terms", "big/apple,NYC\npie,PIE\n").c_str());
  std::string bytes = written_rules(r);
  free_mcatrules(r, 0);
  uint64_t points = oom::sweep("read_mcatrules",
                               oom::stream_loader<mcatrules>(bytes, read_mcatrules,
                                                             [](FILE* f, mcatrules* x) { write_mcatrules(f, x); },
                                                             [](mcatrules* x) { free_mcatrules(x, 0); }));
  EXPECT_GT(points, 50u);
}

TEST(OutOfMemory, CompiledRuleSetBuild) {
  scratch_dir dir;
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  ASSERT_NE(t, nullptr);
  std::string tokenizer = dir.file("words.tok");
  ASSERT_EQ(save_tokenizer_o(tokenizer.c_str(), t), 1);
  free_tokenizer_o(t, 0);
  // Two fields, a macro and a position rule: every stage of the build has work to do.
  std::string config = dir.write("rules", "R0:(AND,_a:\"apple\",_b:\"pear\")\nR1:(DIST_3,_a:\"pear\",_qmac:\"@0\")\n");
  uint64_t points = oom::sweep(
      "build_from_config_mcatrules",
      {[&]() -> void* {
         return build_from_config_mcatrules(config.c_str(), tokenizer.c_str(), nullptr, 0, nullptr, nullptr, 0, 2,
                                            nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1, nullptr,
                                            nullptr);
       },
       [](void* p) { return written_rules((mcatrules*)p); },
       [](void* p) { free_mcatrules((mcatrules*)p, 0); }});
  EXPECT_GT(points, 100u);
}

namespace {

// Sweeps the checked rebuild of r's image (laid out in words 64-bit words,
// then released with r), in its own region and in a caller's region.
void sweep_image_rebuild(const char* name, mcatrules* r, size_t words) {
  std::vector<uint64_t> written(words), mapped(words);
  size_t size = rules_image::lay_out_rules(r, (uint8_t*)written.data(), written.size() * 8);
  free_mcatrules(r, 0);
  uint8_t* base = (uint8_t*)mapped.data();
  memcpy(base, written.data(), size);
  image_move move = image_move_between(written.data(), base);
  image_range range{base, base + size};
  // In its own region: the region's blocks are the only allocations.
  uint64_t points = oom::sweep(
      name, {[&]() -> void* { return offset_pointers_in_range_mcatrules((const mcatrules*)base, move, nullptr, range); },
             [](void* p) { return written_rules((mcatrules*)p); },
             [](void* p) { free_mcatrules((mcatrules*)p, -1); }});
  EXPECT_GT(points, 2u) << name;
  // In a caller's region of separate allocations: every record of the copy can fail.
  plmr* region = nullptr;
  points = oom::sweep(
      (std::string(name) + " in a region").c_str(),
      {[&]() -> void* {
         region = new_plmr(0);
         mcatrules* copy = region ? offset_pointers_in_range_mcatrules((const mcatrules*)base, move, region, range)
                                  : nullptr;
         if (!copy && region) free_plmr(region);
         return copy;
       },
       [](void* p) { return written_rules((mcatrules*)p); },
       [&](void* p) {
         free_mcatrules((mcatrules*)p, -1);  // the region holds it
         free_plmr(region);
       }});
  EXPECT_GT(points, 50u) << name;
}

}  // namespace

TEST(OutOfMemory, CompiledRuleSetImageRebuild) {
  scratch_dir dir;
  sweep_image_rebuild("offset_pointers_in_range_mcatrules",
                      rules_image::sample_set(dir.write("terms", "big/apple,NYC\npie,PIE\n").c_str()), 16384);
}

// The concept set a concept link holds is rebuilt into the rule set's region,
// so a failure anywhere inside it leaves nothing behind either.
TEST(OutOfMemory, CompiledRuleSetImageRebuildWithConceptSet) {
  scratch_dir dir;
  sweep_image_rebuild(
      "offset_pointers_in_range_mcatrules with a concept set",
      rules_image::sample_set_with_concepts(dir.write("terms", "big/apple,NYC\npie,PIE\n").c_str()), 1 << 16);
}
