/*
 * Checks the libxml2 reader: filter results, rejected input, release and renewed set-up, and use
 * from several threads. Text goes through parse_str_xml2_xml_tree, and the tree is compared as a
 * nested shape, as a flat list or by its text. libxml2's state belongs to the whole process, so
 * the tests share it, and the test that releases it reads again afterwards.
 */
#include "unicode/xml/xml_libxml2.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <pthread.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "unicode/xml/xml_reader.h"
#include "xml_shape.h"

namespace {

// The comment and processing instruction leave no item in the tree, the blanks around b are
// trimmed, and ID appears as id in the expected shapes.
const char* DOC = "<doc lang=\"en\"><head><title ID=\"t1\">T</title></head><body> b <!-- c --><?pi x?></body></doc>";

struct filter_case {
  std::vector<const char*> elements;
  std::vector<const char*> inlines;
  const char* text;
  const char* shape;
  const char* list;
};

TEST(XmlLibxml2, FilterModes) {
  // With doc inline, the root is made as a bare container and doc is added again below it with its
  // attribute; head and body attach to the container. The children then count as covered, which
  // drops their text, so body loses b. With head inline, T is lost but body, outside head, keeps
  // b. Listed elements work the other way: with title listed, doc stays as a bare root, head
  // vanishes, and title moves up to the root with its text.
  const std::vector<filter_case> cases = {
      // A new filter drops nothing but white space.
      {{}, {}, "<a>\n <b>x</b>\n</a>", "a{b{text:'x'}}", "a b 'x'"},
      {{"title"}, {}, DOC, "doc{title[id=t1]{text:'T'}}", "doc title 'T'"},
      {{"doc"}, {}, DOC, "doc[lang=en]{head{title[id=t1]{text:'T'}} body{text:'b'}}",
       "doc head title 'T' body 'b'"},
      {{"title", "body"}, {}, DOC, "doc{title[id=t1]{text:'T'} body{text:'b'}}", "doc title 'T' body 'b'"},
      {{}, {"head"}, DOC, "doc[lang=en]{head{title[id=t1]} body{text:'b'}}", "doc head title body 'b'"},
      {{}, {"doc"}, DOC, "doc{doc[lang=en] head{title[id=t1]} body}", "doc doc head title body"},
      {{}, {}, "<a>&amp;&#233;<![CDATA[ <c> ]]></a>", "a{text:'&\xC3\xA9' '<c>'}", "a '&\xC3\xA9' '<c>'"},
  };
  xml_tree* t = new_xml_tree();
  for (const filter_case& c : cases) {
    xml_tag_filter* f = new_xml_tag_filter();
    for (const char* n : c.elements) add_element_xml_tag_filter(f, n);
    for (const char* n : c.inlines) add_inline_xml_tag_filter(f, n);
    EXPECT_EQ(parse_str_xml2_xml_tree(t, c.text, f), 1) << c.shape;
    EXPECT_EQ(t->loaded, 1u);
    EXPECT_EQ(t->filter, f);
    EXPECT_EQ(get_declaration_count_xml_tree(t), 0u);
    EXPECT_EQ(xml_shape(get_root_xml_tree(t)), c.shape);
    EXPECT_EQ(xml_list(t), c.list) << c.shape;
    free_xml_tag_filter(f);
  }
  free_xml_tree(t);
}

TEST(XmlLibxml2, RejectedDocumentsLeaveAnEmptyTree) {
  xml_tree* t = new_xml_tree();
  xml_tag_filter* f = new_xml_tag_filter();
  const char* bad[] = {"", "   ", "<a></b>", "<a>", "<a>&nosuch;</a>", "<a x=1/>", "text", "<a></a><b/>"};
  for (const char* text : bad) {
    // Fills the tree first, so the zero count below shows that the rejected text cleared it.
    ASSERT_EQ(parse_str_xml2_xml_tree(t, "<a>x</a>", f), 1);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse_str_xml2_xml_tree(t, text, f), 0) << text;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(get_element_count_xml_tree(t), 0u) << text;
    EXPECT_EQ(get_root_xml_tree(t), nullptr);
    EXPECT_EQ(t->loaded, 1u);
  }
  free_xml_tag_filter(f);
  free_xml_tree(t);
}

TEST(XmlLibxml2, ReleaseAndSetUpAgainThroughTheEntryTable) {
  auto init = slot_fn<void (*)()>(1569);
  auto cleanup = slot_fn<void (*)()>(1562);
  xml_tree* t = new_xml_tree();
  init();
  // A repeated set-up returns early on the ready flag; likewise the second cleanup finds nothing
  // to release.
  init();
  ASSERT_EQ(parse_str_xml2_xml_tree(t, "<a>x</a>", nullptr), 1);
  cleanup();
  cleanup();
  // The next read sets libxml2 up again.
  ASSERT_EQ(parse_str_xml2_xml_tree(t, "<a>y</a>", nullptr), 1);
  EXPECT_EQ(xml_shape(get_root_xml_tree(t)), "a{text:'y'}");
  free_xml_tree(t);
}

struct reader_job {
  int32_t failures;
};

void* read_many(void* arg) {
  reader_job* job = (reader_job*)arg;
  xml_tree* t = new_xml_tree();
  xml_tag_filter* f = new_xml_tag_filter();
  set_header_required_xml_tag_filter(f, 0);
  add_element_xml_tag_filter(f, "title");
  d_string* out = new_d_string(10);
  for (int i = 0; i < 1000; i++) {
    // The number changes each round, so a title left over from the previous document would count
    // as a failure.
    std::string doc = "<doc><title>t" + std::to_string(i) + "</title><p>x &amp; y</p></doc>";
    if (parse_str_xml2_xml_tree(t, doc.c_str(), f) != 1) job->failures++;
    get_text_xml_tree(out, t, "title");
    if (std::string(out->buf) != "t" + std::to_string(i)) job->failures++;
  }
  free_d_string(out);
  free_xml_tag_filter(f);
  free_xml_tree(t);
  return nullptr;
}

// Takes no engine lock and does not set libxml2 up, so init_xml_library must have run before this
// thread starts.
void* parse_directly(void* arg) {
  reader_job* job = (reader_job*)arg;
  for (int i = 0; i < 1000; i++) {
    const char* doc = "<r><s a=\"1\">text</s></r>";
    xmlDoc* d = xmlReadMemory(doc, (int)strlen(doc), nullptr, nullptr, XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!d) job->failures++;
    else xmlFreeDoc(d);
  }
  return nullptr;
}

TEST(XmlLibxml2, ReadersShareLibxml2WithOtherThreads) {
  init_xml_library();
  reader_job jobs[3] = {};
  pthread_t th[3];
  ASSERT_EQ(pthread_create(&th[0], nullptr, read_many, &jobs[0]), 0);
  ASSERT_EQ(pthread_create(&th[1], nullptr, read_many, &jobs[1]), 0);
  ASSERT_EQ(pthread_create(&th[2], nullptr, parse_directly, &jobs[2]), 0);
  // Joined before the counts are read, since the threads write to their own jobs without a lock.
  for (pthread_t& x : th) pthread_join(x, nullptr);
  for (reader_job& j : jobs) EXPECT_EQ(j.failures, 0);
}

}  // namespace
