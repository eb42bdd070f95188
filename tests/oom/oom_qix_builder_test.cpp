// Allocation failures while a builder state file is read, a builder is made
// from options, and a term chunk is read back: a clean failure or a complete
// object at every failure point.
#include <gtest/gtest.h>

#include <string>

#include "search/index/records/qix_chunks.h"
#include "search/index/core/qix.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "oom_sweep.h"
#include "containers/string_map/string_map.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"

namespace {

using oom::sweep;
using namespace builder_fixture;

// Gives the builder's written state as bytes, used both as the input of the reader sweep and to
// compare builders. The file position right after writing is the length, so it is taken before the
// rewind. The temporary file disappears when it is closed.
std::string state_of(qix_builder* b) {
  FILE* f = tmpfile();
  write_qix_builder(b, f);
  std::string bytes((size_t)ftell(f), '\0');
  rewind(f);
  if (!bytes.empty()) (void)!fread(&bytes[0], 1, bytes.size(), f);
  fclose(f);
  return bytes;
}

TEST(OutOfMemory, BuilderStateAndChunks) {
  scratch_dir dir;
  std::string fields = dir.write("fields", CONFIG);
  std::string list = write_corpus(dir, "list", 0, 3);
  // These options are used twice, for the builder made here and for the map given to
  // new_qix_builder below. The prefix also names the chunk that the last sweep reads back, so the
  // build has to run first.
  auto options = std::vector<std::pair<std::string, std::string>>{
      {"-fields", fields}, {"-ext", "xml xml"}, {"-list", list}, {"-prefix", dir.file("b")}, {"-ctx", "2"},
      {"-x_coord_field", "x"}, {"-chunk_only", ""}};
  testing::internal::CaptureStdout();
  qix_builder* b = make_builder(options);
  ASSERT_NE(b, nullptr);
  start_build_qix_builder(b);
  add_collection(b);
  // Error messages are dropped only while the build ends; the default handler is back before the
  // sweeps begin.
  set_error_handler([](uint32_t, const char*) {});
  rm_qix(end_build_qix_builder(b, 1, nullptr, nullptr), 0);
  restore_default_error_handler();
  testing::internal::GetCapturedStdout();
  // The builder outlives the index that ending the build returned, and its state is taken after
  // that end, just before it is freed.
  std::string bytes = state_of(b);
  free_qix_builder(b, 0);

  // Reading makes a whole builder per point: a lighter sample.
  sweep("read_qix_builder",
        oom::stream_loader<qix_builder>(
            bytes, [](FILE* f) { return read_qix_builder(f, 1000); }, [](FILE* f, qix_builder* x) { write_qix_builder(x, f); },
            [](qix_builder* x) { free_qix_builder(x, 0); }),
        10, 30);

  // The load callback reads this map at each failure point, so it is released only after the
  // sweep.
  string_map* m = new_string_map();
  for (auto& o : options) set_value_string_map(m, o.first.c_str(), o.second.c_str());
  sweep("new_qix_builder",
        {[&]() -> void* { return new_qix_builder(nullptr, m); },
         [](void* p) { return state_of((qix_builder*)p); }, [](void* p) { free_qix_builder((qix_builder*)p, 0); }},
        10, 30);
  release_string_map(m, 0);

  // The chunk written above, read term by term.
  std::string prefix = dir.file("b");
  sweep("read_next_term_qix_chunk_reader",
        {[&]() -> void* {
           qix_chunk_reader* r = open_qix_chunk_reader(prefix.c_str(), 0);
           if (!r) return nullptr;
           d_string* all = new_d_string(64);
           bool ok = all != nullptr;
           while (ok && read_next_term_qix_chunk_reader(r, nullptr)) {
             uint64_t before = all->len;
             append_bytes_d_string(all, r->records->buf, r->length);
             // A lost append shows only in the length: with 100 bytes held and a record of 20,
             // anything but 120 afterwards means the text is incomplete.
             ok = all->len == before + r->length;
           }
           // The loop ends in the same way at the last term and on a read failure, so the reader's
           // failed flag tells them apart. It has to be read before the reader is freed.
           bool complete = ok && !r->failed;
           free_qix_chunk_reader(r, 0);
           if (!complete) {
             free_d_string(all);
             return nullptr;
           }
           return all;
         },
         [](void* p) { return std::string(((d_string*)p)->buf, ((d_string*)p)->len); },
         [](void* p) { free_d_string((d_string*)p); }});
}

}  // namespace
