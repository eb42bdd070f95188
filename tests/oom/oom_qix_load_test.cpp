// Allocation failures while an index file is read, and while a whole index
// (table of contents, index file, alphabet, patch, context file) is loaded.
#include <gtest/gtest.h>

#include <string>

#include "search/index/load/qix_load.h"
#include "search/index/load/qix_load_fixture.h"
#include "search/index/core/qix_loader.h"
#include "encoding/byte_string_table/byte_string_table.h"
#include "oom_sweep.h"
#include "scratch_dir.h"

namespace {

qix* read_index(FILE* f) {
  qix* x = new_qix();
  if (x && !read_index_file_qix(f, x)) {
    rm_qix(x, 0);
    return nullptr;
  }
  return x;
}

std::string described(void* p) {
  return oom::written_text([p](FILE* f) { write_index_file_stream_qix(f, (qix*)p); });
}

TEST(OutOfMemory, IndexLoading) {
  using namespace qix_load_fixture;
  qix* x = small_index(3, true);
  std::string bytes = oom::written_text([x](FILE* f) { write_index_file_stream_qix(f, x); });
  rm_qix(x, 0);
  oom::sweep("read_index_file_qix",
             oom::stream_loader<qix>(bytes, read_index, write_index_file_stream_qix, [](qix* q) { rm_qix(q, 0); }));

  // A process byte table already installed keeps the load from making one.
  byte_string_table* saved = get_byte_string_table();
  scratch_dir dir;
  std::string prefix = dir.file("p");
  write_prefix(prefix, 5, false);
  oom::sweep("load_from_loader_qix",
             {[&]() -> void* {
                loader_qix* l = new_loader_qix();
                if (!l) return nullptr;
                set_prefix_loader_qix(l, prefix.c_str());
                qix* q = load_from_loader_qix(l, nullptr, nullptr);
                free_loader_qix(l, 0);
                return q;
              },
              described, [](void* q) { rm_qix((qix*)q, 0); }});
  set_byte_string_table(saved);
}

}  // namespace
