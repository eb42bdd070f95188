/*
 * Runs the HTML cleaner through numbered slots, as a host would reach it, and compares the plain
 * text it writes with literal expectations. A host_side lends the option table and the scratch
 * pool to the cleaning calls and gives both back when the test ends. One table of inputs covers
 * the scan modes, references, META values and limits. The remaining tests cover the two extra
 * flags, reuse of an output string, calls without a pool, and the pool's count of work strings.
 */
#include "filters/html_clean/html_clean.h"

#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "base/pool/pool.h"
#include "test_support.h"

namespace {

// Has to keep the parameter list of clean_html_text, since slots 1505 is called through this type
// and a mismatch would pass wrong arguments.
typedef void (*clean_fn)(d_string*, const char*, int32_t, const uint8_t*, int32_t, fso_scratch_pool*, uint32_t);
// The same list followed by entity_utf8 and dot_before_break, in that order.
typedef void (*clean_flags_fn)(d_string*, const char*, int32_t, const uint8_t*, int32_t, fso_scratch_pool*, uint32_t,
                               int32_t, int32_t);
typedef uint8_t* (*new_options_fn)(void);
typedef void (*free_fn)(void*);

// What a host holds for cleaning: the default option table (slot 1479) and a
// scratch pool.
struct host_side {
  // Made through one slot and freed through another (834), so the table goes back the way it came
  // and not through delete.
  uint8_t* options = slot_fn<new_options_fn>(1479)();
  fso_scratch_pool* pool = new_fso_scratch_pool();
  // Both members are raw owning pointers, so a copy of a host_side would release them twice; each
  // test keeps a single one by name.
  ~host_side() {
    slot_fn<free_fn>(834)(options);
    release_fso_scratch_pool(pool, 0);
  }
  // The defaults mean no limit and META values kept. The text reaches the cleaner through c_str(),
  // so it would end at an embedded NUL.
  std::string clean(const std::string& text, uint32_t limit = 0, int32_t keep_meta = 1) {
    d_string_holder out(8);
    slot_fn<clean_fn>(1505)(out.s, text.c_str(), 1, options, keep_meta, pool, limit);
    // The terminator is checked at len itself, since comparing the text alone would not show that
    // a NUL follows it.
    EXPECT_EQ(out.s->buf[out.s->len], 0) << text;
    return out.text();
  }
  // Limit 0 and keep_meta 1 are fixed here, so only the two flags vary between calls.
  std::string clean_flags(const std::string& text, int32_t utf8, int32_t dot) {
    d_string_holder out(8);
    slot_fn<clean_flags_fn>(1506)(out.s, text.c_str(), 1, options, 1, pool, 0, utf8, dot);
    return out.text();
  }
};

TEST(HtmlClean, TextOfMarkupThroughTheSlot) {
  struct row {
    std::string text;
    std::string expected;
    uint32_t limit;
  };
  // Limit rows: "ab<p>cd" at 3 has two bytes written when the block tag adds "." and a line feed,
  // ending at 4; that is past the limit and not on it, so no word is completed. "hello world foo"
  // at 6 stops right after the space, and "world" is then completed. In "a&#0;b" the decoded byte
  // is a NUL, which ends the work string at once, so nothing is written for it.
  const row rows[] = {
      // Bold markup, block tags with their periods, line-break and ordinary tags.
      {"Hello <b>world</b>!", "Hello world!", 0},
      {"<B>y</B>", " y ", 0},
      {"<b class=x>y</b>", " y", 0},
      {"a<\\b>b", "ab", 0},
      {"<p>One.</p><p>Two</p>", ".\nOne..\n.\nTwo.\n", 0},
      {"<td>a</td><td>b</td>", ".\na.\n.\nb.\n", 0},
      {"<TD>a</TD>", ".\na.\n", 0},
      {"<td class=x>a", "\na", 0},
      {"<br>x", ".\nx", 0},
      {"<br/>x", "\nx", 0},
      {"<br />x", "\nx", 0},
      {"<hr/>", "\n", 0},
      {"<a href=x>link</a> <span>s</span>", " link  s ", 0},
      {"<a>x", " x", 0},
      {"a<span>b", "a b", 0},
      {"a <span>b", "a b", 0},
      // Line folding.
      {"a\nb", "a b", 0},
      {"a\n\nb", "a b", 0},
      {"a\r\nb", "a b", 0},
      {"a \nb", "a b", 0},
      {"a\n-b", "a\n-b", 0},
      {"a\n b", "a\n b", 0},
      {"\nb", " b", 0},
      {"a\n\n", "a \n", 0},
      // Script and style spellings, comments.
      {"a<script>x<y</script>b", "ab", 0},
      {"<STYLE>p</STYLE>z", "z", 0},
      {"<scriptx>zz</script>y", "y", 0},
      {"<script>x</style>y", "y", 0},
      {"<Script>alert(1)</Script>x", " alert(1) x", 0},
      {"<Style>p{}</Style>x", " p{} x", 0},
      {"a<script>x</Script>b", "a", 0},
      {"x<style", "x", 0},
      {"a<!-- note -->b", "ab", 0},
      {"a<!-- unterminated", "a", 0},
      {"a<!--->b", "a", 0},
      {"<!---->x", "x", 0},
      {"<!DOCTYPE html>x", " x", 0},
      {"a < b", "a ", 0},
      {"x>y", "x>y", 0},
      {"a<p", "a", 0},
      // References.
      {"x &amp; y &lt;z&gt; &#65;&#x42;", "x & y <z> AB", 0},
      {"&nbsp;x", " x", 0},
      {"&euro;", " ", 0},
      {"a&b", "a&b", 0},
      {"a &amp b", "a & b", 0},
      {"&lt;p&gt;", "<p>", 0},
      {"a&#0;b", "ab", 0},
      {"caf&eacute;", "caf\xE9", 0},
      // META values.
      {"<meta name=\"keywords\" content=\"k1, k2 &amp; k3\">text", "k1, k2 & k3\ntext", 0},
      {"<META NAME=\"keywords\" CONTENT=\"k1, k2 &amp; k3\">text", "k1, k2 & k3\ntext", 0},
      {"<Meta name=\"Description\" Contnet=\"d\">t", "d\nt", 0},
      {"<meta name=\"KEYWORDS\" content=\"x\">text", "text", 0},
      {"<meta name=\"keyword\" content=\"v\">t", "v\nt", 0},
      {"<meta name=\"descriptor\" content=\"d\">t", "d\nt", 0},
      {"<metadata name=\"keywords\" content=\"m\">t", "m\nt", 0},
      {"<meta content=\"c\" name=\"keywords\">t", "t", 0},
      {"<meta name=\"keywords\">t", "t", 0},
      {"<meta name='keywords' content='v'>t", "t", 0},
      {"<meta name=\"keywords\" Content=\"v\">t", "t", 0},
      {"<MEta name=\"keywords\" content=\"v\">t", " t", 0},
      {"<meta name=\"keywords\" content=\"a>b\">t", "a\nb\">t", 0},
      {"<meta name=\"keywords\" content=\"a\nb\">t", "a\nb\nt", 0},
      {"<meta name=\"keywords\" content=\"cut", "cut\n", 0},
      {"<meta name=\"keywords\" content=\"v\" x", "v\n", 0},
      {"<meta charset=utf-8>Y", "Y", 0},
      {"<meta name=\"keywords", "", 0},
      // Limits: the word cut at the limit is completed; a step may go past it.
      {"hello world foo", "hello", 3},
      {"hello world foo", "hello world", 6},
      {"ab<p>cd", "ab.\n", 3},
      {"abc&amp;def", "abc&def", 4},
      {"<meta name=\"keywords\" content=\"a long value\">t", "a long value\n", 2},
      {"abc", "abc", 3},
      {"", "", 0},
      {"", "", 5},
      {"plain text, nothing to do", "plain text, nothing to do", 0},
  };
  // One host serves all the rows, so the pool is reused from row to row and a work string not
  // reset between references would show in a later row.
  host_side host;
  for (const row& r : rows) EXPECT_EQ(host.clean(r.text, r.limit), r.expected) << r.text << " limit " << r.limit;
  // With keep_meta clear a META tag is an ordinary tag.
  EXPECT_EQ(host.clean("<meta name=\"keywords\" content=\"v\">t", 0, 0), " t");
}

TEST(HtmlClean, FlagsSlotDropsPeriodsAndWritesUtf8) {
  host_side host;
  // Without periods each block tag leaves a bare line feed; the period after "One" is the text's
  // own.
  EXPECT_EQ(host.clean_flags("<p>One.</p><p>Two</p>", 0, 0), "\nOne.\n\nTwo\n");
  // The doubled period is the text's own followed by the one written for the closing tag.
  EXPECT_EQ(host.clean_flags("<p>One.</p><p>Two</p>", 0, 1), ".\nOne..\n.\nTwo.\n");
  EXPECT_EQ(host.clean_flags("&eacute;&euro;", 1, 1), "\xC3\xA9\xE2\x82\xAC");
  // U+00E9 fits one byte, while U+20AC is past 255 and becomes a space.
  EXPECT_EQ(host.clean_flags("&eacute;&euro;", 0, 1), "\xE9 ");
  // References inside a META value take the same decoder and mode as those in running text: U+2211
  // gives three bytes, then the line feed that ends the value.
  EXPECT_EQ(host.clean_flags("<meta name=\"keywords\" content=\"&sum;\">", 1, 1), "\xE2\x88\x91\n");
}

TEST(HtmlClean, OutputIsReplacedWhole) {
  host_side host;
  d_string_holder out(4);
  // Forty bytes stand here before the call and three are written over them, so the old tail must
  // be cut off by the new terminator and length.
  set_d_string(out.s, "a much longer text that was there before");
  slot_fn<clean_fn>(1505)(out.s, "<i>x</i>", 1, host.options, 1, host.pool, 0);
  EXPECT_EQ(out.text(), " x ");
  EXPECT_EQ(strlen(out.s->buf), out.s->len);
}

TEST(HtmlClean, WithoutAPoolTheCallUsesItsOwnWorkString) {
  capture_errors errors;
  host_side host;
  d_string_holder out(4);
  // The META value follows "b" directly, because a line feed is written after a kept value and
  // nothing before it.
  slot_fn<clean_fn>(1505)(out.s, "a &amp; b<meta name=\"keywords\" content=\"k\">", 1, host.options, 1, nullptr, 0);
  EXPECT_EQ(out.text(), "a & bk\n");
  // With null options no decoded byte is turned into a space, so E9 comes through as it is.
  slot_fn<clean_fn>(1505)(out.s, "&eacute;", 1, nullptr, 1, nullptr, 0);
  EXPECT_EQ(out.text(), "\xE9");
  EXPECT_TRUE(errors.empty());
}

TEST(HtmlClean, EachCallGivesItsWorkStringBack) {
  host_side host;
  d_string_holder out(4);
  const char* text = "x &amp; y <meta name=\"keywords\" content=\"k &lt;\">";
  slot_fn<clean_fn>(1505)(out.s, text, 1, host.options, 1, host.pool, 0);
  // Two references, one of them in the META value, share a single work string, because the cleaner
  // keeps the one it took until the call ends.
  const uint32_t strings = host.pool->strings->count;
  EXPECT_EQ(strings, 1u);
  // A call that kept its string would leave the pool to supply another next time, and the count
  // would rise.
  for (int k = 0; k < 1000; k++) slot_fn<clean_fn>(1505)(out.s, text, 1, host.options, 1, host.pool, 0);
  EXPECT_EQ(host.pool->strings->count, strings);
  EXPECT_EQ(out.text(), "x & y k <\n");
  // None is left taken.
  EXPECT_EQ(host.pool->strings->flags->buf[0], 0);
  // A text with no reference and no kept META value takes none.
  release_fso_scratch_pool(host.pool, 0);
  // Stored back in the host so that its destructor releases this pool and not the one already
  // released.
  host.pool = new_fso_scratch_pool();
  slot_fn<clean_fn>(1505)(out.s, "<p>plain</p>", 1, host.options, 1, host.pool, 0);
  // The block tags and plain bytes are written without the work string, so the pool is never asked
  // for one.
  EXPECT_EQ(host.pool->strings->count, 0u);
}

}  // namespace
