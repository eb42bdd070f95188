// The allocation-failure sweep (oom_sweep.h) over the concept set build of a
// small configuration: a matcher, a grammar over it, a relation, an empty
// concept with a child and a regular expression.
#include "oom_sweep.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_build.h"
#include "extract/concepts/concepts_build_test_util.h"
#include "scoped_env.h"

using namespace oom;

TEST(OutOfMemory, ConceptSetBuild) {
  concepts_build_test::resources r;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  std::string g = r.write("g.txt", "#ROOT *S\n*S = !verb\n");
  std::string re = r.write("re.txt", "__REGEX__\nw[a-z]+k,\n");
  std::string config = r.write("small.cfg", r.head() + "CONCEPT=Top/verb:MATCHER:" + r.matcher +
                                                "\nEMPTY_CONCEPT=Top/X\nCONCEPT=Top/X/go:GRAMMAR:" + g +
                                                "\nCONCEPT=Top:MATCHER:" + r.matcher + "\nRELATION=acts:GRAMMAR:" + g +
                                                ":a, b\nCONCEPT=move:REGEX:" + re + "\n");
  std::string prefix = r.file("small");
  loader l;
  l.load = [&]() -> void* { return build_from_config_concepts(config.c_str(), prefix.c_str()); };
  l.describe = [](void* x) { return written_text([&](FILE* out) { write_concepts(out, (concepts*)x); }); };
  l.drop = [](void* x) { free_concepts((concepts*)x, 0); };
  // Allocations 297-301 once left an unrecorded parent entry's list behind.
  std::vector<uint64_t> past_faults;
  for (uint64_t k = 290; k <= 305; k++) past_faults.push_back(k);
  EXPECT_GT(sweep("build_from_config_concepts", l, SAMPLE_DENSE, SAMPLE_SPREAD, past_faults), 100u);
}
