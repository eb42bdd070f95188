#include "filters/tagged/tagged_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// The slots as a host reaches them.
struct tagged_slots {
  tagged_document* (*create)(void) = slot_fn<tagged_document* (*)(void)>(1618);
  uint32_t (*add_field)(tagged_document*, const char*, const char*) =
      slot_fn<uint32_t (*)(tagged_document*, const char*, const char*)>(1619);
  const char* (*get_text)(tagged_document*, uint32_t) = slot_fn<const char* (*)(tagged_document*, uint32_t)>(1620);
  tagged_document* (*read)(FILE*) = slot_fn<tagged_document* (*)(FILE*)>(1621);
  uint64_t (*write)(FILE*, tagged_document*) = slot_fn<uint64_t (*)(FILE*, tagged_document*)>(1622);
  void (*print_qa)(FILE*, tagged_document*) = slot_fn<void (*)(FILE*, tagged_document*)>(1623);
  void (*free_doc)(tagged_document*) = slot_fn<void (*)(tagged_document*)>(1624);
  void (*free_doc_too)(tagged_document*) = slot_fn<void (*)(tagged_document*)>(1625);
  bool (*load)(tagged_document*, const char*, d_string*) =
      slot_fn<bool (*)(tagged_document*, const char*, d_string*)>(1626);
  bool (*parse)(tagged_document*, const char*) = slot_fn<bool (*)(tagged_document*, const char*)>(1627);
  uint32_t (*find)(tagged_document*, const char*) = slot_fn<uint32_t (*)(tagged_document*, const char*)>(1628);
};

const char* const QA = "<qa><question>Why?</question><answer>Because.</answer></qa>";

std::vector<std::string> names_of(tagged_document* d) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < d->field_count; i++) names.push_back(d->names->buf + d->name_offsets->items[i]);
  return names;
}

std::vector<uint8_t> written(const tagged_slots& s, tagged_document* d) {
  FILE* f = tmpfile();
  s.write(f, d);
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  return bytes;
}

TEST(TaggedDocument, ParsesPrintsFindsAndRoundTrips) {
  capture_errors errors;
  tagged_slots s;
  EXPECT_EQ((void*)s.free_doc, (void*)s.free_doc_too);
  tagged_document* d = s.create();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(s.parse(d, QA));
  EXPECT_EQ(names_of(d), (std::vector<std::string>{"question", "answer"}));
  EXPECT_STREQ(s.get_text(d, 0), "Why?");
  EXPECT_STREQ(s.get_text(d, 1), "Because.");
  EXPECT_EQ(s.get_text(d, 2), nullptr);
  EXPECT_EQ(s.find(d, "answer"), 1u);
  EXPECT_EQ(s.find(d, "x"), ABSENT);
  EXPECT_EQ(s.find(d, "answe"), ABSENT);

  FILE* printed = tmpfile();
  s.print_qa(printed, d);
  std::vector<uint8_t> lines = stream_contents(printed);
  fclose(printed);
  EXPECT_EQ(std::string(lines.begin(), lines.end()), "QUESTION: Why?\nANSWER: Because.\nTOPICS: \nPOPULARITY: \n");

  std::vector<uint8_t> form = written(s, d);
  FILE* f = stream_with(form);
  tagged_document* back = s.read(f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(names_of(back), names_of(d));
  EXPECT_STREQ(s.get_text(back, 1), "Because.");
  EXPECT_EQ(written(s, back), form);
  s.free_doc(back);
  s.free_doc_too(d);
  EXPECT_TRUE(errors.empty());
}

TEST(TaggedDocument, RootsAndFieldNesting) {
  tagged_slots s;
  struct parse_case {
    const char* text;
    bool result;
    std::vector<std::string> names;
    std::vector<std::string> texts;
  };
  const parse_case cases[] = {
      {"<?xml version=\"1.0\"?><qa><question>Q</question></qa>", true, {"qa", "question"}, {"Q", "Q"}},
      {"<document><a x=1>one<b>two</b>tail</document>", true, {"a x=1", "b"}, {"onetwo", "two"}},
      {"<sgml><a></a><b>x</b></sgml>", true, {"a", "b"}, {"", "x"}},
      {"<qa><a>open", false, {"a"}, {"open"}},
      {"<qa><a>x</a><b", false, {"a"}, {"x"}},
      {"<qa><a>x</a></b", false, {"a"}, {"x"}},
      {"<question>Why?</question>", false, {}, {}},
      {"plain", false, {}, {}},
      {"<?xml", false, {}, {}},
      {"", false, {}, {}},
  };
  tagged_document* d = s.create();
  for (const parse_case& c : cases) {
    s.parse(d, QA);  // every parse starts afresh
    EXPECT_EQ(s.parse(d, c.text), c.result) << c.text;
    EXPECT_EQ(names_of(d), c.names) << c.text;
    for (uint32_t i = 0; i < c.texts.size() && i < d->field_count; i++)
      EXPECT_STREQ(s.get_text(d, i), c.texts[i].c_str()) << c.text;
  }
  s.free_doc(d);
}

TEST(TaggedDocument, AddedFieldsAndLoadedFiles) {
  tagged_slots s;
  tagged_document* d = s.create();
  s.add_field(d, "topics", "rain");
  s.add_field(d, "question", "Wet?");
  EXPECT_EQ(names_of(d), (std::vector<std::string>{"topics", "question"}));
  EXPECT_STREQ(s.get_text(d, 0), "rain");
  EXPECT_EQ(d->names_used, 16u);
  EXPECT_EQ(d->texts_used, 10u);

  scratch_dir dir;
  std::string path = dir.write("doc.xml", QA);
  d_string_holder buffer(4);
  EXPECT_TRUE(s.load(d, path.c_str(), buffer.s));
  EXPECT_EQ(buffer.text(), QA);
  EXPECT_STREQ(s.get_text(d, s.find(d, "question")), "Why?");
  EXPECT_TRUE(s.load(d, path.c_str(), nullptr));
  EXPECT_EQ(d->field_count, 2u);
  EXPECT_FALSE(s.load(d, dir.file("missing").c_str(), nullptr));
  s.free_doc(d);
}

// A field that cannot be added is refused with one report and a 0 result,
// and the document keeps exactly the fields it had.
TEST(TaggedDocument, FieldsThatCannotBeAddedAreReported) {
  tagged_slots s;
  capture_errors errors;
  tagged_document* d = s.create();
  ASSERT_EQ(s.add_field(d, "topics", "rain"), 1u);
  const struct {
    tagged_document* doc;
    const char* name;
    const char* text;
    const char* report;
  } nulls[] = {
      {nullptr, "a", "b", "add_field_tagged_document: no tagged document given."},
      {d, nullptr, "b", "add_field_tagged_document: no field name given."},
      {d, "a", nullptr, "add_field_tagged_document: no field text given."},
  };
  for (const auto& n : nulls) {
    errors.clear();
    EXPECT_EQ(s.add_field(n.doc, n.name, n.text), 0u) << n.report;
    ASSERT_EQ(errors.size(), 1u) << n.report;
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>(0, n.report)));
  }

  // Offsets past 2 GiB cannot be stored: the used count is moved up to the
  // edge for the call (no such document is built here) and put back after.
  errors.clear();
  const uint32_t used = d->texts_used;
  d->texts_used = 0x7FFFFFF0;
  EXPECT_EQ(s.add_field(d, "body", "sixteen letters!"), 0u);
  d->texts_used = used;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "add_field_tagged_document: the field would take the document past 2 GiB.");

  // No memory to grow the texts: the memory layer's report only.
  errors.clear();
  set_error_handler_mem(capture_errors::handler);
  const std::string long_text(20000, 'x');
  {
    counting_hooks_scope failing(true);
    EXPECT_EQ(s.add_field(d, "body", long_text.c_str()), 0u);
  }
  set_error_handler_mem(abort_on_error_mem);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 2u);

  EXPECT_EQ(names_of(d), (std::vector<std::string>{"topics"}));
  EXPECT_EQ(d->texts_used, used);
  ASSERT_EQ(s.add_field(d, "body", long_text.c_str()), 1u);
  EXPECT_EQ(s.get_text(d, 1), long_text);
  s.free_doc(d);
}

std::vector<std::string> texts_of(const tagged_slots& s, tagged_document* d) {
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < d->field_count; i++) texts.push_back(s.get_text(d, i));
  return texts;
}

// A field still open where its tagged text ends keeps its text through the
// binary form: the reader accepts what the writer wrote, and writing again
// gives the same bytes.
TEST(TaggedDocument, FieldLeftOpenAtTheEndSurvivesItsBinaryForm) {
  capture_errors errors;
  tagged_slots s;
  struct open_case {
    const char* text;
    std::vector<std::string> texts;
  };
  const open_case cases[] = {
      {"<qa><a>", {""}},
      {"<qa><a>x</qa>", {"x"}},
      {"<qa><a>x</a><b>y", {"x", "y"}},
      {"<qa><a>x<b>y", {"xy", "y"}},
      {"<document><a>x</a>tail<b", {"x"}},
  };
  for (const open_case& c : cases) {
    tagged_document* d = s.create();
    s.parse(d, c.text);
    EXPECT_EQ(texts_of(s, d), c.texts) << c.text;
    std::vector<uint8_t> form = written(s, d);
    FILE* f = stream_with(form);
    tagged_document* back = s.read(f);
    fclose(f);
    ASSERT_NE(back, nullptr) << c.text;
    EXPECT_EQ(names_of(back), names_of(d)) << c.text;
    EXPECT_EQ(texts_of(s, back), c.texts) << c.text;
    EXPECT_EQ(written(s, back), form) << c.text;
    s.free_doc(back);
    s.free_doc(d);
  }
  // The form written for "<qa><a>" before open fields were closed: the field's
  // text starts where the stored texts end, and reads as empty.
  const std::vector<uint8_t> earlier = {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 0,
                                        0, 0, 0, 0, 0, 0, 0, 0};
  FILE* f = stream_with(earlier);
  tagged_document* d = s.read(f);
  fclose(f);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(s.get_text(d, 0), "");
  EXPECT_EQ(written(s, d), earlier);
  s.free_doc(d);
  EXPECT_TRUE(errors.empty());
}

std::vector<uint8_t> form_of(std::initializer_list<uint32_t> head, const std::string& names,
                             std::initializer_list<uint32_t> middle, const std::string& texts) {
  std::vector<uint8_t> b = le_words(head);
  append_bytes(b, names.data(), names.size());
  append_le_words(b, middle);
  append_bytes(b, texts.data(), texts.size());
  return b;
}

TEST(TaggedDocument, MalformedBinaryFormsGiveNone) {
  capture_errors errors;
  tagged_slots s;
  const std::string n("a\0b\0", 4), t("x\0y\0", 4);
  std::vector<uint8_t> good = form_of({2, 0, 2, 4}, n, {0, 2, 4}, t);
  FILE* f = stream_with(good);
  tagged_document* d = s.read(f);
  fclose(f);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(s.get_text(d, 1), "y");
  s.free_doc(d);

  std::vector<std::vector<uint8_t>> bad = {
      {},
      {1, 0},
      form_of({0xFFFFFFFFu}, "", {}, ""),
      form_of({0x10000000u, 0, 2, 4}, n, {0, 2, 4}, t),
      form_of({2, 0, 4, 4}, n, {0, 2, 4}, t),               // name offset at the used count
      form_of({2, 0, 2, 4}, n, {0, 7, 4}, t),               // text offset past it
      form_of({2, 0, 2, 0xFFFFFFF0u}, n, {0, 2, 4}, t),     // huge names count
      form_of({2, 0, 2, 4}, n, {0, 2, 0x7FFFFFF0u}, t),     // huge texts count
      form_of({2, 0, 2, 4}, std::string("a\0bc", 4), {0, 2, 4}, t),  // names not ended by a NUL
      form_of({2, 0, 2, 4}, n, {0, 2, 4}, std::string("x\0yz", 4)),  // texts not ended by a NUL
      form_of({2, 0, 2, 4}, n, {0, 2, 4}, "x"),             // cut in the texts
      form_of({2, 0, 2, 4}, n, {0}, ""),                    // cut in the text offsets
      form_of({1, 0x80000001u, 2}, std::string("a\0", 2), {0, 2}, std::string("x\0", 2)),
  };
  for (size_t i = 0; i < bad.size(); i++) {
    FILE* g = stream_with(bad[i]);
    EXPECT_EQ(s.read(g), nullptr) << i;
    fclose(g);
  }
  EXPECT_EQ(s.read(nullptr), nullptr);
}

}  // namespace
