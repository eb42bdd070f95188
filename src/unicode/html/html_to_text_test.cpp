/*
 * Checks the entity decoder and the HTML converter with tables of inputs and exact expected bytes.
 * Two helpers hide the buffers: decoded sizes a raw one for the decoder, and converted runs the
 * converter over a d_string that already holds text. Both take a 256-entry table of flags that
 * turns chosen decoded bytes into spaces. The last test copies each input into a block of exactly
 * the allowed length, so that reading beyond it can be detected.
 */
#include "unicode/html/html_to_text.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

// The default space table: only the no-break space becomes a blank.
std::vector<uint8_t> nbsp_table() {
  std::vector<uint8_t> t(256, 0);
  t[160] = 1;
  return t;
}

// The decoder writes no NUL, so the result is cut at the returned end position; the '#' filler
// would show up if that position lay too far.
std::string decoded(const std::string& text, const std::vector<uint8_t>& options) {
  std::string out(text.size() + 1, '#');
  char* end = decode_html_entities_latin1(&out[0], text.c_str(), options.data());
  return out.substr(0, (size_t)(end - out.data()));
}

TEST(HtmlEntities, DecodesTheTableAndCopiesEverythingElse) {
  struct row {
    std::string text;
    std::string expected;
    int flagged;  // options entry set besides 160, or -1
  };
  const std::string e233(1, (char)233), a192(1, (char)192), a193(1, (char)193);
  // The semicolon is optional for the names tried without it, so "&notin;" becomes byte 0xAC
  // followed by "in;". The numeric rows expect three digits and a semicolon: "&#009;" decodes,
  // while "&#9;" and "&#233" stay as they are.
  const row rows[] = {
      {"", "", -1},
      {"a&b", "a&b", -1},
      {"a & b", "a & b", -1},
      {"ends in &", "ends in &", -1},
      {"&amp;", "&", -1},
      {"&amp", "&", -1},
      {"&ampx", "&x", -1},
      {"&AMP;", "&AMP;", -1},
      {"&amp;lt;", "&lt;", -1},
      {"&&amp;", "&&", -1},
      {"&nbsp;", " ", -1},
      {"&#233;", e233, -1},
      {"&#233", "&#233", -1},
      {"&#xE9;", "&#xE9;", -1},
      {"&#0233;", "&#0233;", -1},
      {"&#9;", "&#9;", -1},
      {"&#000;", "&#000;", -1},
      {"&#012;", "&#012;", -1},
      {"&#256;", "&#256;", -1},
      {"&#009;", "\t", -1},
      {"&#009;", " ", 9},
      {"&#065;", "A", -1},
      {"&#233;&#233;", e233 + e233, -1},
      {"&#233;&amp;", e233 + "&", -1},
      {"caf&eacute", "caf" + e233, -1},
      {"caf&eacut", "caf&eacut", -1},
      {"x&#23", "x&#23", -1},
      {"&Agrave;&Agrave&#192;", a192 + a192 + a192, -1},
      {"&Agrave;&Agrave&#192;", "   ", 192},
      {"&Aacute;&Aacute&#193;", "   ", 193},
      {"&Aacute;", a193, -1},
      {"&Ccedil;&Ccedil&ccedil;", "\xC7\xC7\xE7", -1},
      {"&notin;", "\xACin;", -1},
      {"&sectors", "\xA7ors", -1},
      {"&#032;", " ", -1},
      {"plain text, no references", "plain text, no references", -1},
  };
  for (const row& r : rows) {
    // A fresh table for each row keeps one row's flag from affecting the next.
    std::vector<uint8_t> options = nbsp_table();
    if (r.flagged >= 0) options[(size_t)r.flagged] = 1;
    std::string out = decoded(r.text, options);
    EXPECT_EQ(out, r.expected) << r.text;
    // The converter writes decoded text without checking room, which works only while decoding
    // never lengthens the text.
    EXPECT_LE(out.size(), r.text.size()) << r.text;
  }
  std::vector<uint8_t> zero(256, 0);
  EXPECT_EQ(decoded("&nbsp;", zero), "\xA0");
}

std::string converted(const std::string& text, uint32_t length = HTML_TEXT_UNTIL_NUL, int32_t meta = 1,
                      const std::vector<uint8_t>& options = nbsp_table()) {
  d_string_holder out(4);
  // Longer old content makes a stale length or a missing terminator visible in the result.
  set_d_string(out.s, "left over from an earlier call, longer than any output here");
  convert_html_to_text_with_len(out.s, text.data(), length, 1, options.data(), meta);
  // The terminator must sit exactly at the stored length, which comparing the text alone might not
  // show.
  EXPECT_EQ(out.s->buf[out.s->len], 0);
  return out.text();
}

TEST(HtmlToText, ConvertsMarkupAsDocumented) {
  const std::string desc = "<meta name=\"description\" content=\"A &amp; test\">X";
  struct row {
    std::string text;
    std::string expected;
  };
  // Near misses sit beside the exact forms: "<br>" gives a line break, while "<BR>" and "<br/>"
  // fall through to the general tag rule and give a space. In the "a>b" row the value ends at the
  // first '>', so the rest of the element is read as text and appears as b">Y.
  const row rows[] = {
      {"Hello <b>world</b>!", "Hello world!"},
      {"a<B>c", "a c"},
      {"a<b class=x>c", "a c"},
      {"a<p><p>b", "a b"},
      {"a <p> b", "a  b"},
      {"<p>a", " a"},
      {"a<span>b</span>c", "a b c"},
      {"x<br>y", "x\ny"},
      {"x<tr>y", "x\ny"},
      {"x<td>y", "x\ny"},
      {"x<\\tr>y", "x\ny"},
      {"x<\\td>y", "x\ny"},
      {"x<\\b>y", "xy"},
      {"x</td>y", "x y"},
      {"x<BR>y", "x y"},
      {"x<br/>y", "x y"},
      {"x<br />y", "x y"},
      {"a<script>var x;</script>b", "ab"},
      {"a<script>x</SCRIPT>b", "ab"},
      {"a<script>x</Script>b", "a"},
      {"a<Script>x</script>b", "a x b"},
      {"a<scriptx>y</script>b", "ab"},
      {"a<style>p{}</STYLE>b", "ab"},
      {"a<Style>p</Style>b", "a p b"},
      {"a<!-- x -->b", "ab"},
      {"a<!-- x", "a"},
      {"a<!-- x ->b", "a"},
      {"<!DOCTYPE html>x", " x"},
      {"<!---->x", "x"},
      {"a < b", "a "},
      {"x>y", "x>y"},
      {"a<p", "a"},
      {"<META NAME=keywords CONTENT=k1>Z", "k1Z"},
      {"<META NAME=keywords CONTENT=a &amp; b>Z", "a &amp; bZ"},
      {"<META NAME=\"keywords\" CONTENT=\"k\">Z", "\"k\"Z"},
      {"<META NAME='keywords' CONTENT=k>Z", "kZ"},
      {"<META NAME=keywords CONTENT=cut", "cut"},
      {"<META NAME=description CONTENT=d>Z", " Z"},
      {"<META NAME=Keywords CONTENT=a>Z", " Z"},
      {desc, "A & testX"},
      {"<META name=\"description\" CONTENT=\"A &amp; test\">X", "A & testX"},
      {"<META NAME=\"description\" CONTENT=\"A &amp; test\">X", " X"},
      {"<meta name=\"keywords\" content=\"a&nbsp;b\">X", "a bX"},
      {"<meta charset=utf-8>Y", "Y"},
      {"<meta content=\"c\" name=\"keywords\">Y", "Y"},
      {"<meta name=\"keywords\" Content=\"c\">Y", "Y"},
      {"<meta name=\"keywords\" content='c'>Y", "Y"},
      {"<meta name=\"keywords\">Y", "Y"},
      {"<MEta name=\"keywords\" content=\"c\">Y", " Y"},
      {"<meta name=\"keyword\" content=\"c\">Y", "cY"},
      {"<meta name=\"descriptor\" content=\"c\">Y", "cY"},
      {"<metadata name=\"keywords\" content=\"c\">Y", "cY"},
      {"<meta name=\"keywords\" content=\"a>b\">Y", "ab\">Y"},
      {"__GRABSITE DOC 12 x\n__CONTENT\nbody__ENDCONTENT\nrest", "bodyrest"},
      {"__GRABSITE DOC x", ""},
      {"a__b", "a__b"},
      {"__CONTENT\nx", "__CONTENT\nx"},
      {"x__ENDCONTENT\ry", "x__ENDCONTENT\ry"},
      {"x &amp; y", "x & y"},
      {"&nbsp;x", " x"},
      {"a&b", "a&b"},
      {"&amp;lt;", "&lt;"},
      {"&lt;p&gt;", "<p>"},
      {"caf\xC3\xA9 \x80", "caf\xC3\xA9 \x80"},
      {"", ""},
  };
  for (const row& r : rows) EXPECT_EQ(converted(r.text), r.expected) << r.text;

  // The META flag clear: only the capitalised keywords form keeps its value.
  EXPECT_EQ(converted("<META NAME=keywords CONTENT=k1>Z", HTML_TEXT_UNTIL_NUL, 0), "k1Z");
  // With the flag clear the element is an ordinary tag, which leaves one space.
  EXPECT_EQ(converted(desc, HTML_TEXT_UNTIL_NUL, 0), " X");
  // Only decoded bytes consult the table.
  std::vector<uint8_t> zero(256, 0), accents(256, 0);
  accents[233] = 1;
  EXPECT_EQ(converted("&nbsp;x", HTML_TEXT_UNTIL_NUL, 1, zero), "\xA0x");
  // The reference decodes to 233 and becomes a space, while the raw byte 0xE9 is copied untouched.
  EXPECT_EQ(converted("&eacute;\xE9", HTML_TEXT_UNTIL_NUL, 1, accents), " \xE9");
}

TEST(HtmlToText, NeverReadsPastTheLimit) {
  struct row {
    std::string text;
    uint32_t length;
    std::string expected;
  };
  const std::string desc = "<meta name=\"description\" content=\"A &amp; test\">X";
  // Several limits cut inside a construct. In desc the value starts at byte 34, so a limit of 38
  // leaves "A &a", which is kept although the element never closes. A limit of 18 removes the last
  // '>' of "</script>", so that element counts as unterminated.
  const row rows[] = {
      {"hello world", 5, "hello"},
      {"ab<br>cd", 3, "ab"},
      {"ab&amp;cd", 4, "ab&a"},
      {"x__ENDCONTENT\ny", 10, "x__ENDCONT"},
      {"anything", 0, ""},
      {desc, 38, "A &a"},
      {std::string("a\0b", 3), 3, std::string("a\0b", 3)},
      {"a<script>x</script>b", 18, "a"},
      {"&eacute", 7, "\xE9"},
      {"&eacute;", 7, "\xE9"},
  };
  for (const row& r : rows) {
    // Only the limited bytes exist: ASan sees any read past them.
    std::vector<char> exact(r.text.begin(), r.text.begin() + r.length);
    d_string_holder out(4);
    std::vector<uint8_t> options = nbsp_table();
    convert_html_to_text_with_len(out.s, exact.data(), r.length, 1, options.data(), 1);
    EXPECT_EQ(out.text(), r.expected) << r.text << " / " << r.length;
  }
}

}  // namespace
