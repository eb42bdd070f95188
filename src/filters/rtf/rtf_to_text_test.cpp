/*
 * Checks the RTF to text conversion from outside: RTF strings go in, and the UTF-8 text, the
 * returned length and the warnings that reach the error reporter are compared with what is
 * expected. Most inputs sit in one table that a single loop runs through, reusing one output
 * string and one error capture that are reset before each conversion. Further tests cover data cut
 * short, deep nesting and control words applied straight to a reader. The last test converts a
 * document written by pandoc and compares its words with the Markdown source and with unrtf's
 * output, as far as those programs are installed.
 */
#include "filters/rtf/rtf_to_text.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// An empty expected has two meanings that ok tells apart: with ok true the data was read to its
// end and held no text, with ok false reading stopped or the groups did not balance. The warning
// differs accordingly.
struct rtf_case {
  std::string rtf;
  std::string expected;  // "" with ok false: the conversion fails
  bool ok;
};

TEST(RtfFilter, ConvertsOrFailsCleanly) {
  // Forty letters overrun the reader's 30-byte word buffer, so the word must be consumed whole and
  // match no row, without its tail leaking into the text.
  const std::string long_word(40, 'q');
  // Thirty digits saturate the parameter at 2147483647. After \b or \li that changes no text, but
  // after \bin the count swallows the rest of the data, closing brace included, so the group stays
  // open and the case fails.
  const std::string long_number(30, '7');
  const rtf_case cases[] = {
      {"{\\rtf1 one\\par two}", "one\ntwo", true},
      {"{\\rtf1 a{\\*\\unknownword hidden}b}", "ab", true},
      {"{\\rtf1 a{\\unknownword kept}b}", "akeptb", true},
      {"{\\rtf1 a{\\*\\b bold}b}", "aboldb", true},
      {"{\\rtf1 \\'e9\\'E9\\'C9}", "\xC3\xA9\xC3\xA9\xC3\x89", true},
      {"{\\rtf1 \\'ff\\'Fa}", "\xC3\xBF\xC3\xBA", true},  // a lower-case f is a digit too
      {"{\\rtf1 \\'80\\'93q\\'94}", "\xE2\x82\xAC\xE2\x80\x9Cq\xE2\x80\x9D", true},
      {"{\\rtf1\\ansi\\ansicpg1250 \\'b3\\'f3d\\'9f}", "\xC5\x82\xC3\xB3" "d\xC5\xBA", true},
      {"{\\rtf1\\ansi\\ansicpg1251 \\'c4\\'e0}", "\xD0\x94\xD0\xB0", true},
      {"{\\rtf1 caf\\u233?s}", "caf\xC3\xA9s", true},
      {"{\\rtf1 \\u-3913?\\u322\\'b3x}", "\xEF\x82\xB7\xC5\x82x", true},
      {"{\\rtf1\\uc2 \\u233\\'e9\\'e9x{\\uc0\\u233}\\u233??}", "\xC3\xA9x\xC3\xA9\xC3\xA9", true},
      {"{\\rtf1 {\\u233}?}", "\xC3\xA9?", true},  // a group's end ends the fallback
      {"{\\rtf1 \\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80", true},
      {"{\\rtf1 \\u233\\par x}", "\xC3\xA9x", true},
      {"{\\rtf1 a\\u8?\\u12?\\u9?b}", "a\tb", true},  // dropped controls stay dropped as \uN
      {"{\\rtf1{\\fonttbl{\\f0\\froman Times;}{\\f1 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}x}", "x", true},
      {"{\\rtf1{\\info{\\title T}{\\author A}}{\\header H}{\\footnote F}body}", "body", true},
      {"{\\rtf1\\ansi\\ansicpg1252\\uc1 x}", "x", true},
      {"{\\rtf1 \\bin4 {\\}xy}", "{\\}xy", true},
      {"{\\rtf1 {\\pict\\bin2 }{}x}", "x", true},
      {"{\\rtf1 \\bin0 ab}", "ab", true},
      {"{\\rtf1 \\{\\}\\\\ \\ldblquote q\\rdblquote\\tab t}", "{}\\ \"q\"\tt", true},
      {"{\\rtf1 a\r\nb\\\nc}", "ab\nc", true},
      {"{\\rtf1 \\'07\\'0b\\'0c\\'08x}", "x", true},
      {"{\\rtf1 a\\'01\\'1f\\'7f\\u2?\\u31?b\\'09c}", "ab\tc", true},  // no control code is text
      {"{\\rtf1 \\b\\i bold {\\ul under} \\b0 plain\\qc\\li-720 x}", "bold under plainx", true},
      {"{\\rtf1 \\" + long_word + " x}", "x", true},
      {"{\\rtf1 \\*\\" + long_word + " y}z", "z", true},
      {"{\\rtf1 {\\*\\" + long_word + " y}z}", "z", true},
      {"{\\rtf1 \\b" + long_number + " x}", "x", true},
      {"{\\rtf1 \\li-" + long_number + " x}", "x", true},
      {"{\\rtf1 \\bin" + long_number + " x}", "", false},
      {"{\\rtf1 x}}", "", false},
      {"{\\rtf1 x", "", false},
      {"}{", "", false},
      {"{\\rtf1 x\\", "", false},
      {"{\\rtf1 \\par-", "", false},
      {"{\\rtf1 \\'zz}", "", false},
      {"{\\rtf1 \\'e}", "", true},
      // Breaks inside a paragraph keep the words apart.
      {"{\\rtf1\\ansi one\\line two\\line three\\par four}", "one\ntwo\nthree\nfour", true},
      {"{\\rtf1 a\\cell b\\cell\\row c\\page d\\sect e\\column f 10\\~kg}", "a\tb\t\nc\nd\ne\nf 10 kg", true},
      // A font's character set chooses the code page of its bytes, whatever
      // the document's; a group's end gives the font back.
      {"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times;}{\\f1\\fswiss\\fcharset204 "
       "Arial;}}\\f1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 {\\f0 caf\\'e9} \\'ec\\'e8\\'f0}",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 caf\xC3\xA9 \xD0\xBC\xD0\xB8\xD1\x80", true},
      {"{\\rtf1\\ansi\\deff1{\\fonttbl\\f0\\fnil Times;\\f1\\fnil\\fcharset238 Arial;}\\'b3\\'f3d\\'9f}",
       "\xC5\x82\xC3\xB3" "d\xC5\xBA", true},
      {"{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 Times;}}\\f0 \\'c4\\'e0}", "\xD0\x94\xD0\xB0", true},
      {"plain text", "plain text", true},
      {"", "", true},
  };
  capture_errors errors;
  d_string_holder out(8);
  for (const rtf_case& c : cases) {
    // Old content shows that the output is emptied on each path, including failures and the empty
    // input that returns before anything is read.
    set_d_string(out.s, "stale");
    errors.clear();
    uint32_t n = convert_rtf_to_text(out.s, c.rtf.data(), (uint32_t)c.rtf.size());
    EXPECT_EQ(out.text(), c.expected) << c.rtf;
    EXPECT_EQ(n, c.expected.size()) << c.rtf;
    if (!c.ok) {
      EXPECT_EQ(out.s->len, 0u) << c.rtf;
    }
    // No text comes with one warning that says why; text comes with none.
    if (c.expected.empty()) {
      // An assertion rather than an expectation, because the lines below index errors[0].
      ASSERT_EQ(errors.size(), 1u) << c.rtf;
      EXPECT_EQ(errors[0].first, 1u) << c.rtf;
      const std::string& why = errors[0].second;
      // A half escape such as \'e} belongs to the first kind: the group's end restores the input
      // state saved at its start, so the lone digit is dropped, nothing is written and the groups
      // still balance.
      EXPECT_TRUE(c.ok ? why == "RTF document holds no text." : why.find(". No text read.") != std::string::npos)
          << c.rtf << ": " << why;
    } else {
      EXPECT_TRUE(errors.empty()) << c.rtf;
    }
  }
  // A code page without a table is read as 1252, and said so.
  errors.clear();
  const std::string cp437 = "{\\rtf1\\ansi\\ansicpg437 \\'e9}";
  EXPECT_EQ(convert_rtf_to_text(out.s, cp437.data(), (uint32_t)cp437.size()), 2u);
  EXPECT_EQ(out.text(), "\xC3\xA9");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Code page 437 unsupported. Results will be sub-optimal.");
  // So is a font whose character set has no table here, once, when its bytes are read.
  errors.clear();
  const std::string greek = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset161 Arial;}}\\f0 \\'e1\\'e2 x\\'e3}";
  // Three bytes above 127 become two UTF-8 bytes each, and the space and the x one each: 3 * 2 + 2
  // = 8. The reader keeps the first unread character set it meets, hence one warning for three
  // such bytes.
  EXPECT_EQ(convert_rtf_to_text(out.s, greek.data(), (uint32_t)greek.size()), 8u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second,
            "Font character set 161 unsupported: read in the document's code page. Results will be sub-optimal.");
  const char* const messages[][2] = {{"{\\rtf1 x}}", "Unbalanced RTF groups. No text read."},
                                     {"{\\rtf1 x\\", "RTF data ends inside a control word. No text read."},
                                     {"{\\rtf1 \\'zz}", "Bad hexadecimal escape in RTF data. No text read."}};
  for (const auto& m : messages) {
    errors.clear();
    convert_rtf_to_text(out.s, m[0], (uint32_t)strlen(m[0]));
    ASSERT_EQ(errors.size(), 1u) << m[0];
    EXPECT_EQ(errors[0].second, m[1]);
  }
}

TEST(RtfFilter, ReadsNothingPastTheLength) {
  // The length cuts the data inside a control word and inside an escape.
  const char data[] = "{\\rtf1 ab}\\par";
  d_string_holder out(8);
  // The first 10 bytes end just after the closing brace. Reading on into \par would add a line
  // feed and give 3.
  EXPECT_EQ(convert_rtf_to_text(out.s, data, 10), 2u);
  EXPECT_EQ(out.text(), "ab");
  std::string cut = "{\\rtf1 ab\\'e9}";
  // The loop stops short of the whole string, so no prefix has its closing brace and none gives
  // text. At 0 the vector is empty and its data pointer may be null, which the converter accepts.
  for (uint32_t n = 0; n < cut.size(); n++) {
    std::vector<char> exact(cut.begin(), cut.begin() + n);  // ASan sees any read past n
    convert_rtf_to_text(out.s, exact.data(), n);
  }
}

// The group stack starts at 16 entries and doubles when full, so 5000 open groups take nine
// doublings, to 8192. The matching braces must then bring the depth back to 0 for the text to be
// kept.
TEST(RtfFilter, DeepNestingGrowsTheGroupStack) {
  std::string rtf = std::string(5000, '{') + "deep" + std::string(5000, '}');
  d_string_holder out(8);
  EXPECT_EQ(convert_rtf_to_text(out.s, rtf.data(), (uint32_t)rtf.size()), 4u);
  EXPECT_EQ(out.text(), "deep");
}

TEST(RtfFilter, ApplyControlWordTable) {
  // A zeroed reader has no output buffer, so only words that write no text are applied here. Zero
  // also means the normal destination, without which "*" would be ignored.
  rtf_reader r = {};
  EXPECT_EQ(apply_control_word_rtf(&r, "b", 0, 0), 0);
  EXPECT_EQ(r.format[0], 1);
  // Index 0 is the bold value. Without a parameter the row's default 1 is stored; a given 0
  // replaces it, which is how \b0 switches bold off.
  EXPECT_EQ(apply_control_word_rtf(&r, "b", 0, 1), 0);
  EXPECT_EQ(r.format[0], 0);
  EXPECT_EQ(apply_control_word_rtf(&r, "*", 0, 0), 0);
  EXPECT_EQ(r.skip_if_unknown, 1u);
  // The word after "*" uses up the flag whether it is known or not; being unknown, it also turns
  // the destination to skipping. Its parameter is recorded all the same.
  EXPECT_EQ(apply_control_word_rtf(&r, "nosuchword", 3, 1), 0);
  EXPECT_EQ(r.destination, (uint32_t)RTF_DEST_SKIP);
  EXPECT_EQ(r.skip_if_unknown, 0u);
  EXPECT_EQ(r.parameter, 3);
}

// ---- the text of a real RTF writer, beside an independent reader

bool have(const char* program) {
  // The shell's exit status is 0 only when it finds the program. The name is pasted in unquoted,
  // so pass a plain program name.
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

// Splits at any run of white space, so differing line breaks and blank lines do not count as
// differences.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Sorting drops the order but keeps repeats: a word missing or written twice still makes two bags
// differ.
std::vector<std::string> bag_of(const std::string& text) {
  std::vector<std::string> words = words_of(text);
  std::sort(words.begin(), words.end());
  return words;
}

std::string converted(const std::string& rtf) {
  d_string_holder out(8);
  EXPECT_GT(convert_rtf_to_text(out.s, rtf.data(), (uint32_t)rtf.size()), 0u);
  return out.text();
}

// Bare words without markup or punctuation, so that the source's own words can serve as the
// expected text.
const char* const MARKDOWN = "Plain words come first\n\nA second paragraph with more words\n\n"
                             "Third paragraph ends here\n";

TEST(RtfFilter, PandocDocumentGivesItsWordsLikeUnrtf) {
  if (!have("pandoc")) GTEST_SKIP() << "pandoc not installed";
  scratch_dir dir;
  std::string md = dir.write("in.md", MARKDOWN);
  std::string rtf_path = dir.file("out.rtf");
  // With -s pandoc writes a complete document with its header, not a fragment.
  ASSERT_EQ(system(("pandoc -s -t rtf -o '" + rtf_path + "' '" + md + "'").c_str()), 0);
  std::string rtf = file_text(rtf_path);
  std::string text = converted(rtf);
  EXPECT_EQ(words_of(text), words_of(MARKDOWN)) << text;
  if (!have("unrtf")) return;
  std::string unrtf_path = dir.file("unrtf.txt");
  ASSERT_EQ(system(("unrtf --text '" + rtf_path + "' > '" + unrtf_path + "' 2>/dev/null").c_str()), 0);
  // unrtf's text output starts with a comment block of its own.
  std::string theirs;
  std::istringstream lines(file_text(unrtf_path));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("###", 0) != 0 && line.find("-----------------") == std::string::npos) theirs += line + "\n";
  // Only the words are compared here, not their order; the order was already checked against the
  // source above.
  EXPECT_EQ(bag_of(text), bag_of(theirs)) << theirs;
}

}  // namespace
