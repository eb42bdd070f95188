/*
 * Runs the preparation through one fixture that owns a context, a workspace and an output string,
 * and compares whole output strings and recorded ranges. The objects are reused from run to run,
 * so a case also fails when something of the previous text is left behind.
 */
#include "extract/concepts/concepts_prepare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "extract/concepts/concepts_context.h"
#include "test_support.h"

namespace {

constexpr int32_t ABSENT = 100000000;

struct prepare_fixture : ::testing::Test {
  capture_errors errors;
  concepts_context* c = new_concepts_context();
  concepts_workspace* w = new_concepts_workspace();
  d_string_holder out;
  ~prepare_fixture() override {
    free_concepts_context(c, 0);
    free_concepts_workspace(w, 0);
  }
  std::string run(const char* text) {
    prepare_text_concepts_context(out.s, text, c, w);
    return out.text();
  }
  // id is the element's position in the order it was added; its start and end lie side by side, so
  // id 1 reads slots 2 and 3.
  std::pair<int32_t, int32_t> range(uint32_t id) {
    return {get_int_array(w->element_ranges, 2 * id), get_int_array(w->element_ranges, 2 * id + 1)};
  }
};

TEST_F(prepare_fixture, TextIsCopiedAndHtmlKeepsOffsets) {
  // No format has been set yet, and the markup comes through unchanged.
  EXPECT_EQ(run("a <b>c</b>"), "a <b>c</b>");
  set_format_concepts_context(c, "html");
  const char* html = "<p>cat</p><meta name=\"keywords\" content=\"dog\">";
  std::string got = run(html);
  ASSERT_EQ(got.size(), strlen(html));
  // "<p>" fills bytes 0 to 2, so the word must stand at offset 3 just as in the input.
  EXPECT_EQ(got.substr(3, 3), "cat");
  EXPECT_EQ(got[0], ' ');
  EXPECT_NE(got.find("dog"), std::string::npos);  // META content stays as text
  // No case handles 7; the empty result also shows that the HTML output of the run before was
  // cleared.
  c->format = 7;
  EXPECT_EQ(run("abc"), "");
  EXPECT_TRUE(errors.empty());
}

TEST_F(prepare_fixture, XmlTable) {
  set_format_concepts_context(c, "xml");
  struct xml_case {
    const char* text;
    int32_t all;
    std::vector<const char*> elements;
    uint32_t strip;
    const char* want;
    std::vector<std::pair<int32_t, int32_t>> ranges;
  };
  // The first two rows show the two places for the backquote: whole-document mode puts it on the
  // "<" of the closing tag (offset 4), listed mode on the slash after it (range end 8, mark at 9).
  const xml_case cases[] = {
      {"<a>x</a>", 1, {}, 0, "   x`   ", {{ABSENT, ABSENT}}},
      {"<r><t>ab</t><u>cd</u></r>", 0, {"t"}, 0, "      ab `               ", {{6, 8}}},
      // Both occurrences are copied; the range runs to the last closing tag.
      {"<t>a</t><t>b</t>", 0, {"t"}, 0, "   a `     b `  ", {{3, 12}}},
      // The attribute form finds a tag with attributes.
      {"<t id=\"1\">ab</t>", 0, {"t"}, 0, "          ab `  ", {{10, 12}}},
      {"<t><b>x</b>y</t>", 0, {"t"}, 1, "     `x   `y `  ", {{3, 12}}},
      {"<t><b>x</b>y</t>", 0, {"t"}, 0, "   <b>x</b>y `  ", {{3, 12}}},
      {"<r><![CDATA[a<b]]></r>", 1, {}, 0, "            a<b   `   ", {{ABSENT, ABSENT}}},
      {"<r><![CDATA[ab", 1, {}, 0, "            ab", {{ABSENT, ABSENT}}},
      {"<r><!-- c -->x<", 1, {}, 0, "             x ", {{ABSENT, ABSENT}}},
      // An opening tag with no ">" before the end of the text ends the element there.
      {"</t><t", 0, {"t"}, 0, "      ", {{ABSENT, ABSENT}}},
      {"<t>a</t><t", 0, {"t"}, 0, "   a `    ", {{3, 4}}},
      // Listed elements with all_elements: ranges recorded, the whole text kept.
      {"<r><t>ab</t></r>", 1, {"t", "z"}, 0, "      ab`   `   ", {{6, 8}, {ABSENT, ABSENT}}},
  };
  for (const xml_case& k : cases) {
    SCOPED_TRACE(k.text);
    // Elements add up in the context, so they are cleared for each row and numbering starts at 0
    // again, as range(j) expects.
    clear_elements_concepts_context(c);
    for (const char* e : k.elements) add_element_concepts_context(c, e);
    c->all_elements = k.all;
    c->strip_element_markup = k.strip;
    std::string got = run(k.text);
    EXPECT_EQ(got, k.want);
    EXPECT_EQ(got.size(), strlen(k.text));
    // The preparation writes straight into the buffer, so the terminator after the last byte is
    // checked as well.
    EXPECT_EQ(out.s->buf[out.s->len], 0);
    for (uint32_t j = 0; j < k.ranges.size(); j++) EXPECT_EQ(range(j), k.ranges[j]) << j;
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace
