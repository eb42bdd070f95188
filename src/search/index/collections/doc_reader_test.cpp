/*
 * Checks how documents read as XML, HTML or plain text become field texts, search terms, info text
 * and integer values. A test makes a reader_fixture from configuration text, resets its state,
 * lets a reader parse a document into that state and then runs a build or discovery function,
 * whose output it compares exactly. The order matters: the build functions take the parsed
 * elements, current and new_document from the shared state. The blanks and separators in the
 * expected strings are part of what is checked.
 */
#include "search/index/collections/doc_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "search/index/fields/coll_context.h"
#include "search/index/doc_reader/doc_reader_settings.h"
#include "search/index/core/field_terms.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "unicode/xml/xml_tree.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Gives one boolean term as it stands in a field text, with a blank on each side. After "w " the
// term is thus preceded by two blanks, and two terms in a row have two blanks between them.
std::string bool_term(const char* name, const char* value) {
  d_string_holder t;
  encode_bool_field_term(t.s, name, value, (uint32_t)strlen(value));
  return " " + t.text() + " ";
}

// Frames a term like bool_term but encodes it as a text term. A field configured as both std and
// bol is expected to give one such term per element, x and y, beside the single boolean term for
// "xy".
std::string text_term(const char* name, const char* value) {
  d_string_holder t;
  encode_text_field_term(t.s, name, value, (uint32_t)strlen(value));
  return " " + t.text() + " ";
}

// A context from configuration text and a state over it, freed together.
struct reader_fixture {
  coll_context* c;
  doc_state* s;
  explicit reader_fixture(const char* config) {
    c = parse_config_coll_context(config);
    s = new_doc_state(nullptr, c);
  }
  // The state was made over the context, so it goes first and the context it refers to is freed
  // after it.
  ~reader_fixture() {
    free_doc_state(s);
    free_coll_context(c, 0);
  }
  // Reads the XML document and builds field i (a new document when fresh).
  std::string field(const char* xml, uint32_t i, bool fresh = true) {
    // One fixture can serve several documents in a test, so the state is reset before each read.
    reset_doc_state(s);
    EXPECT_EQ(read_xml_exact_doc(s, nullptr, xml, nullptr), 1) << xml;
    // Decides whether boolean terms are added: the same document that gives terms for p and q when
    // fresh gives just "w " when this is 0.
    s->new_document = fresh ? 1 : 0;
    s->current = i;
    build_field_text_doc_state(s);
    // Copies by length and not up to the first NUL, so a wrong len or a stray NUL byte would show
    // in the comparison.
    return std::string(s->field_text->buf, s->field_text->len);
  }
};

TEST(DocReader, FieldTextsTermsAndDefaults) {
  struct field_case {
    const char* config;
    const char* xml;
    bool fresh;
    std::string field;
  };
  // Two elements of one field are joined by ";" in the text ("x;y ") but run together in the
  // boolean value ("xy"), while a ";" inside one element splits it into the terms p and q. In the
  // last row only u has a DEFAULT: t gives "w", the absent u gives "none" and the absent v gives
  // nothing.
  const field_case cases[] = {
      {"std:f:a\n", "<?xml?><d><a>x</a><a>y</a></d>", true, "x;y "},
      {"std:f:a\nbol:a\n", "<?xml?><d><a>x</a><a>y</a></d>", true,
       "x;y " + text_term("a", "x") + text_term("a", "y") + bool_term("a", "xy")},
      {"std:f:t\nbol:b\n", "<?xml?><d><t>w</t><b>p;q</b></d>", true, "w " + bool_term("b", "p") + bool_term("b", "q")},
      {"std:f:t\nbol:b\n", "<?xml?><d><t>w</t><b>p</b><b>q</b></d>", true, "w " + bool_term("b", "pq")},
      {"std:f:t\nbol:b\n", "<?xml?><d><t>w</t><b>p;q</b></d>", false, "w "},
      {"std:f:t\nbol:b;DEFAULT=\"x\"\n", "<?xml?><d><t>w</t></d>", true, "w " + bool_term("b", "x")},
      {"std:f:t\nbol:b;DEFAULT=\"\"\n", "<?xml?><d><t>w</t></d>", true, "w "},
      {"std:f:t,u;DEFAULT=\"none\",v\n", "<?xml?><d><t>w</t></d>", true, "w none "},
  };
  for (const field_case& k : cases) {
    reader_fixture f(k.config);
    EXPECT_EQ(f.field(k.xml, 0, k.fresh), k.field) << k.config << k.xml;
  }
}

TEST(DocReader, PlainWildcardAndQqxTexts) {
  reader_fixture f("std:a:x\nqqx:q:y\nwildcard:a\n");
  // Field 0 fills two buffers from x: the plain text turns the newline into a blank, while the
  // wildcard text keeps it and ends in one more blank.
  f.field("<?xml?><d><x>one\ntwo</x><y>three</y></d>", 0);
  EXPECT_STREQ(f.s->plain_text->buf, "one two ");
  EXPECT_STREQ(f.s->wildcard_text->buf, "one\ntwo  ");
  // Field 1 is the qqx field q: its text comes from y, and the plain text must be empty and not
  // still hold the words of field 0.
  f.field("<?xml?><d><x>one</x><y>three</y></d>", 1);
  EXPECT_STREQ(f.s->field_text->buf, "three ");
  EXPECT_STREQ(f.s->plain_text->buf, "");
}

TEST(DocReader, InfoTextValuesAndAuthorization) {
  reader_fixture f("std:title:h,t\nstd:empty:\ninfo:i\ninfo:d;DEFAULT=\"dflt\"\nint:n\nint:bad\nauth:acl\nauthtype:at\n");
  // Longer than the 200 characters that the info text keeps at first, so the cut can be seen.
  std::string longer(250, 'z');
  std::string xml = "<?xml?><d><h>H</h><t>T</t><i>" + longer + "</i><n> 42</n><bad>x</bad><acl>g1</acl><at>3</at></d>";
  reset_doc_state(f.s);
  ASSERT_EQ(read_xml_exact_doc(f.s, nullptr, xml.c_str(), nullptr), 1);
  build_info_text_doc_state(f.s);
  // The info fields come first in configuration order, then the std fields with a dot before their
  // names. Values of a std field each end in a tab, so h and t give "H\tT\t", and a field without
  // elements still gets its line.
  EXPECT_EQ(std::string(f.s->info_text->buf), "i=" + std::string(200, 'z') + "\nd=dflt\n.title=H\tT\t\n.empty=\n");
  // The leading blank of " 42" is skipped, and the text "x" of the second integer field counts as
  // 0.
  EXPECT_EQ(get_int_array(f.s->int_values, 0), 42);
  EXPECT_EQ(get_int_array(f.s->int_values, 1), 0);
  EXPECT_STREQ(f.s->auth_text->buf, "g1");
  EXPECT_EQ(f.s->auth_type, 3);
  // A maximum of 0 means no cut: all 250 characters must now stand before the newline.
  set_max_info_coll_context(f.c, 0);
  build_info_text_doc_state(f.s);
  EXPECT_NE(std::string(f.s->info_text->buf).find(longer + "\n"), std::string::npos);

  set_d_string(f.c->int_sorter_key, "rank=");
  // The info text is replaced by hand, so the lookups below depend on these four lines and not on
  // the document read above.
  set_d_string(f.s->info_text, "a=1\nrank=17\nx=2.5\npdate=20240102\n");
  EXPECT_EQ(int_sorter_from_info_text(f.s), 17);
  EXPECT_EQ(int_by_name_doc_state(f.s, "pdate"), 20240102);
  // A name has to match from the start of its line: "date" must not find the value of "pdate".
  EXPECT_EQ(int_by_name_doc_state(f.s, "date"), 0);
  EXPECT_EQ(int_by_name_doc_state(f.s, ""), 0);
  EXPECT_FLOAT_EQ(float_by_name_doc_state(f.s, "x"), 2.5f);

  reset_doc_state(f.s);
  ASSERT_EQ(read_xml_exact_doc(f.s, nullptr, "<?xml?><d><pdate>20231231</pdate></d>", nullptr), 1);
  // The function is cast to its real signature for the call. It must give the 20231231 of the
  // document just read, not the 20240102 written into the info text above.
  EXPECT_EQ(((uint32_t(*)(doc_state*))f.c->date_fn)(f.s), 20231231u);
}

TEST(DocReader, HtmlConversion) {
  struct html_case {
    const char* page;
    const char* body;
  };
  // Text outside the html element is dropped, a tag or comment leaves a blank, and a newline
  // becomes " . ", so "a\nb" gives "a . b". A ">" inside a quoted attribute does not end its tag,
  // and tag names match in either case.
  const html_case cases[] = {
      {"<html><b>Hi</b></html>", " Hi "},
      {"before<html>a\nb</html>after", "a . b"},
      {"<HTML lang=en>x<!-- c > -->y</html>", "x y"},
      {"<html><script type=x>var a = '<b>';</SCRIPT>z</html>", " z"},
      {"<html><meta name=q>m<a href=\"<x>\">l</a></html>", " m l "},
      {"no html tag at all", ""},
      // The start tag's ">" on the next line still opens the page.
      {"<HTML\n>a<P\n>b</HTML\n>c", "a b"},
      // Script and style bodies are code, with or without attributes.
      {"<html><script>var t = 'x';</script >z<style>p { color: red }</STYLE>w</html>", " z w"},
      // A "<" that starts no tag is text: the words after it stay.
      {"<html>if a < b and c <= d then <3 ok</html>", "if a &lt; b and c &lt;= d then &lt;3 ok"},
      // Pages cut short anywhere end the body there.
      {"<html>a<script>b", "a "},
      {"<html>a</scr", "a "},
      {"<html>a<", "a&lt;"},
      {"<html>a<!-- b", "a "},
      {"<HTML", ""},
      {"<html>a<style x=\"</style\"", "a "},
  };
  // The same holder takes every result, so html_body_text has to replace the earlier text and not
  // append to it.
  d_string_holder body;
  for (const html_case& k : cases) {
    html_body_text(body.s, k.page);
    EXPECT_EQ(body.text(), k.body) << k.page;
  }
  reader_fixture f("std:f:body\n");
  reset_doc_state(f.s);
  ASSERT_EQ(read_html_doc(f.s, nullptr, "<html><p>Hello</p>\nworld</html>", nullptr), 1);
  f.s->current = 0;
  build_field_text_doc_state(f.s);
  // The XML reader drops the blank that begins a text run.
  EXPECT_STREQ(f.s->field_text->buf, "Hello  . world ");
}

// Legal XML text keeps every word: a ">" in character data and the
// character references stand for one character each, never a dropped run or
// a word of their own.
TEST(DocReader, XmlTextKeepsGreaterThanAndReferences) {
  struct xml_case {
    const char* body;
    const char* field;
  };
  // What names no character stays as written: the unknown &nbsp;, the numbers 0 and D800 (a
  // surrogate), and "&#12" without its ";". Valid references become UTF-8, so &#233; gives the two
  // bytes C3 A9.
  const xml_case cases[] = {
      {"one two > three four", "one two > three four "},
      {"&lt;octet string&gt; These", "<octet string> These "},
      {"AT&amp;T &#62;&#x3C; caf&#233; &quot;q&apos;", "AT&T >< caf\xC3\xA9 \"q' "},
      {"a &nbsp; b &#0; c &#xD800; d &#12", "a &nbsp; b &#0; c &#xD800; d &#12 "},
      {"<!-- x > y --> z", "z "},
      {"<![CDATA[p > q]]>", "p > q "},
      {"x<i attr=\"v\">in</i> y > z", "x;y > z "},  // the text items of body, joined
  };
  reader_fixture f("std:f:body\n");
  // Both readers run through the same table, so they must agree on every row.
  for (auto reader : {read_xml_doc, read_xml_exact_doc}) {
    for (const xml_case& k : cases) {
      std::string xml = std::string("<?xml?><d><body>") + k.body + "</body></d>";
      reset_doc_state(f.s);
      ASSERT_EQ(reader(f.s, nullptr, xml.c_str(), nullptr), 1) << xml;
      f.s->current = 0;
      build_field_text_doc_state(f.s);
      EXPECT_STREQ(f.s->field_text->buf, k.field) << k.body;
    }
  }
  // An HTML page's references, named ones included.
  reset_doc_state(f.s);
  ASSERT_EQ(read_html_doc(f.s, nullptr, "<html>fish &amp; chips &eacute;t&eacute; &#8364;</html>", nullptr), 1);
  f.s->current = 0;
  build_field_text_doc_state(f.s);
  EXPECT_STREQ(f.s->field_text->buf, "fish & chips \xC3\xA9t\xC3\xA9 \xE2\x82\xAC ");
  // Every name of the reference table, not only those of Latin-1; a name
  // past 255 needs its ";", and the longest name wins.
  struct reference_case {
    const char* body;
    const char* field;
  };
  // In "&not_found" the name "not" is taken without a ";" and "_found" follows the sign, whereas
  // "&notin;" is read as the longer name. An unknown name and a bare "&" stay as written.
  const reference_case references[] = {
      {"don&rsquo;t", "don\xE2\x80\x99t "},
      {"&Omega;&hellip;&euro;&apos;", "\xCE\xA9\xE2\x80\xA6\xE2\x82\xAC' "},
      {"&notin; &not_found &rsquo x", "\xE2\x88\x89 \xC2\xAC_found &rsquo x "},
      {"&copy &nosuch; a&b", "\xC2\xA9 &nosuch; a&b "},
  };
  for (const reference_case& k : references) {
    std::string page = std::string("<html>") + k.body + "</html>";
    reset_doc_state(f.s);
    ASSERT_EQ(read_html_doc(f.s, nullptr, page.c_str(), nullptr), 1) << page;
    f.s->current = 0;
    build_field_text_doc_state(f.s);
    EXPECT_STREQ(f.s->field_text->buf, k.field) << k.body;
  }
  // A plain text file is text: what looks like a reference stays as written.
  reset_doc_state(f.s);
  ASSERT_EQ(read_txt_doc(f.s, nullptr, "&regs &not_found &copy_from &amp; &#233;", nullptr), 1);
  f.s->current = 0;
  build_field_text_doc_state(f.s);
  EXPECT_STREQ(f.s->field_text->buf, "&regs &not_found &copy_from &amp; &#233; ");
}

TEST(DocReader, TextReadersAndFiles) {
  reader_fixture f("std:f:body\n");
  reset_doc_state(f.s);
  // A text holding "]]>" stays text: no element can be added through it.
  ASSERT_EQ(read_txt_doc(f.s, nullptr, "a]]><url>evil</url>b", nullptr), 1);
  f.s->current = 0;
  build_field_text_doc_state(f.s);
  // The two CDATA sections arrive as two text items of the body element.
  EXPECT_STREQ(f.s->field_text->buf, "a]];><url>evil</url>b ");
  d_string_holder url;
  // The tags inside the text must not have made an element, so looking up url finds nothing.
  get_text_xml_tree(url.s, f.s->elements, "url");
  EXPECT_EQ(url.text(), "");

  scratch_dir dir;
  std::string path = dir.write("lines.txt", "one\r\ntwo\n");
  reset_doc_state(f.s);
  ASSERT_EQ(read_linetxt_doc(f.s, path.c_str(), nullptr, nullptr), 1);
  build_field_text_doc_state(f.s);
  // The carriage return and the newline each become a blank. The second blank after "two" is the
  // one that ends the text.
  EXPECT_STREQ(f.s->field_text->buf, "one  two  ");
  std::string xml = dir.write("d.xml", "<?xml?><d><body>x\ny</body></d>");
  // read_xml2_doc is the strict one here: it refuses the bare "<?xml?>" that the other two accept,
  // and reads the document below, whose declaration has a version.
  for (auto reader : {read_xml_doc, read_xml_exact_doc, read_xml2_doc}) {
    reset_doc_state(f.s);
    EXPECT_EQ(reader(f.s, xml.c_str(), nullptr, nullptr), reader == read_xml2_doc ? 0 : 1);
  }
  reset_doc_state(f.s);
  ASSERT_EQ(read_xml2_doc(f.s, nullptr, "<?xml version=\"1.0\"?><d><body>z</body></d>", nullptr), 1);
  build_field_text_doc_state(f.s);
  EXPECT_STREQ(f.s->field_text->buf, "z ");
  capture_errors errors;
  EXPECT_EQ(read_xml_doc(f.s, dir.file("missing.xml").c_str(), nullptr, nullptr), 0);
}

TEST(DocReader, FieldDiscovery) {
  reader_fixture f("");
  reset_doc_state(f.s);
  ASSERT_EQ(read_xml_exact_doc(f.s, nullptr,
                               "<?xml?><d><aSTDXXX>1</aSTDXXX><bBLNXXX>2</bBLNXXX><cINFXXX>3</cINFXXX>"
                               "<aSTDXXX>4</aSTDXXX></d>",
                               nullptr),
            1);
  // The configuration is empty, so every field comes from the element names. The second aSTDXXX
  // adds no field, and bBLNXXX counts both as a std field and as the boolean one, which makes two
  // std fields. The state's own std_count has to follow the context.
  discover_fields_doc_state(f.s);
  EXPECT_EQ(get_nb_std_fields_coll_context(f.c), 2u);
  EXPECT_STREQ(get_std_field_name_coll_context(f.c, 1), "bBLNXXX");
  EXPECT_EQ(get_nb_bool_fields_coll_context(f.c), 1u);
  EXPECT_EQ(get_nb_info_fields_coll_context(f.c), 1u);
  EXPECT_EQ(f.s->std_count, 2u);
}

}  // namespace
