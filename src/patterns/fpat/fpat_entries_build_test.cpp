// Token-path entry files compiled through the entry table: the token path of
// each kind of key (commas, separator items, escapes written as bytes,
// separators between words), invalid escapes, lower-casing, both value modes
// against each other, wildcards, and the temporary files left behind (none).
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "entry_fixture.h"
#include "automata/at_l13/at_l13_list.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_entries.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

typedef std::tuple<int32_t, int32_t, uint32_t> triple;
using build_fn = fpat* (*)(const char*, tokenizer_o*, int32_t, int32_t, int32_t, int32_t);

// The build's temporary files go to a scratch directory that must end empty.
struct temp_dir {
  scratch_dir dir;
  // Means something only while had is true: an unset TMPDIR is not the same as an empty one, and
  // the destructor has to put back whichever it was.
  std::string saved;
  bool had;
  temp_dir() {
    const char* t = getenv("TMPDIR");
    had = t != nullptr;
    if (had) saved = t;
    setenv("TMPDIR", dir.path.c_str(), 1);
    set_quiet_builders(1);
  }
  ~temp_dir() {
    if (had) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    set_quiet_builders(1);
  }
  bool empty() {
    DIR* d = opendir(dir.path.c_str());
    bool none = true;
    while (dirent* e = d ? readdir(d) : nullptr)
      if (e->d_name[0] != '.') none = false;
    if (d) closedir(d);
    return none;
  }
};

// The entry value of a reported pattern value: from the value table in the
// numbered mode, one less than the state type otherwise.
uint32_t entry_value(fpat* d, uint32_t v) { return d->values ? get_number_fpat(v, d) : v - 1; }

// (start, end, entry value) of every byte match in text.
std::vector<triple> byte_matches(fpat* d, const std::string& text) {
  int_array* pos = new_int_array(16);
  int_array* val = new_int_array(8);
  uint32_t n = match_fpat(pos, nullptr, val, text.c_str(), d, FPAT_MATCH_ALL);
  std::vector<triple> out;
  for (uint32_t k = 0; k < n; k++)
    out.emplace_back(get_int_array(pos, 2 * k), get_int_array(pos, 2 * k + 1),
                     entry_value(d, (uint32_t)get_int_array(val, k)));
  free_array(pos);
  free_array(val);
  std::sort(out.begin(), out.end());
  return out;
}

// (first byte, last byte, entry value) of every token-level match in text.
std::vector<triple> token_matches(fpat* d, const std::string& text) {
  int_array* spans = new_int_array(16);
  int_array* offsets = new_int_array(16);
  int_array* val = new_int_array(8);
  fpat_match_buffers* b = new_match_buffers_fpat();
  uint32_t n = match_tokens_fpat(spans, offsets, nullptr, val, text.c_str(), FPAT_MATCH_ALL, d, b);
  std::vector<triple> out;
  for (uint32_t k = 0; k < n; k++)
    out.emplace_back(get_int_array(offsets, 2 * k), get_int_array(offsets, 2 * k + 1),
                     entry_value(d, (uint32_t)get_int_array(val, k)));
  free_match_buffers_fpat(b, 0);
  free_array(spans);
  free_array(offsets);
  free_array(val);
  std::sort(out.begin(), out.end());
  return out;
}

// One build from entry text. tmp is the first member, so TMPDIR already points to the scratch
// directory when the constructor body builds, and the destructor body can still look into that
// directory.
struct built {
  temp_dir tmp;
  std::string entries;
  tokenizer_o* tokenizer;
  fpat* d = nullptr;
  built(const std::string& text, const char* charset, int32_t wildcard, int32_t numbered, int32_t lower) {
    // Appending to the directory path without a slash keeps the input file out of what empty()
    // counts.
    entries = tmp.dir.path + ".entries";
    write_file_text(entries, text);
    tokenizer = new_charset_from_str_tokenizer_o(charset);
    // The four int32_t arguments share a type, so the compiler cannot catch a swap: wildcard comes
    // first, then numbered, a constant 0 and lower.
    d = slot_fn<build_fn>(499)(entries.c_str(), tokenizer, wildcard, numbered, 0, lower);
  }
  ~built() {
    // This check runs after failed builds too, so it covers their clean-up as well. The dictionary
    // shares the tokenizer and is therefore freed before it.
    EXPECT_TRUE(tmp.empty());
    free_fpat(d, 0);
    tokenizer->free(tokenizer, 0);
    unlink(entries.c_str());
  }
};

constexpr const char* WORDS = "[A-Za-z0-9]";

TEST(FpatEntryBuild, TokenPathsOfKeys) {
  capture_errors errors;
  struct row {
    const char* line;
    const char* charset;
    std::string path;  // as matched: escapes decoded
    uint32_t value;
    int separator;     // entry of the separators table set, or -1
  };
  // In a path "/" closes each token, so a literal slash is written as a space and s: x/y becomes
  // "/x/ s/y/". A plain space only splits words, while a tab written as an escape is a token of
  // its own. So is \x41, though A is in the charset: a\x41 gives "/a/A/", not "/aA/". The last
  // comma starts the value, so "a,b,7" has the key "a,b" and the value 7.
  const row rows[] = {
      {"a,b,7\n", "[a-z,]", "/a,b/", 7, -1},
      {"x/y,47\n", WORDS, "/x/ s/y/", 47, '/'},
      {"\\x2fz,3\n", WORDS, "/ s/z/", 3, '/'},
      {"/z,3\n", WORDS, "/ s/z/", 3, '/'},
      {"new york\\tcity,5\r\n", WORDS, "/new/york/\t/city/", 5, '\t'},
      {"a\\\\b,2\n", WORDS, "/a/\\/b/", 2, '\\'},
      {"a\\x41,9\n", WORDS, "/a/A/", 9, 'A'},
      {"Big Apple,11\n", WORDS, "/Big/Apple/", 11, -1},
  };
  for (int numbered = 0; numbered < 2; numbered++) {
    for (const row& r : rows) {
      // An empty line and a line without a comma surround the real entry; both must be skipped
      // without an error and without changing the single match.
      built b(std::string("\n") + r.line + "no comma here\n", r.charset, 0, numbered, 0);
      ASSERT_NE(b.d, nullptr) << r.line;
      EXPECT_EQ(byte_matches(b.d, r.path), (std::vector<triple>{{0, (int32_t)r.path.size() - 1, r.value}}))
          << r.line << " numbered " << numbered;
      EXPECT_EQ(b.d->has_separators, r.separator >= 0 ? 1u : 0u) << r.line;
      if (r.separator >= 0 && b.d->separators) {
        EXPECT_NE(b.d->separators[r.separator], 0) << r.line;
      }
      EXPECT_EQ(b.d->tokenizer, b.tokenizer);
      EXPECT_EQ(b.tokenizer->ref_count, 2u);
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST(FpatEntryBuild, InvalidEscapesGiveNone) {
  capture_errors errors;
  // The faults are an unknown escape letter, \x with one hex digit, and a backslash with only the
  // comma after it. The second text starts with a valid line, so one bad line voids the whole
  // file.
  for (const char* text : {"ab\\q,1\n", "fine,1\nab\\x4,2\n", "trailing\\,1\n"}) {
    for (int numbered = 0; numbered < 2; numbered++) {
      built b(text, WORDS, 0, numbered, 0);
      EXPECT_EQ(b.d, nullptr) << text;
      EXPECT_EQ(b.tokenizer->ref_count, 0u);
    }
  }
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(slot_fn<build_fn>(499)("/nonexistent/entries", nullptr, 0, 0, 0, 0), nullptr);
}

TEST(FpatEntryBuild, ModesMatchAlikeOverText) {
  capture_errors errors;
  const std::string entries =
      "new york,1\nyork,2\nnew york city,3\nNew Jersey,4\nx/y,5\ncity\\tmap,6\n";
  const std::string text = "I love New York city; new york city\tmap and x/y, NEW jersey";
  for (int lower = 0; lower < 2; lower++) {
    built plain(entries, WORDS, 0, 0, lower);
    // Two fixtures live at once: this one saves the first one's scratch path as the old TMPDIR,
    // and destruction in reverse order puts both values back.
    built numbered(entries, WORDS, 0, 1, lower);
    ASSERT_NE(plain.d, nullptr);
    ASSERT_NE(numbered.d, nullptr);
    EXPECT_EQ(plain.d->lowercase, (uint32_t)lower);
    std::vector<triple> want;
    if (lower)
      want = {{7, 14, 1}, {7, 19, 3}, {11, 14, 2}, {22, 29, 1}, {22, 34, 3}, {26, 29, 2}, {31, 38, 6}, {44, 46, 5}};
    else
      want = {{22, 29, 1}, {22, 34, 3}, {26, 29, 2}, {31, 38, 6}, {44, 46, 5}};
    // The lower-casing dictionaries are matched over lower-cased text.
    std::string t = text;
    // Lower-casing this ASCII text keeps its length, so the byte positions are the same in both
    // rounds.
    if (lower) std::transform(t.begin(), t.end(), t.begin(), [](char c) { return (char)tolower(c); });
    if (lower) want.push_back({49, 58, 4});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(token_matches(plain.d, t), want) << "lower " << lower;
    EXPECT_EQ(token_matches(numbered.d, t), want) << "lower " << lower;
  }
  EXPECT_TRUE(errors.empty());
}

// The charset includes "?", so te?t stays one token. In the key "?" stands for a letter, not for
// itself: the literal te?t at byte 5 is no match. With lower set the class has no ASCII capitals,
// and the text is not lower-cased here, so teXt at byte 10 drops out too.
TEST(FpatEntryBuild, WildcardsMatchOneLetter) {
  capture_errors errors;
  for (int lower = 0; lower < 2; lower++) {
    // The numbered flag is ignored with wildcards.
    built b("te?t,3\n", "[A-Za-z?]", 1, 1, lower);
    ASSERT_NE(b.d, nullptr);
    EXPECT_EQ(b.d->values, nullptr);
    EXPECT_EQ(byte_matches(b.d, "/te\xe7t/").size(), 1u);
    EXPECT_EQ(token_matches(b.d, "test te?t teXt text"),
              lower ? (std::vector<triple>{{0, 3, 3}, {15, 18, 3}})
                    : (std::vector<triple>{{0, 3, 3}, {10, 13, 3}, {15, 18, 3}}));
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace
