/*
 * Checks the writer's exact output and the escaping functions, byte for byte. Printing is tested
 * by capturing standard output, and formatting also by parsing the result again and comparing tree
 * shapes. Some functions are called directly, others through slot_fn with a slot number and a
 * spelled-out signature, which must match the function behind that slot.
 */
#include "unicode/xml/xml_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "unicode/xml/xml_reader.h"
#include "xml_shape.h"

namespace {

std::string printed(xml_tree* t) {
  testing::internal::CaptureStdout();
  slot_fn<void (*)(xml_tree*)>(1589)(t);
  return testing::internal::GetCapturedStdout();
}

TEST(XmlWriter, PrintsTreesAndElements) {
  xml_tree* t = new_xml_tree();
  // The declaration is read without a blank before "?>" but printed with one, so the output is not
  // a copy of the input.
  ASSERT_EQ(parse_str_xml_tree(t, "<?xml version=\"1.0\"?><a><b>x</b></a>"), 1);
  EXPECT_EQ(printed(t), "<?xml version=\"1.0\" ?>\n<a>\n  <b>\n    x\n  </b>\n</a>\n");

  // Parsing into the same tree replaces its content: nothing of the first document shows up in the
  // output below.
  ASSERT_EQ(parse_str_xml_tree(t, "<?xml?><a k=\"v\" j=\"w\"><e/><f>y</f></a>"), 1);
  EXPECT_EQ(printed(t), "<?xml ?>\n<a k=\"v\" j=\"w\">\n  <e/>\n  <f>\n    y\n  </f>\n</a>\n");

  testing::internal::CaptureStdout();
  // Starting at depth 1 shifts every line by two blanks, the root's own tags included.
  slot_fn<void (*)(xml_element*, uint32_t)>(1604)(get_root_xml_tree(t), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  <a k=\"v\" j=\"w\">\n    <e/>\n    <f>\n      y\n    </f>\n  </a>\n");

  // Nothing is escaped; a rootless tree prints its declaration line only.
  xml_tree* h = new_xml_tree();
  xml_attribute* v = new_xml_attribute();
  set_name_xml_attribute(v, "version");
  set_value_xml_attribute(v, "1\"0");
  add_declaration_attribute_xml_tree(h, v);
  xml_element* e = new_xml_element();
  set_name_xml_element(e, "a&b");
  // Adding the element does not make it the root, so the first print below still gives the
  // declaration line alone.
  add_element_xml_tree(h, e);
  EXPECT_EQ(printed(h), "<?xml version=\"1\"0\" ?>\n");
  set_root_xml_tree(h, e);
  EXPECT_EQ(printed(h), "<?xml version=\"1\"0\" ?>\n<a&b/>\n");
  free_xml_tree(h);
  free_xml_tree(t);
}

TEST(XmlWriter, ReadingBackGivesTheSameTree) {
  xml_tree* t = new_xml_tree();
  ASSERT_EQ(parse_str_xml_tree(t, "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                  "<doc id=\"7\"><h>T</h><p>one<br/>two</p><q/></doc>"),
            1);
  d_string* out = new_d_string(10);
  format_xml_element(get_root_xml_tree(t), 0, out);
  // format_xml_element writes no declaration, so one is put in front by hand.
  std::string doc = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + out->buf;
  xml_tree* back = new_xml_tree();
  ASSERT_EQ(parse_str_xml_tree(back, doc.c_str()), 1);
  EXPECT_EQ(get_declaration_count_xml_tree(back), 2u);
  // Texts gain the line feed and the indentation that follow them in the output.
  EXPECT_EQ(xml_shape(get_root_xml_tree(back)),
            "doc[id=7]{h{'T\n  '} p{'one\n    ' br 'two\n  '} q}");
  free_xml_tree(back);
  free_d_string(out);
  free_xml_tree(t);
}

TEST(XmlWriter, EscapingAndDecoding) {
  auto no_apos = slot_fn<const char* (*)(const char*, d_string*)>(1576);
  auto unescape = slot_fn<const char* (*)(const char*, d_string*)>(1577);
  auto append = slot_fn<void (*)(const char*, int32_t, int32_t, d_string*)>(1578);
  // Starts smaller than the results, so the calls below also exercise buffer growth.
  d_string* out = new_d_string(2);
  EXPECT_STREQ(escape_xml_d_string("&<>\"'", out), "&amp;&lt;&gt;&quot;&apos;");
  EXPECT_STREQ(no_apos("&<>\"'", out), "&amp;&lt;&gt;&quot;'");
  EXPECT_STREQ(escape_xml_d_string("caf\xC3\xA9 plain", out), "caf\xC3\xA9 plain");
  EXPECT_STREQ(escape_xml_d_string("", out), "");

  struct row {
    const char* text;
    int32_t length;
    int32_t apos;
    const char* out;
  };
  // With length 3 only "<a'" is read, so the '>' is missing from the result. Of the negative
  // lengths, -1 takes the whole text and -2 appends nothing.
  const row rows[] = {
      {"<a'>", 3, 1, "old&lt;a&apos;"}, {"<a'>", -1, 0, "old&lt;a'&gt;"}, {"<a'>", 0, 1, "old"},
      {"<a'>", -2, 1, "old"},           {"x", -1, 1, "oldx"},
  };
  for (const row& r : rows) {
    // Existing text must survive, as this function appends where the other two replace.
    set_d_string(out, "old");
    append(r.text, r.length, r.apos, out);
    EXPECT_STREQ(out->buf, r.out) << r.text << " " << r.length;
    // The string comparison stops at the first NUL, so the stored length is checked separately.
    EXPECT_EQ(out->len, strlen(r.out));
  }

  const char* decoded[][2] = {
      {"&amp;lt;", "&lt;"}, {"&apos;", "&apos;"}, {"& ", "& "}, {"&lt;&gt;&quot;&amp;", "<>\"&"},
      {"a&#38;b&amp", "a&#38;b&amp"}, {"", ""},
      // Cut or near-miss entities at the end and side by side.
      {"x&lt", "x&lt"}, {"&l;&g;", "&l;&g;"}, {"&quot", "&quot"}, {"&quo;", "&quo;"},
      {"&&lt;;", "&<;"}, {"&gt;&", ">&"}, {"&amp;&amp;amp;", "&&amp;"},
  };
  for (auto& d : decoded) {
    // A longer earlier text would show through if the result were not terminated or the length not
    // updated.
    set_d_string(out, "an earlier and longer text");
    EXPECT_STREQ(unescape(d[0], out), d[1]) << d[0];
    EXPECT_EQ(out->len, strlen(d[1])) << d[0];
  }

  d_string* back = new_d_string(2);
  const char* text = "if a < b && c > \"d\" then 'e'";
  EXPECT_STREQ(unescape(no_apos(text, out), back), text);
  // Decoding leaves "&apos;" alone, so only the variant that keeps apostrophes gives the original
  // text back.
  EXPECT_STREQ(unescape(escape_xml_d_string(text, out), back), "if a < b && c > \"d\" then &apos;e&apos;");
  free_d_string(back);
  free_d_string(out);
}

}  // namespace
