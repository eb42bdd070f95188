/*
 * Pins the behavior of the markup stripper by input and expected output. A helper runs the byte
 * version with one of three flag tables and checks the string's length on each call. Table rows
 * cover markup and odd references, a loop covers each name and three-digit number, and the last
 * test covers the 16-bit version.
 */
#include "unicode/html/html_strip.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"

namespace {

enum flags_kind { NONE, ALL, NBSP };

std::string strip(const std::string& text, flags_kind kind) {
  uint8_t flags[256] = {};
  // Each entry becomes 1, which blanks any decoded byte except those of the two kept names.
  if (kind == ALL) memset(flags, 1, sizeof flags);
  if (kind == NBSP) flags[160] = 1;
  // Starting from capacity 0 makes the stripper reserve its own room.
  d_string* out = new_d_string(0);
  strip_html_markup_d_string(out, text.c_str(), flags);
  std::string r(out->buf, out->len);
  // The stored length must agree with the terminating NUL; inputs here decode to no zero byte, so
  // strlen is a fair measure.
  EXPECT_EQ(strlen(out->buf), out->len);
  // A reference takes at least three bytes, as in "&lt", and gives one, so output can't be longer
  // than input. The stripper relies on this when it writes without checking the room left.
  EXPECT_LE(r.size(), text.size());
  free_d_string(out);
  return r;
}

TEST(HtmlStrip, ReferencesAndMarkup) {
  struct row {
    const char* in;
    flags_kind flags;
    std::string out;
  };
  // Several rows pin exact spelling. "&notin;" decodes its first four bytes as "&not" and keeps
  // "in;", "&#39;" lacks the third digit and stays, and "&AMP;" stays because case counts.
  const std::vector<row> rows = {
      {"", NONE, ""},
      {"X&T", NONE, "X&T"},
      {"AT&T", NONE, "AT&T"},
      {"&amp;", NONE, "&"},
      {"&amp;lt;", NONE, "&lt;"},
      {"&ampx", NONE, "&x"},
      {"&notin;", NONE, "\xAC" "in;"},
      {"&AMP; &apos; &euro; &hellip;", NONE, "&AMP; &apos; &euro; &hellip;"},
      {"&#39;", NONE, "&#39;"},
      {"&#x27;", NONE, "&#x27;"},
      {"&#011;", NONE, "&#011;"},
      {"&#039;", NONE, "'"},
      {"&#009;&#010;&#013;", NONE, "\t\n\r"},
      {"&#256;&#0391;&#39", NONE, "&#256;&#0391;&#39"},
      {"&#150;", NONE, "\x96"},
      {"&nbsp;&nbsp", NBSP, "  "},
      {"&nbsp;", NONE, "\xA0"},
      {"&#032;", ALL, " "},
      {"&Agrave;", ALL, "\xC0"},
      {"&Aacute;", ALL, "\xC1"},
      {"&Agrave", ALL, " "},
      {"&#192;", ALL, " "},
      {"&Ccedil;&Ccedil", NONE, "\xC7\xC7"},
      {"&Ccedil;", ALL, " "},
      {"&yuml;&quot;&lt;&gt;", NONE, "\xFF\"<>"},
      {"&", NONE, "&"},
      {"a<b>b</b>c", NONE, "abc"},
      {"<b>", NONE, ""},
      {"<SCRIPT>x</script>y", NONE, "y"},
      {"<script src=\"a\">if (a<b) x();</SCRIPT>z", NONE, "z"},
      {"<Script>x</Script>", NONE, "x"},
      {"<script>x</script >y", NONE, ""},
      {"<!-- a -- b -->c", NONE, "c"},
      {"<!-->x-->y", NONE, "y"},
      {"<!-- never closed", NONE, ""},
      {"<style>p {}</style>q", NONE, "p {}q"},
      {"<a title=\"x>y\">z</a>", NONE, "y\">z"},
      {"a > b", NONE, "a > b"},
      {"caf\xC3\xA9 <i>\xE2\x82\xAC</i>", NONE, "caf\xC3\xA9 \xE2\x82\xAC"},
  };
  // The input is printed on a mismatch, as the rows have no names.
  for (const row& r : rows) EXPECT_EQ(strip(r.in, r.flags), r.out) << r.in;
}

TEST(HtmlStrip, EveryNamedAndNumericFormDecodes) {
  // Names compared byte for byte: every form ends at its own length, so one
  // more letter after a name without ";" is scanned as text.
  const char* names[] = {
      "quot", "amp", "lt", "gt", "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect",
      "uml", "copy", "ordf", "laquo", "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3",
      "acute", "micro", "para", "middot", "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34",
      "iquest", "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil", "Egrave",
      "Eacute", "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml", "ETH", "Ntilde", "Ograve", "Oacute",
      "Ocirc", "Otilde", "Ouml", "times", "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute",
      "THORN", "szlig", "agrave", "aacute", "acirc", "atilde", "auml", "aring", "aelig", "ccedil",
      "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml", "eth", "ntilde", "ograve",
      "oacute", "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave", "uacute", "ucirc", "uuml",
      "yacute", "thorn", "yuml"};
  const int codes[] = {34, 38, 60, 62};
  for (int i = 0; i < 100; i++) {
    // The first four names have scattered codes; from index 4 on the codes run without a gap, so
    // index 4 is 160 and index 99 is 255.
    int code = i < 4 ? codes[i] : 160 + (i - 4);
    std::string one(1, (char)code);
    EXPECT_EQ(strip(std::string("&") + names[i] + ";", NONE), one) << names[i];
    // "#" is neither ";" nor part of a name, so the bare form must match and leave it in the
    // output.
    EXPECT_EQ(strip(std::string("&") + names[i] + "#", NONE), one + "#") << names[i];
  }
  int decoded = 0;
  for (int v = 0; v < 1000; v++) {
    char ref[8];
    snprintf(ref, sizeof ref, "&#%03d;", v);
    std::string out = strip(ref, NONE);
    // A refused reference comes back unchanged, so a difference from the input means it was
    // decoded.
    if (out != ref) {
      decoded++;
      EXPECT_EQ(out, std::string(1, (char)v)) << ref;
    }
  }
  // 9, 10 and 13 make three, and 32 to 255 make 224, together 227.
  EXPECT_EQ(decoded, 227);
}

TEST(HtmlStrip, SixteenBitTextThroughTheEntryTable) {
  auto strip16 = slot_fn<void (*)(d_ustring*, const uint16_t*)>(1892);
  d_ustring* out = new_d_ustring(4);
  auto run = [&](std::u16string in) {
    // All runs share one out, so each also shows that the previous result has been cleared.
    strip16(out, (const uint16_t*)in.c_str());
    EXPECT_EQ(out->units[out->length], 0);
    return std::u16string((const char16_t*)out->units, out->length);
  };
  // The 16-bit version sets every flag, so an ordinary letter reference turns into a space.
  EXPECT_EQ(run(u"&eacute;"), u" ");
  // The last reference has no ";" and therefore loses its exemption.
  EXPECT_EQ(run(u"&Agrave;&Aacute;&Agrave"), u"\u00C0\u00C1 ");
  // The emoji is two surrogate units, D83D and DE00. They travel as ED A0 BD and ED B8 80 and must
  // return as the same pair.
  EXPECT_EQ(run(u"\u00E9\u4E2D\U0001F600x"), u"\u00E9\u4E2D\U0001F600x");
  // Wide characters inside a tag or a comment must vanish whole, with no stray bytes left to
  // decode.
  EXPECT_EQ(run(u"a<b \u4E2D\U0001F600>c<!--\u00E9-->d"), u"acd");
  EXPECT_EQ(run(u""), u"");
  free_d_ustring(out);
}

}  // namespace
