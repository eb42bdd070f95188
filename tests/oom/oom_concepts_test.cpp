// The allocation-failure sweep (oom_sweep.h) over the concept set reader:
// names, offsets, name index, children, relation texts, levels, extraction
// data and attribute tables.
#include "oom_sweep.h"
#include "qbtcat/concepts/concepts.h"
#include "qbtcat/concepts/concepts_test_util.h"

using namespace oom;

TEST(OutOfMemory, ConceptSetReader) {
  concepts* s = concepts_test::sample_set();
  // The large case tables add only one allocation each, at a high cost per run.
  release_case_mapping(s->extraction->case_mapping, 0);
  s->extraction->case_mapping = nullptr;
  std::string bytes = written_text([&](FILE* out) { write_concepts(out, s); });
  free_concepts(s, 0);
  EXPECT_GT(sweep("read_concepts", stream_loader<concepts>(bytes, read_concepts,
                                                           [](FILE* out, concepts* x) { write_concepts(out, x); },
                                                           [](concepts* x) { free_concepts(x, 0); })),
            100u);
}
