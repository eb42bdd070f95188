/*
 * Checks the record through its reply text: answers go in, the text is written, and whole replies
 * or single lines of it are compared. The second test works on one record directly, to see that
 * rows used before a clear do not show through afterwards.
 */
#include "search/qa/qa_record/qa_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct answer_in {
  const char* text;
  int32_t rel;
  uint32_t docs;
};

std::string reply(const std::vector<answer_in>& answers, const char* doc_text = "URL=u\n") {
  qa_query_record* r = new_qa_query_record();
  EXPECT_NE(r, nullptr);
  for (const answer_in& a : answers) {
    uint32_t n = add_answer_qa_query_record(r, a.text, a.rel);
    // The id tells where a document belongs: document 2 of answer 1 gets 102. The relevance is 7
    // throughout, so replies differ only by what a case varies.
    for (uint32_t j = 0; j < a.docs; j++) add_doc_qa_query_record(r, n, 100 * (int32_t)n + (int32_t)j, 7, doc_text);
  }
  d_string_holder out;
  write_qa_answers_qix(r, out.s);
  free_qa_query_record(r);
  return out.text();
}

// The lines "NB_DOCS ..." of a reply, in order.
std::vector<std::string> nb_docs(const std::string& text) {
  std::vector<std::string> out;
  // The key with its space is 8 characters long, so "NB_DOCS 3 5" yields "3 5".
  for (size_t p = text.find("NB_DOCS "); p != std::string::npos; p = text.find("NB_DOCS ", p + 1))
    out.push_back(text.substr(p + 8, text.find('\n', p) - p - 8));
  return out;
}

TEST(QaRecord, ReplyTexts) {
  capture_errors errors;
  EXPECT_EQ(reply({}), "NB_ANSWERS 0 0\n");
  EXPECT_EQ(reply({{"Paris", 3, 1}, {"Paris", 5, 0}}),
            "NB_ANSWERS 1 1\nANSWER 0\nANS=Paris\nREL=5\nNB_DOCS 1 1\n"
            "DOC 0\nID=0\nDOC_REL=7\nURL=u\nEND_DOC\nEND_ANSWER\n");
  // A repeated answer with a lower relevance keeps the higher one.
  EXPECT_NE(reply({{"x", 9, 0}, {"x", 2, 0}}).find("REL=9\n"), std::string::npos);
  // The second answer holds 5 documents but is capped at the 3 of the first; the third lowers the
  // cap to 2.
  EXPECT_EQ(nb_docs(reply({{"a", 1, 3}, {"b", 1, 5}, {"c", 1, 2}})),
            (std::vector<std::string>{"3 3", "3 5", "2 2"}));
  EXPECT_EQ(nb_docs(reply({{"a", 1, 0}, {"b", 1, 4}})), (std::vector<std::string>{"0 0", "4 4"}));
  // A document text without its own line end gets one; one with it gets no second.
  EXPECT_EQ(reply({{"a", 1, 1}}, "title=t"), reply({{"a", 1, 1}}, "title=t\n"));
  EXPECT_NE(reply({{"a", 1, 1}}, "title=t").find("DOC_REL=7\ntitle=t\nEND_DOC\n"), std::string::npos);
  EXPECT_TRUE(errors.empty());
}

TEST(QaRecord, ClearKeepsMaxOutAndStartsOver) {
  capture_errors errors;
  qa_query_record* r = new_qa_query_record();
  ASSERT_NE(r, nullptr);
  add_answer_qa_query_record(r, "a", 1);
  add_answer_qa_query_record(r, "b", 2);
  // Both documents go to answer 1, so that row has old cells when it is used again after the
  // clear.
  EXPECT_EQ(add_doc_qa_query_record(r, 1, 5, 6, "d"), 0u);
  EXPECT_EQ(add_doc_qa_query_record(r, 1, 8, 9, "e\n"), 1u);
  EXPECT_EQ(r->answer_max, 2u);
  clear_qa_query_record(r);
  EXPECT_EQ(r->answer_count, 0u);
  EXPECT_EQ(r->answer_max, 0u);
  // The second answer after a clear starts with no documents of the old one.
  add_answer_qa_query_record(r, "c", 3);
  EXPECT_EQ(add_answer_qa_query_record(r, "d", 4), 1u);
  d_string_holder out;
  EXPECT_EQ(write_qa_answers_qix(r, out.s), 1);
  EXPECT_EQ(out.text(),
            "NB_ANSWERS 2 2\nANSWER 0\nANS=c\nREL=3\nNB_DOCS 0 0\nEND_ANSWER\n"
            "ANSWER 1\nANS=d\nREL=4\nNB_DOCS 0 0\nEND_ANSWER\n");
  free_qa_query_record(r);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
