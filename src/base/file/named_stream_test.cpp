#include "base/file/named_stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "base/dstring/d_string.h"
#include "scratch_dir.h"

namespace {

TEST(NamedStream, RemembersItsNameAndReadsLines) {
  scratch_dir d;
  std::string p = d.path + "/lines";
  FILE* f = fopen(p.c_str(), "w");
  fputs("one\r\ntwo\n", f);
  fclose(f);

  EXPECT_EQ(open_named_stream((d.path + "/missing").c_str(), "r"), nullptr);
  named_stream* ns = open_named_stream((d.path + "\\lines").c_str(), "r");
  ASSERT_NE(ns, nullptr);
  EXPECT_EQ(ns->ref_count, 0u);
  EXPECT_EQ(ns->owner, 0u);
  EXPECT_EQ(ns->is_open, 1);
  EXPECT_EQ(std::string(ns->path->buf), d.path + "\\lines");
  EXPECT_STREQ(ns->mode->buf, "r");
  d_string* line = new_d_string(1);
  EXPECT_EQ(read_line_named_stream(line, ns), 1);
  EXPECT_STREQ(line->buf, "one");
  EXPECT_EQ(read_line_named_stream(line, ns), 1);
  EXPECT_STREQ(line->buf, "two");
  EXPECT_EQ(read_line_named_stream(line, ns), 0);

  // A record shared by a second holder outlives the first close.
  ns->ref_count = 2;
  EXPECT_EQ(close_named_stream(ns), 0);
  EXPECT_EQ(ns->is_open, 0);
  EXPECT_EQ(ns->ref_count, 1u);
  EXPECT_EQ(read_line_named_stream(line, ns), 0);
  EXPECT_EQ(close_named_stream(ns), 0);  // not open any more: frees the record

  // A record of another owner is left to it.
  ns = open_named_stream(p.c_str(), "rb");
  ns->owner = 7;
  EXPECT_EQ(close_named_stream(ns), 0);
  EXPECT_EQ(ns->is_open, 0);
  ns->owner = 0;
  close_named_stream(ns);
  free_d_string(line);
}

}  // namespace
