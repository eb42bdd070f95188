// The allocation-failure sweep (oom_sweep.h) over the concept set reader:
// names, offsets, name index, children, relation texts, levels, extraction
// data and attribute tables.
#include <stdlib.h>
#include <unistd.h>

#include "oom_sweep.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_test_util.h"

using namespace oom;

TEST(OutOfMemory, ConceptSetReader) {
  concepts* s = concepts_test::sample_set();
  // The large case tables add only one allocation each, at a high cost per run.
  release_case_mapping(s->extraction->case_mapping, 0);
  s->extraction->case_mapping = nullptr;
  std::string bytes = written_text([&](FILE* out) { write_concepts(out, s); });
  char path[] = "/tmp/oom_concepts_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(write_to_file_concepts(path, s), 1);
  free_concepts(s, 0);
  loader from_stream = stream_loader<concepts>(bytes, read_concepts, [](FILE* out, concepts* x) { write_concepts(out, x); },
                                               [](concepts* x) { free_concepts(x, 0); });
  EXPECT_GT(sweep("read_concepts", from_stream), 100u);
  // The file loader adds its own stream buffer: without it the load goes on.
  loader from_file = from_stream;
  const std::string file = path;
  from_file.load = [file]() -> void* { return load_concepts(file.c_str()); };
  EXPECT_GT(sweep("load_concepts", from_file), 100u);
  unlink(path);
}
