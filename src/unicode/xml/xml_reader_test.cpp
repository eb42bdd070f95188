/*
 * Checks the built-in XML reader by feeding it short texts and comparing the result code, the tree
 * and the debug messages with exact expectations. Most cases render the tree twice: xml_shape
 * shows the nesting from the root, and xml_list shows the element list, so a wrong parent and a
 * wrong order show up separately. A debug_capture taken before a read holds the messages that read
 * prints. Several tests keep one tree across many reads, so state left over from an earlier
 * document would spoil a later one. Others run the tokenizer alone, compare a reused tree with a
 * new one under two readers, or read very deep documents on a small thread stack.
 */
#include "unicode/xml/xml_reader.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "debug_capture.h"
#include "entry_fixture.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/pool/pool.h"
#include "xml_shape.h"
#include "unicode/xml/xml_libxml2.h"
#include "unicode/xml/xml_writer.h"

namespace {

TEST(XmlReader, DeclarationAndRoot) {
  xml_tree* t = new_xml_tree();
  debug_capture dbg;
  EXPECT_EQ(parse_str_xml_tree(t, "<?xml version=\"1.0\"?>\n<a>x</a>"), 1);
  EXPECT_EQ(t->loaded, 1u);
  ASSERT_EQ(get_declaration_count_xml_tree(t), 1u);
  EXPECT_STREQ(get_name_xml_attribute(get_declaration_attribute_xml_tree(t, 0)), "version");
  EXPECT_STREQ(get_value_xml_attribute(find_declaration_attribute_xml_tree(t, "version")), "1.0");
  EXPECT_EQ(find_declaration_attribute_xml_tree(t, "Version"), nullptr);
  EXPECT_EQ(xml_shape(get_root_xml_tree(t)), "a{'x'}");
  // The list follows completion, not opening: the text is entered as soon as its token is met,
  // while a waits on the open stack until its closing tag.
  EXPECT_EQ(xml_list(t), "'x' a");
  EXPECT_EQ(dbg.text(), "");

  // Without its declaration the document needs a filter that does not require one.
  EXPECT_EQ(parse_str_xml_tree(t, "<a>x</a>"), 0);
  EXPECT_EQ(dbg.text(), "Invalid XML Header\n");
  EXPECT_EQ(t->loaded, 1u);
  EXPECT_EQ(get_root_xml_tree(t), nullptr);
  xml_tag_filter* f = new_xml_tag_filter();
  // A new filter starts with the declaration required, so the same text fails here and reads only
  // after the flag is set to 0.
  EXPECT_EQ(parse_str_filtered_xml_tree(t, "<a>x</a>", f), 0);
  set_header_required_xml_tag_filter(f, 0);
  EXPECT_EQ(parse_str_filtered_xml_tree(t, "<a>x</a>", f), 1);
  EXPECT_EQ(t->filter, f);
  EXPECT_EQ(get_declaration_count_xml_tree(t), 0u);
  EXPECT_EQ(xml_shape(get_root_xml_tree(t)), "a{'x'}");
  // The bare declaration passes the "<?xml" and "?>" checks. Its lone "?" is collected as a name
  // without "=" and dropped, so no attribute results.
  EXPECT_EQ(parse_str_xml_tree(t, "<?xml?><a/>"), 1);
  // The read without a filter has replaced the tree's pointer with null, so freeing f next leaves
  // no dangling pointer in t.
  EXPECT_EQ(t->filter, nullptr);
  free_xml_tag_filter(f);
  free_xml_tree(t);
}

struct doc_case {
  const char* body;      // read after "<?xml?>", without a filter
  int32_t result;
  // "-" stands for no root. Attributes are in brackets, children in braces and text items in
  // quotes.
  const char* shape;     // of the root
  // In completion order, so children come before the element that holds them.
  const char* list;      // the element list
  const char* debug;     // debug stream
};

TEST(XmlReader, DocumentsWithoutFilter) {
  // Some results follow from the stack. In "<a/><b/>" both elements complete without a parent, so
  // each becomes the root in turn and b stays, while the list keeps both. "<a><b>" runs out of
  // tokens with two open elements, which are closed innermost first. For "</a >" the name is the
  // token without its first two bytes and its last one, "a " with the blank, which differs from
  // "a". An unfinished "<b" or "<" at the end gives no token, and a declaration with nothing after
  // it still reads as 1 without a root.
  const std::vector<doc_case> cases = {
      {"<body><![CDATA[a<b & c]]></body>", 1, "body{'a<b & c'}", "'a<b & c' body", ""},
      {"<a><![CDATA[]]></a>", 1, "a", "a", ""},
      {"<a><![CDATA[<b/>]]></a>", 1, "a{b}", "b a", ""},
      {"<a><![CDATA[<b>]]></a>", 0, "-", "", "XML PARSING ERROR: CLOSING TAG DOES NOT MATCH, TAG IS SHOWN ON NEXT LINE\na\n"},
      {"<a>  x  </a>", 1, "a{'x  '}", "'x  ' a", ""},
      {"<a>&amp;</a>", 1, "a{'&amp;'}", "'&amp;' a", ""},
      {"<a><!-- <b>x</b> --></a>", 1, "a", "a", ""},
      {"<a>x > y</a>", 1, "a{'y'}", "'y' a", ""},
      {"<a><b/><e></e></a>", 1, "a{b e}", "b e a", ""},
      {"<a><b>", 1, "a{b}", "b a", ""},
      {"<a>x</a>tail<b", 1, "a{'x'}", "'x' a", ""},
      {"<a/><b/>", 1, "b", "a b", ""},
      {"<A HREF=\"x\" b = \"\"></A>", 0, "-", "",
       "ERROR: string literal without beginning quote\n<A HREF=\"x\" b = \"\">\n"},
      {"<A HREF=\"x\" b=\" \"/>", 1, "A[href=x,b=]", "A", ""},
      {"<a disabled href=\"u\"/>", 1, "a[disabled href=u]", "a", ""},
      {"<a x=\"1\" x=\"2\"></a>", 1, "a[x=1,x=2]", "a", ""},
      {"<a></A>", 0, "-", "", "XML PARSING ERROR: CLOSING TAG DOES NOT MATCH, TAG IS SHOWN ON NEXT LINE\nA\n"},
      {"<a></a >", 0, "-", "", "XML PARSING ERROR: CLOSING TAG DOES NOT MATCH, TAG IS SHOWN ON NEXT LINE\na \n"},
      {"<a>x</a></b>", 0, "-", "", "XML PARSING ERROR: CLOSING TAG DOES NOT MATCH, TAG IS SHOWN ON NEXT LINE\nb\n"},
      {"<a><b>x</b><c href=u></c></a>", 0, "-", "",
       "ERROR: string literal without beginning quote\n<c href=u>\n"},
      {"<a href='u'/>", 0, "-", "", "ERROR: string literal without beginning quote\n<a href='u'/>\n"},
      {"<a><b href=\"u></b></a>", 0, "-", "", "ERROR: string literal not closed\n<b href=\"u>\n"},
      // A lone "<" cut short by the next one, and a closing token without a name.
      {"<<a></a>", 1, "{a}", "a ", ""},
      {"</<a>", 0, "-", "", "XML PARSING ERROR: CLOSING TAG DOES NOT MATCH, TAG IS SHOWN ON NEXT LINE\n\n"},
      {"<", 1, "-", "", ""},
      {"", 1, "-", "", ""},
  };
  // One tree serves all the cases, so a failed read is followed by good ones that must not see its
  // remains.
  xml_tree* t = new_xml_tree();
  for (const doc_case& c : cases) {
    debug_capture dbg;
    std::string doc = std::string("<?xml?>") + c.body;
    EXPECT_EQ(parse_str_xml_tree(t, doc.c_str()), c.result) << c.body;
    EXPECT_EQ(xml_shape(get_root_xml_tree(t)), c.shape) << c.body;
    EXPECT_EQ(xml_list(t), c.list) << c.body;
    EXPECT_EQ(dbg.text(), c.debug) << c.body;
    // A fault while building clears the whole tree, the token list included.
    if (!c.result) {
      EXPECT_EQ(get_element_count_xml_tree(t), 0u);
      EXPECT_EQ(t->tokens->head, nullptr);
    }
  }
  free_xml_tree(t);
}

TEST(XmlReader, MalformedDeclarationsAndEmptyTexts) {
  struct row {
    const char* text;
    const char* debug;
    uint32_t declarations;
  };
  // Texts that give no token fail before the header check and so print nothing. In the fifth row
  // a="1" is complete and already added when the unclosed version is met, and the header failure
  // skips the clearing, hence one declaration attribute. The sixth token ends in ">" without "?",
  // so its attributes are not read at all and only the header message appears.
  const std::vector<row> rows = {
      {"", "", 0},
      {" \n\t ", "", 0},
      {"<!-- only <a> a comment -->", "", 0},
      {"<?xml version=1.0?><a/>", "ERROR: String literal without beginning quote\n<?xml version=1.0?>\nInvalid XML Header\n", 0},
      {"<?xml a=\"1\" version=\"1.0?><a/>",
       "ERROR: String literal not closed\n<?xml a=\"1\" version=\"1.0?>\nInvalid XML Header\n", 1},
      {"<?xml version=\"1.0\"><a/>", "Invalid XML Header\n", 0},
      {"<a/>", "Invalid XML Header\n", 0},
  };
  xml_tree* t = new_xml_tree();
  for (const row& r : rows) {
    debug_capture dbg;
    EXPECT_EQ(parse_str_xml_tree(t, r.text), 0) << r.text;
    EXPECT_EQ(dbg.text(), r.debug) << r.text;
    EXPECT_EQ(get_element_count_xml_tree(t), 0u) << r.text;
    EXPECT_EQ(get_declaration_count_xml_tree(t), r.declarations) << r.text;
    // The flag says that a read took place, not that it succeeded.
    EXPECT_EQ(t->loaded, 1u);
  }
  // With a filter that does not require the header, a faulty declaration is read
  // as a start tag, which fails the same way.
  xml_tag_filter* f = new_xml_tag_filter();
  set_header_required_xml_tag_filter(f, 0);
  debug_capture dbg;
  EXPECT_EQ(parse_str_filtered_xml_tree(t, "<?xml version=1.0?><a/>", f), 0);
  // The capital "String" comes from the attempt to read a declaration, the small "string" from the
  // second attempt as a start tag.
  EXPECT_EQ(dbg.text(),
            "ERROR: String literal without beginning quote\n<?xml version=1.0?>\n"
            "ERROR: string literal without beginning quote\n<?xml version=1.0?>\n");
  free_xml_tag_filter(f);
  free_xml_tree(t);
}

TEST(XmlReader, ElementListFilterThroughTheEntryTable) {
  // The functions are fetched by slot number, and the template argument gives the signature each
  // one is called with.
  auto new_tree = slot_fn<xml_tree* (*)()>(1564);
  auto new_filter = slot_fn<xml_tag_filter* (*)()>(1566);
  auto set_header = slot_fn<void (*)(xml_tag_filter*, uint32_t)>(1614);
  auto get_header = slot_fn<uint32_t (*)(xml_tag_filter*)>(1613);
  auto add_element = slot_fn<void (*)(xml_tag_filter*, const char*)>(1616);
  auto parse = slot_fn<int32_t (*)(xml_tree*, const char*, xml_tag_filter*)>(1597);
  auto get_text = slot_fn<void (*)(d_string*, xml_tree*, const char*)>(1570);
  auto free_tree = slot_fn<void (*)(xml_tree*)>(1585);
  auto free_filter = slot_fn<void (*)(xml_tag_filter*)>(1612);

  xml_tree* t = new_tree();
  xml_tag_filter* f = new_filter();
  EXPECT_EQ(get_header(f), 1u);
  EXPECT_EQ(get_header(nullptr), 0u);
  set_header(f, 0);
  EXPECT_EQ(get_header(f), 0u);
  add_element(f, "Title");
  // doc is not a listed name, so its tags are inline, and with no open element to hold them they
  // are dropped. Inside title the "<b>" token becomes a text item that carries the name b, while
  // "</b>" becomes a text item without a name.
  EXPECT_EQ(parse(t, "<doc><title>Hi <b>x</b></title></doc>", f), 1);
  EXPECT_EQ(xml_shape(get_root_xml_tree(t)), "title{'Hi ' b:'<b>' 'x' '</b>'}");
  EXPECT_EQ(xml_list(t), "'Hi ' '<b>' 'x' '</b>' title");
  d_string* out = new_d_string(10);
  get_text(out, t, "title");
  // The raw tags are items among the texts, so joining them in order gives back the markup as
  // written.
  EXPECT_STREQ(out->buf, "Hi <b>x</b>");
  get_text(out, t, "doc");
  EXPECT_STREQ(out->buf, "");

  // Top-level text and inline tags leave no trace; the later field element is the root.
  add_element(f, "g");
  EXPECT_EQ(parse(t, "x<i>y</i><title>1</title> z <g>2</g>", f), 1);
  // title was the root until g completed and took its place; it keeps its entry in the list.
  EXPECT_EQ(xml_list(t), "'1' title '2' g");
  EXPECT_EQ(xml_shape(get_root_xml_tree(t)), "g{'2'}");
  free_d_string(out);
  free_filter(f);
  free_tree(t);
}

TEST(XmlReader, InlineNamesAndClassification) {
  xml_tag_filter* f = new_xml_tag_filter();
  auto is_inline = slot_fn<int32_t (*)(xml_tag_filter*, const char*)>(1617);
  auto add_inline = slot_fn<void (*)(xml_tag_filter*, const char*)>(1615);
  auto clear = slot_fn<void (*)(xml_tag_filter*)>(1611);
  add_inline(f, "B");
  add_inline(nullptr, "b");
  EXPECT_EQ(is_inline(f, "b"), 1);
  EXPECT_EQ(is_inline(f, "B"), 1);
  EXPECT_EQ(is_inline(f, "p"), 0);
  EXPECT_EQ(is_inline(nullptr, "b"), 0);

  xml_tree* t = new_xml_tree();
  EXPECT_EQ(parse_str_filtered_xml_tree(t, "<?xml?><p>a <B class=\"x\">bold</B> c</p>", f), 1);
  // Matching uses a lowercased copy, so the item keeps "B" as written. Each text run loses its
  // leading blanks only: "a " stays whole and " c" becomes "c".
  EXPECT_EQ(xml_shape(get_root_xml_tree(t)), "p{'a ' B:'<B class=\"x\">' 'bold' '</B>' 'c'}");

  // Element-list mode: everything but the element names is inline.
  add_element_xml_tag_filter(f, "p");
  // The inline names are no longer consulted in this mode: b is inline because it is missing from
  // the element names, just as q is.
  EXPECT_EQ(is_inline(f, "b"), 1);
  EXPECT_EQ(is_inline(f, "q"), 1);
  EXPECT_EQ(is_inline(f, "P"), 0);
  clear(f);
  EXPECT_EQ(f->element_list_mode, 0u);
  EXPECT_EQ(f->header_required, 1u);
  EXPECT_EQ(is_inline(f, "b"), 0);
  EXPECT_EQ(is_inline(f, "q"), 0);
  free_xml_tree(t);
  free_xml_tag_filter(f);
}

TEST(XmlReader, TreeIsReusedAcrossReads) {
  xml_tree* t = new_xml_tree();
  const char* doc = "<?xml version=\"1.0\"?><a><b k=\"v\">x</b><c>y</c></a>";
  ASSERT_EQ(parse_str_xml_tree(t, doc), 1);
  uint32_t records = t->tokens->allocated;
  // The nine tokens of this document each got a new record in the first read. Later reads set the
  // count in use back to 0 and fill the same nine again.
  EXPECT_EQ(t->tokens->in_use, records);
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(parse_str_xml_tree(t, doc), 1);
    EXPECT_EQ(t->tokens->allocated, records);
    EXPECT_EQ(xml_shape(get_root_xml_tree(t)), "a{b[k=v]{'x'} c{'y'}}");
    EXPECT_EQ(get_declaration_count_xml_tree(t), 1u);
  }
  // A build takes one string for names and one for values and returns both before it ends, so four
  // reads still leave two.
  EXPECT_EQ(t->scratch->count, 2u);
  free_xml_tree(t);
}

// A tree reused across documents reads each one as a new tree does, whatever
// the element records it kept held before (attributes, names, a named inline
// item, long texts), with either reader; a cleared tree keeps a bounded number
// of records and none with a huge buffer.
TEST(XmlReader, ReusedTreeReadsAsANewOne) {
  // Without a filter each "<i>x</i>" makes an element and a text item, so this document needs
  // 12001 records with its root, well above the 4096 that may be kept.
  std::string many;
  for (int i = 0; i < 6000; i++) many += "<i>x</i>";
  const std::vector<std::string> docs = {
      "<?xml version=\"1.0\"?><a><b k=\"v\" m=\"w\">x</b><c>y</c></a>",
      "<?xml version=\"1.0\"?><a><b>x</b><q n=\"1\">inline</q> tail</a>",
      "<?xml version=\"1.0\"?><r>" + std::string(100000, 'z') + "</r>",
      "<?xml version=\"1.0\"?><r>" + many + "</r>",
      "<?xml version=\"1.0\"?><a k=\"root\"><b>short</b></a>",
      "<?xml version=\"1.0\"?><a><b>unclosed</c></a>",
  };
  xml_tag_filter* inline_q = new_xml_tag_filter();
  add_inline_xml_tag_filter(inline_q, "q");
  using reader = int32_t (*)(xml_tree*, const char*, xml_tag_filter*);
  const reader readers[] = {parse_str_filtered_xml_tree, parse_str_xml2_xml_tree};
  xml_tree* reused = new_xml_tree();
  debug_capture dbg;
  // The second pass starts right after the mismatched document, so the first one is also read into
  // a tree whose last read was that one.
  for (int pass = 0; pass < 2; pass++) {
    for (size_t d = 0; d < docs.size(); d++) {
      for (reader read : readers) {
        for (xml_tag_filter* f : {(xml_tag_filter*)nullptr, inline_q}) {
          SCOPED_TRACE("document " + std::to_string(d) + (f ? " with q inline" : ""));
          xml_tree* fresh = new_xml_tree();
          EXPECT_EQ(read(reused, docs[d].c_str(), f), read(fresh, docs[d].c_str(), f));
          EXPECT_EQ(xml_shape(get_root_xml_tree(reused)), xml_shape(get_root_xml_tree(fresh)));
          EXPECT_EQ(xml_list(reused), xml_list(fresh));
          for (uint32_t i = 0; i < get_element_count_xml_tree(fresh); i++) {
            xml_element* a = get_element_xml_tree(reused, (int32_t)i);
            xml_element* b = get_element_xml_tree(fresh, (int32_t)i);
            EXPECT_EQ(a->kind, b->kind);
            EXPECT_STREQ(get_name_xml_element(a), get_name_xml_element(b));
            // An attribute left on a recycled record would be found here on an element that has
            // none in the new tree.
            EXPECT_EQ(find_attribute_xml_element(a, "k") != nullptr, find_attribute_xml_element(b, "k") != nullptr);
          }
          free_xml_tree(fresh);
        }
      }
    }
  }
  clear_xml_tree(reused);
  EXPECT_GT(reused->spare_count, 0u);
  EXPECT_LE(reused->spare_count, 4096u);
  for (uint32_t i = 0; i < reused->spare_count; i++) {
    xml_element* e = (xml_element*)reused->spare->items[i];
    // The run of 100000 z needs a larger buffer than this, so a record that held it must not be
    // kept with that buffer.
    EXPECT_LE(e->text->capacity, 65536u);
    EXPECT_EQ(e->child_count, 0u);
    EXPECT_EQ(e->attribute_count, 0u);
  }
  free_xml_tree(reused);
  free_xml_tag_filter(inline_q);
}

// Deep documents on a small thread stack: reading, freeing and printing use no
// recursion per level.
struct deep_job {
  uint32_t depth;
  bool print;
  // Starts at -1, which no read returns, so a thread that never ran is noticed.
  int32_t result;
  // Newlines of the formatted root when print is set, otherwise the nodes on the path of first
  // children. It is only added to, so it must start at 0.
  uint64_t lines;
};

void* read_deep(void* arg) {
  deep_job* job = (deep_job*)arg;
  std::string doc = "<?xml?>";
  for (uint32_t i = 0; i < job->depth; i++) doc += "<a>";
  doc += "x";
  for (uint32_t i = 0; i < job->depth; i++) doc += "</a>";
  xml_tree* t = new_xml_tree();
  job->result = parse_str_xml_tree(t, doc.c_str());
  // The printed form grows with the square of the depth: only the shallower document prints.
  if (job->print) {
    print_xml_tree(t);
    d_string* out = new_d_string(100);
    format_xml_element(get_root_xml_tree(t), 0, out);
    for (uint64_t i = 0; i < out->len; i++) job->lines += out->buf[i] == '\n';
    free_d_string(out);
  } else {
    // Walks down in a loop, so the check itself needs no stack per level; it ends after the text
    // x, which has no child.
    for (xml_element* e = get_root_xml_tree(t); e; e = get_child_xml_element(e, 0)) job->lines++;
  }
  free_xml_tree(t);
  return nullptr;
}

// Joins the thread before returning, so job may live on the caller's stack.
void run_on_small_stack(deep_job* job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 262144 bytes for 100000 levels is less than 3 bytes a level, so one call frame per level would
  // overflow.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t th;
  ASSERT_EQ(pthread_create(&th, &attr, read_deep, job), 0);
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(XmlReader, DeepNestingOnASmallStack) {
  deep_job deep = {100000, false, -1, 0};
  run_on_small_stack(&deep);
  EXPECT_EQ(deep.result, 1);
  // One node per level and the text x.
  EXPECT_EQ(deep.lines, 100000u + 1);

  deep_job printed = {3000, true, -1, 0};
  // Standard output belongs to the whole process, so the capture surrounds the thread and is read
  // after the join.
  testing::internal::CaptureStdout();
  run_on_small_stack(&printed);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.result, 1);
  // Declaration line, then per level d an indented start and end tag, and x.
  size_t expected = 9 + 2 * 3000 + 2;
  // The start value covers the 9 bytes of the declaration line, and x with its indent of 6000 and
  // a newline. Level 0 adds 4 for "<a>" and 5 for "</a>", newlines included, and each deeper level
  // adds 2 more blanks to both. The total is 18027011.
  for (size_t d = 0; d < 3000; d++) expected += (2 * d + 4) + (2 * d + 5);
  EXPECT_EQ(out.size(), expected);
  // Two tag lines per level and one for x; formatting the root alone leaves out the declaration.
  EXPECT_EQ(printed.lines, 2u * 3000 + 1);
  EXPECT_EQ(out.compare(0, 13, "<?xml ?>\n<a>\n"), 0);
}

TEST(XmlReader, TokenizerCases) {
  struct row {
    const char* text;
    std::vector<std::string> tokens;
  };
  // A ">" ends a tag even inside quotes, and the rest, y">, is discarded because it does not begin
  // with "<". In "<![CDATA[ <x> ]]>" the 17 bytes less the 12 of the markers leave 5, with the
  // leading blank kept because the buffer was not empty when it came. An empty section leaves 0
  // bytes and so no token.
  const std::vector<row> rows = {
      {"  a <b> c\n</b>\n", {"a ", "<b>", "c\n", "</b>"}},
      {"<a<b>", {"<a", "<b>"}},
      {"<!-- x > y --><a>", {"<a>"}},
      {"<![CDATA[ <x> ]]>", {" <x> "}},
      {"<![CDATA[]]>", {}},
      {"text > more<a>", {"more", "<a>"}},
      {"<a b=\"x>y\">", {"<a b=\"x>"}},
      {"<a", {}},
      {"<!DOCTYPE a><a>", {"<!DOCTYPE a>", "<a>"}},
  };
  // The list is shared by the rows, so those without tokens also check that the earlier chain is
  // dropped.
  xml_token_list* l = new_xml_token_list();
  for (const row& r : rows) {
    tokenize_xml_token_list(l, r.text);
    std::vector<std::string> got;
    // Follows the chain from head, since the records past those in use still hold texts of earlier
    // rows.
    for (xml_token* t = l->head; t; t = t->next) got.push_back(t->text->buf);
    EXPECT_EQ(got, r.tokens) << r.text;
  }
  free_xml_token_list(l);
}

}  // namespace
