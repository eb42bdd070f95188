// Allocation failures in the compiled rule set's reader and in the build of a
// rules configuration: each fails cleanly (nothing returned, nothing left
// allocated) or gives the complete set.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "mcatrules_layout.h"
#include "oom_sweep.h"
#include "qbtcat/mcatrules/mcatrules.h"
#include "qbtcat/mcatrules/mcatrules_build.h"
#include "qbtkzo/tokenizer_o/tokenizer_ops.h"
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
