// Allocation failures while a loaded index drops documents or takes boolean
// updates: the rewrite stops with nothing left allocated, or gives the whole
// result (its files and tables as a run without failure writes them).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/rewrite/qix_rewrite.h"
#include "search/index/rewrite/qix_rewrite_fixture.h"
#include "oom_sweep.h"
#include "scratch_dir.h"

namespace {

// The index is written to a temporary file and read back as a string. ftell right after the write
// gives the length to read, which is why it comes before rewind; an empty result skips the read.
std::string tables(qix* x) {
  FILE* f = tmpfile();
  write_index_file_stream_qix(f, x);
  std::string out((size_t)ftell(f), '\0');
  rewind(f);
  if (!out.empty()) {
    EXPECT_EQ(fread(&out[0], 1, out.size(), f), out.size());
  }
  fclose(f);
  return out;
}

TEST(OutOfMemory, IndexRewrites) {
  scratch_dir dir;
  std::string prefix = dir.file("idx");
  testing::internal::CaptureStdout();
  ASSERT_EQ(rewrite_fixture::build(dir.path, prefix, 2), 1);
  testing::internal::GetCapturedStdout();
  std::string out = dir.file("out");
  // Both input files are written once and only read by the runs, while the files under out are
  // written by the rewrites.
  std::string list = dir.write("list", "dup\nb\n"), updates = dir.write("upd", "a <== lang:fr\nlang:en\n");
  auto describe = [&](void* p) {
    // The runs share the out path, so its files have to be read while p is the latest result; the
    // next run replaces them.
    return file_text(out + ".toc") + file_text(out + ".alph") + file_text(out + ".ctx") + tables((qix*)p);
  };
  auto drop = [](void* p) { rm_qix((qix*)p, 0); };
  testing::internal::CaptureStderr();
  oom::sweep("delete_docs_counted_qix",
             {[&]() -> void* {
                // The rewrite changes x itself and x is also the result, so each run needs a
                // freshly loaded index. A failed load and a failed rewrite end in the same
                // cleanup.
                qix* x = rewrite_fixture::load(prefix);
                if (x && delete_docs_counted_qix(x, list.c_str(), out.c_str(), 1, 0)) return x;
                rm_qix(x, 0);
                return nullptr;
              },
              describe, drop},
             20, 30);
  oom::sweep("update_bool_terms_qix",
             {[&]() -> void* {
                qix* x = rewrite_fixture::load(prefix);
                if (x && update_bool_terms_qix(x, updates.c_str(), out.c_str(), nullptr)) return x;
                rm_qix(x, 0);
                return nullptr;
              },
              describe, drop},
             20, 30);
  testing::internal::GetCapturedStderr();
}

}  // namespace
