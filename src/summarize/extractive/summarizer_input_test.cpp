#include "summarize/extractive/summarizer_input.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "summarize/extractive/summarizer_records.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using new_fn = summarizer_input* (*)();
using name_fn = void (*)(summarizer_input*, const char*);
using text_fn = void (*)(summarizer_input*, const char*, summarizer_engine*);
using load_fn = int32_t (*)(summarizer_input*, const char*, summarizer_engine*);

struct SummarizerInput : ::testing::Test {
  capture_errors errors;
  summarizer_input* in = slot_fn<new_fn>(1256)();
  summarizer_engine* e = new_summarizer_engine();
  ~SummarizerInput() override {
    slot_fn<void (*)(summarizer_input*, uint32_t)>(1317)(in, 0);
    free_summarizer_engine(e, 0);
  }
  std::string text() const { return std::string(in->text->buf, in->text->len); }
  std::string convert(const std::string& doc) {
    slot_fn<text_fn>(1316)(in, doc.c_str(), e);
    return text();
  }
};

TEST_F(SummarizerInput, FormatNames) {
  EXPECT_EQ(in->format, 0u);
  EXPECT_EQ(in->encoding, 3u);
  struct row {
    const char* name;
    uint32_t format;
    bool illegal;
  } rows[] = {{"HTML5", 1, false}, {"TEXT", 0, false}, {"xml", 2, false}, {"txt", 0, false},
              {"pdf", 0, true},    {"Xmlish", 2, false}, {"tex", 2, true}};
  for (const row& r : rows) {
    errors.clear();
    slot_fn<name_fn>(1315)(in, r.name);
    EXPECT_EQ(in->format, r.format) << r.name;
    if (r.illegal) {
      ASSERT_EQ(errors.size(), 1u) << r.name;
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Illegal format.")));
    } else {
      EXPECT_TRUE(errors.empty()) << r.name;
    }
  }
}

TEST_F(SummarizerInput, PlainHtmlTitleAndFiles) {
  EXPECT_EQ(convert("Plain  text; kept."), "Plain  text; kept.");
  set_format_summarizer_input(in, "html");
  EXPECT_EQ(convert("<p>Fish &amp; chips</p><script>x()</script>"), " Fish & chips ");
  slot_fn<name_fn>(1318)(in, "A title");
  EXPECT_EQ(in->has_title, 1u);
  slot_fn<void (*)(summarizer_input*)>(1312)(in);
  EXPECT_EQ(in->has_title, 0u);
  EXPECT_EQ(in->title->len, 0u);
  EXPECT_EQ(in->text->len, 0u);

  scratch_dir dir;
  set_format_summarizer_input(in, "text");
  std::string doc("One line.\nAnother\0hidden", 24);
  std::string path = dir.write("doc.txt", doc);
  EXPECT_EQ(slot_fn<load_fn>(1314)(in, path.c_str(), e), 1);
  EXPECT_EQ(text(), "One line.\nAnother");
  EXPECT_EQ(slot_fn<load_fn>(1314)(in, dir.file("missing").c_str(), e), 0);
  EXPECT_EQ(text(), "One line.\nAnother");
  EXPECT_TRUE(errors.empty());
}

TEST_F(SummarizerInput, TaggedReferenceCut) {
  set_format_summarizer_input(in, "xml");
  set_content_tag_summarizer_input(in, "ST");
  // "<ST>Bibliography" comes first in the heading list although "<BI>Note"
  // comes first in the document.
  const std::string doc =
      "<ST>Intro text</ST> <BI>Notes here</BI> <ST>Body</ST> <ST>Bibliography</ST> <ST>Smith</ST>";
  std::string out = convert(doc);
  ASSERT_EQ(out.size(), doc.size());
  const size_t h = doc.find("<ST>Bibliography");
  const size_t last = doc.rfind('<');
  std::string expected(doc.size(), ' ');
  expected.replace(4, 11, "Intro text.");
  expected.replace(doc.find("Body"), 5, "Body.");
  // Everything from the heading to the byte before the last tag is blank
  // (so is the heading's own element, whose opening tag went with it).
  EXPECT_EQ(out, expected);
  EXPECT_LT(h, last);
  EXPECT_EQ(in->text->buf[doc.size() + 1], 0);

  // A heading found as a plain substring (a plural) cuts too.
  out = convert("<ST>Keep</ST> <ST>Notes and more</ST> <ST>x</ST>");
  EXPECT_EQ(out.find("Notes"), std::string::npos);
  EXPECT_EQ(out.substr(0, 9), "    Keep.");

  // A heading whose "<" is the last one of the document cuts nothing.
  set_content_tag_summarizer_input(in, "ST");
  out = convert("<ST>Keep</ST> <ST>Notes");
  EXPECT_EQ(out, "    Keep.              ");
}

TEST_F(SummarizerInput, TaggedContentPeriodsAndEntities) {
  set_content_tag_summarizer_input(in, "P");
  EXPECT_EQ(convert("<P>a &amp; b; c</P><Q>x</Q><P>d</P>"), "   a &amp; b. c.              d.   ");
  set_content_tag_summarizer_input(in, "BI");
  EXPECT_EQ(convert("<BI>Title</BI> rest"), "    Title          ");
  // Without a content tag: the body, every semicolon a period.
  summarizer_input* plain = new_summarizer_input();
  set_format_summarizer_input(plain, "xml");
  set_text_summarizer_input(plain, "<head>t</head><body>x &amp; y;</body>", e);
  EXPECT_EQ(std::string(plain->text->buf, plain->text->len),
            std::string(20, ' ') + "x &amp. y.." + std::string(6, ' '));
  set_text_summarizer_input(plain, "<head>no body</head>", e);
  EXPECT_EQ(plain->text->len, 0u);
  free_summarizer_input(plain, 0);
}

TEST_F(SummarizerInput, TaggedParagraphBreaks) {
  set_content_tag_summarizer_input(in, "P");
  // Two line feeds before an uppercase letter, no sentence end before them.
  std::string out = convert("<P>first part\n\nSecond part\n\nThird. \n\nFourth one more text</P>");
  EXPECT_EQ(out.substr(0, 18), "   first part.\nSec");
  EXPECT_NE(out.find("Third. \n\nFourth"), std::string::npos);
  // Never in the last eight bytes.
  out = convert("<P>some text\n\nAb</P>");
  EXPECT_EQ(out, "   some text\n\nAb.   ");
  // A text shorter than eight bytes is not scanned (nothing read past it).
  char* seven = (char*)alloc_mem(8);
  memcpy(seven, "<P>x</P", 8);
  set_text_summarizer_input(in, seven, e);
  EXPECT_EQ(text(), "       ");
  free_mem(seven);
}

}  // namespace
