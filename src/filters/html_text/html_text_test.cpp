#include "filters/html_text/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

typedef void (*convert_fn)(d_string*, const char*, int32_t, const uint8_t*, int32_t);
typedef uint8_t* (*new_options_fn)(void);

// Which option table a case runs with.
enum table_use { DEFAULT_TABLE, ZERO_TABLE, BOTH_TABLES };

struct html_case {
  const char* text;
  int32_t meta;
  table_use tables;
  std::string expected;
};

TEST(HtmlTextSlot, ConvertsMarkupReferencesAndWrappers) {
  capture_errors errors;
  convert_fn convert = slot_fn<convert_fn>(1504);
  ASSERT_EQ((void*)convert, (void*)&convert_html_to_text);
  uint8_t* made = slot_fn<new_options_fn>(1479)();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made[160], 1);
  std::vector<uint8_t> zeros(256, 0);
  const html_case cases[] = {
      {"a<i>b</i>c", 0, BOTH_TABLES, "a b c"},
      {"a<b>b</b>c", 0, BOTH_TABLES, "abc"},
      {"<p><p>Hi", 0, BOTH_TABLES, " Hi"},
      {"x <p> y", 0, BOTH_TABLES, "x  y"},
      {"x<br>y", 0, BOTH_TABLES, "x\ny"},
      {"x<BR>y", 0, BOTH_TABLES, "x y"},
      {"x<br/>y", 0, BOTH_TABLES, "x y"},
      {"<tr><td>1</td><td>2</td></tr>", 0, BOTH_TABLES, "\n\n1 \n2 "},
      {"a<script>if (x<y) {}</script>b", 1, BOTH_TABLES, "ab"},
      {"a<SCRIPT src=x></script>b", 0, BOTH_TABLES, "ab"},
      {"a<Script>x</Script>b", 0, BOTH_TABLES, "a x b"},
      {"a<script>x", 0, BOTH_TABLES, "a"},
      {"a<style>p{}</STYLE>b", 0, BOTH_TABLES, "ab"},
      {"a<style>p{}", 0, BOTH_TABLES, "a"},
      {"a<!-- note --> b", 0, BOTH_TABLES, "a b"},
      {"a<!-- note", 0, BOTH_TABLES, "a"},
      {"a<!---->b", 0, BOTH_TABLES, "ab"},
      {"a<!DOCTYPE html>b", 0, BOTH_TABLES, "a b"},
      {"a < b", 0, BOTH_TABLES, "a "},
      {"<a href='x>y'>link</a>", 0, BOTH_TABLES, " y'>link "},
      {"<META NAME='keywords' CONTENT='a, b'>", 0, BOTH_TABLES, "'a, b'"},
      {"<META NAME=keywords CONTENT=x y>", 1, BOTH_TABLES, "x y"},
      {"<META NAME=description CONTENT=d>", 0, BOTH_TABLES, " "},
      {"<META NAME=description CONTENT=d>", 1, BOTH_TABLES, " "},
      {"<meta name=description content=\"A &amp; B\">", 1, BOTH_TABLES, "A & B"},
      {"<meta name=description content=\"A &amp; B\">", 0, BOTH_TABLES, " "},
      {"<meta charset=utf-8>", 1, BOTH_TABLES, ""},
      {"<meta name=description content=A>", 1, BOTH_TABLES, ""},
      {"__GRABSITE DOC 17\nURL x\n__CONTENT\n<p>Hi</p>__ENDCONTENT\n", 0, BOTH_TABLES, " Hi "},
      {"__GRABSITE DOC 1\n__CONTENT\nA__ENDCONTENT\n__GRABSITE DOC 2\n__CONTENT\nB__ENDCONTENT\n", 0, BOTH_TABLES,
       "AB"},
      {"__init__", 0, BOTH_TABLES, "__init__"},
      {"__GRABSITE DOC 3\nno content line", 0, BOTH_TABLES, ""},
      {"a&nbsp;b&#160;c", 0, DEFAULT_TABLE, "a b c"},
      {"a&nbsp;b", 0, ZERO_TABLE, "a\xA0" "b"},
      {"&eacute;&eacute &Eacute;", 0, BOTH_TABLES, "\xE9\xE9 \xC9"},
      {"&amp; &#065; &#65; &hellip; &", 0, BOTH_TABLES, "& A &#65; &hellip; &"},
      {"&notin;", 0, BOTH_TABLES, "\xACin;"},
      {"&amp;lt; &lt;b&gt;", 0, BOTH_TABLES, "&lt; <b>"},
      {"caf\xC3\xA9 \xE9t\xE9", 0, BOTH_TABLES, "caf\xC3\xA9 \xE9t\xE9"},
      {"", 1, BOTH_TABLES, ""},
  };
  d_string_holder out(16);
  for (const html_case& c : cases) {
    for (int t = 0; t < 2; t++) {
      if ((c.tables == DEFAULT_TABLE && t == 1) || (c.tables == ZERO_TABLE && t == 0)) continue;
      set_d_string(out.s, "stale");
      convert(out.s, c.text, 1, t == 0 ? made : zeros.data(), c.meta);
      EXPECT_EQ(out.text(), c.expected) << c.text << " meta " << c.meta << " table " << t;
      EXPECT_EQ(out.s->buf[out.s->len], 0) << c.text;
    }
  }
  EXPECT_TRUE(errors.empty());
  free_mem(made);
}

}  // namespace
