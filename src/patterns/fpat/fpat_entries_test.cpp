// Entry normalisation into token paths: wildcards attached or apart, open
// ends, escapes, commas in keys and values, keys without tokens, and files
// that cannot be opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "patterns/fpat/fpat_entries.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "test_support.h"

namespace {

// The normaliser works on paths, so the text goes in and out through two temporary files; mkstemp
// serves only to reserve their names.
std::string normalized(const std::string& input, const char* charset, const char* marker = nullptr) {
  char in[] = "/tmp/fpat_entries_in_XXXXXX";
  char out[] = "/tmp/fpat_entries_out_XXXXXX";
  close(mkstemp(in));
  close(mkstemp(out));
  // The unnamed stream is closed at the end of this statement, so the text is written out before
  // the normaliser opens the file.
  std::ofstream(in) << input;
  tokenizer_o* t = new_charset_from_str_tokenizer_o(charset);
  EXPECT_EQ(normalize_entries_clmatcher_fpat(out, in, t, nullptr, marker), 1);
  t->free(t, 0);
  std::stringstream got;
  got << std::ifstream(out).rdbuf();
  unlink(in);
  unlink(out);
  return got.str();
}

TEST(FpatEntries, TokenPathsOfEntryLines) {
  capture_errors errors;
  struct row {
    const char* line;
    const char* charset;
    std::string want;
  };
  const char* words = "[A-Za-z0-9]";
  // A "*" at an end of the key leaves out the slash on that side: "*york" gives "york/". A "?"
  // becomes byte 1F, inside the token when attached and a token of its own after a space. A comma
  // that stays in the key is written \c.
  const row rows[] = {
      {"new york?,LOC\n", words, "/new/york\x1f/,LOC\n"},
      {"new york ?,LOC\n", words, "/new/york/\x1f/,LOC\n"},
      {"*york,LOC\n", words, "york/,LOC\n"},
      {"*abc*,3\n", words, "abc,3\n"},
      {"\\?x,1\n", "[A-Za-z0-9?]", "/?x/,1\n"},
      {"x,y,z\n", "[A-Za-z0-9,]", "/x\\cy/,z\n"},
      {"a/b,1\n", "[A-Za-z0-9/]", "/a sb/,1\n"},
      {"   ,7\n", words, ""},
      {"\n\nno comma\n", words, ""},
      {"a,b?\r\n", words, "/a/,bZXWQMARKZQJ\n"},
      {"#abc#,2\n", words, "abc,2\n"},
  };
  // The marker "#" is passed only for the row that starts with it, where it opens both ends as "*"
  // does.
  for (const row& r : rows)
    EXPECT_EQ(normalized(r.line, r.charset, r.line[0] == '#' ? "#" : nullptr), r.want) << r.line;
  EXPECT_TRUE(errors.empty());
}

TEST(FpatEntries, FilesThatCannotBeOpened) {
  capture_errors errors;
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-z]");
  EXPECT_EQ(normalize_entries_clmatcher_fpat("/tmp/fpat_entries_unused", "/nonexistent/in", t, nullptr, nullptr), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Unable to open /nonexistent/in."}));
  char in[] = "/tmp/fpat_entries_in_XXXXXX";
  close(mkstemp(in));
  // The input exists this time, so the failure comes from the output path; errors keeps the first
  // report, hence two.
  EXPECT_EQ(normalize_entries_clmatcher_fpat("/nonexistent/dir/out", in, t, nullptr, nullptr), 0);
  EXPECT_EQ(errors.size(), 2u);
  unlink(in);
  t->free(t, 0);
}

}  // namespace
