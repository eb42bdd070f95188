#include "filters/html_clean/html_tags.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HtmlTags, BlockFormsAndBreakPrefixes) {
  struct row {
    const char* text;
    int32_t block;        // match_block_tag_html
    uint32_t length;      // its length when a block form
    int32_t break_prefix; // match_break_tag_html
  };
  const row rows[] = {
      // Block forms: every listed case form, opening and closing.
      {"<p>", 1, 3, 1},
      {"<P>", 1, 3, 1},
      {"</p>", 1, 4, 1},
      {"<TD>", 1, 4, 1},
      {"</TD>", 1, 5, 1},
      {"<Title>", 1, 7, 1},
      {"<TEXTAREA>", 1, 10, 1},
      {"<textarea>rest", 1, 10, 1},
      {"<THead>", 1, 7, 1},
      {"<br>", 1, 4, 1},
      {"<Br>", 1, 4, 1},
      {"<BR>", 1, 4, 1},
      {"<hr>", 1, 4, 1},
      {"<BlockQuote>", 1, 12, 1},
      {"</BlockQuote>", 1, 13, 1},
      {"<TBody>", 1, 7, 1},
      {"<Tbody>", 1, 7, 1},
      {"<TBODY>", 1, 7, 1},
      {"<h6>", 1, 4, 1},
      {"</H1>", 1, 5, 1},
      {"<img>", 1, 5, 1},
      // Not block forms, though some begin with a break prefix.
      {"<td class=x>", 0, 0, 1},
      {"<br/>", 0, 0, 1},
      {"<br >", 0, 0, 1},
      {"<p id=1>", 0, 0, 1},
      {"<cent>", 0, 0, 0},
      {"<code>", 0, 0, 0},
      {"<Img>", 0, 0, 0},
      {"<tfoot>", 0, 0, 0},
      {"</br>", 0, 0, 0},
      {"</hr>", 0, 0, 0},
      {"<bLockquote>", 0, 0, 0},
      {"<H1x>", 0, 0, 1},
      {"<h1", 0, 0, 1},
      // Break prefixes match whatever follows them.
      {"<link rel=x>", 0, 0, 1},
      {"</IMG x>", 0, 0, 1},
      {"<colgroup>", 0, 0, 1},
      {"<header>", 0, 0, 1},
      {"<track>", 0, 0, 1},
      {"<brx>", 0, 0, 1},
      {"<param>", 0, 0, 1},
      {"<b>", 0, 0, 0},
      {"<B>", 0, 0, 0},
      {"<span>", 0, 0, 0},
      {"<a href=x>", 0, 0, 0},
      {"<Img src=x>", 0, 0, 0},
      {"<meta>", 0, 0, 0},
      // No name can begin at the byte after "<" or "</".
      {"<1>", 0, 0, 0},
      {"< p>", 0, 0, 0},
      {"<!DOCTYPE", 0, 0, 0},
      {"</", 0, 0, 0},
      {"<", 0, 0, 0},
      {"p>", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const row& r : rows) {
    uint32_t length = 77;
    EXPECT_EQ(match_block_tag_html(r.text, &length), r.block) << r.text;
    EXPECT_EQ(length, r.block ? r.length : 77u) << r.text;
    EXPECT_EQ(match_break_tag_html(r.text), r.break_prefix) << r.text;
  }
}

// Every name in each of its case forms, and a form the list does not hold.
TEST(HtmlTags, EveryNameInItsCaseForms) {
  const char* const three[] = {"address", "body", "caption", "center", "col", "dd", "dir", "div", "dl", "dt",
                               "form", "head", "html", "label", "layer", "legend", "li", "marquee", "menu", "ol",
                               "option", "pre", "select", "server", "table", "td", "th", "title", "tr", "ul",
                               "br", "button", "embed", "hr", "spacer", "blockquote", "colspan", "fieldset",
                               "iframe", "isindex", "multicol", "noembed", "noframes", "noscript", "optgroup",
                               "tbody", "textarea", "tfooter", "thead"};
  const char* const no_closing[] = {"br", "button", "embed", "hr", "spacer"};
  auto capitalised = [](std::string s) {
    s[0] = (char)toupper(s[0]);
    return s;
  };
  auto capitals = [](std::string s) {
    for (char& c : s) c = (char)toupper(c);
    return s;
  };
  uint32_t length;
  for (const char* n : three) {
    bool closes = true;
    for (const char* b : no_closing) closes = closes && std::string(b) != n;
    for (const std::string& form : {std::string(n), capitalised(n), capitals(n)}) {
      EXPECT_EQ(match_block_tag_html(("<" + form + ">").c_str(), &length), 1) << form;
      EXPECT_EQ(length, form.size() + 2) << form;
      EXPECT_EQ(match_block_tag_html(("</" + form + ">").c_str(), &length), closes ? 1 : 0) << form;
    }
    // The name with only its last letter in capitals is no listed form.
    std::string odd = n;
    odd[odd.size() - 1] = (char)toupper(odd[odd.size() - 1]);
    EXPECT_EQ(match_block_tag_html(("<" + odd + ">").c_str(), &length), 0) << odd;
  }
  for (const char* n : {"h1", "h2", "h3", "h4", "h5", "h6", "img", "p"}) {
    EXPECT_EQ(match_block_tag_html(("<" + std::string(n) + ">").c_str(), &length), 1) << n;
    EXPECT_EQ(match_block_tag_html(("</" + capitals(n) + ">").c_str(), &length), 1) << n;
  }
}

}  // namespace
