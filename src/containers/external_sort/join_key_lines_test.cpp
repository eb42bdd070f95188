// Joining the lines of a sorted key,value file by key.
#include "containers/external_sort/join_key_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "scratch_dir.h"
#include "test_support.h"

namespace {

TEST(JoinKeyLines, JoinsRunsOfOneKey) {
  scratch_dir dir;
  capture_errors errors;
  std::string in = dir.path + "/in", out = dir.path + "/out";
  // Covers a CR LF ending, a key that is a prefix of the next, skipped lines, and a value
  // containing commas. The final "a" is not next to the first run, so it gets its own line.
  write_file_text(in, "a,1\na,2\r\nab,3\nno comma\n\nb,x,y\nb,z\na,4\n");
  EXPECT_EQ(0, join_key_lines(in.c_str(), out.c_str()));
  EXPECT_EQ("a,1,2\nab,3\nb,x,y,z\na,4\n", file_text(out));
  EXPECT_TRUE(errors.empty());
  // A missing input is reported once.
  EXPECT_EQ(-1, join_key_lines((dir.path + "/missing").c_str(), out.c_str()));
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ(dir.path + "/missing: cannot open file", errors[0].second);
}

}  // namespace
