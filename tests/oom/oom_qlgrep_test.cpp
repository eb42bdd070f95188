// The allocation-failure sweep (oom_sweep.h) over the tagging search data
// reader: a version 2 file with every member, the class-list matcher included.
#include "oom_sweep.h"
#include "extract/tag_search/qlgrep.h"
#include "extract/tag_search/qlgrep_test_util.h"

using namespace oom;

TEST(OutOfMemory, TaggingSearchDataReader) {
  std::vector<uint8_t> bytes;
  {
    qlgrep_test::bundle b;
    qlgrep_test::make(b);
    b.classes = qlgrep_test::classes();
    ASSERT_NE(b.classes, nullptr);
    bytes = qlgrep_test::file_bytes(b, 2);
  }
  qlgrep_test::temp_file file(bytes);
  ASSERT_FALSE(file.path.empty());
  loader l;
  l.load = [&]() -> void* { return load_qlgrep_data(file.path.c_str()); };
  l.describe = [](void* d) {
    std::vector<uint8_t> back = qlgrep_test::written_back((qlgrep_data*)d, 2);
    return std::string(back.begin(), back.end());
  };
  l.drop = [](void* d) { free_qlgrep_data((qlgrep_data*)d, 0); };
  EXPECT_GT(sweep("load_qlgrep_data", l), 0u);
}
