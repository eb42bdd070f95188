// Questions searched end to end over an index built from qqx-output
// documents: the question is prepared over the index, its transformation
// becomes the concept automaton, matching documents are scanned and the
// answers ranked with their documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "search/exec/question_search/concept_search_run.h"
#include "search/exec/question_search/question_index_fixture.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/context/query_context.h"
#include "search/exec/question_search/question_query.h"
#include "search/qa/records/annotations.h"
#include "search/qa/records/question_record.h"
#include "search/qa/router/qis_router.h"
#include "search/qa/transform/transformation.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "annotation_log.h"
#include "test_support.h"

namespace {

using question_fixture::question_index;

// One sentence a line; PERSON_ and CITY_ mark the words after them.
// Document 3 lacks "paris", so the question never reaches it.
const std::vector<std::vector<std::string>> DOCS = {
    {"SKIP2/PERSON_/John/Smith/was/born/in/SKIP1/CITY_/Paris"},
    {"SKIP1/PERSON_/Ann/was/born/in/SKIP1/CITY_/Paris", "SKIP1/PERSON_/Ann/lived/in/SKIP1/CITY_/Rome"},
    {"SKIP1/PERSON_/Ann/was/not/born/in/SKIP1/CITY_/Paris", "SKIP1/PERSON_/Bob/is/born/in/SKIP1/CITY_/Rome"},
    {"SKIP1/PERSON_/Carl/was/born/in/SKIP1/CITY_/Lyon"},
    {"the/weather/in/SKIP1/CITY_/Paris/was/fine", "SKIP2/PERSON_/John/Smith/was/born/in/SKIP1/CITY_/Paris"},
};

const char* const QUESTION = "who was born in Paris";
// PERSON_, then "was" and "born"; only the person is collected, no weight.
const char* const FSO =
    "FSO[NB_STATES=4;(STATE=0,TYPE=0: \"PERSON_\",1:1->1;(STATE=1,TYPE=0: \"was\",0:0->2;"
    "(STATE=2,TYPE=0: \"born\",0:0->3;(STATE=3,TYPE=5:]";
const char* const SCRAMBLE = "SCRAMBLE[<PERSON_,1>,<born,0>]";
const char* const EXACT =
    "EXACT[(PERSON_,?)/<V:be>/born/in/CITY_][s/<V:be>/is,are,am,were,was][s/CITY_/LOCATION_]";

struct shown_doc {
  std::string file;  // the URL's last part
  int32_t score;
  std::string context;
  bool operator==(const shown_doc& o) const { return file == o.file && score == o.score && context == o.context; }
};
struct answer {
  std::string text;
  int32_t count;
  int32_t found;
  std::vector<shown_doc> docs;
  bool operator==(const answer& o) const {
    return text == o.text && count == o.count && found == o.found && docs == o.docs;
  }
};
void PrintTo(const answer& a, std::ostream* os) {
  *os << "{" << a.text << " " << a.count << " found " << a.found << ":";
  for (auto& d : a.docs) *os << " (" << d.file << " " << d.score << " " << d.context << ")";
  *os << "}";
}

struct ranges {
  uint32_t from_a = 0, to_a = 9, from_d = 0, to_d = 9;
};

struct outcome {
  uint32_t ran = 0;
  int32_t concepts = 0, highest = 0;
  std::vector<answer> answers;
  std::string trace;
};

// Asks the question over ix with the given transformation texts.
outcome ask(question_index& ix, const char* primary, const char* second = "", ranges r = {},
            qis_router* options = nullptr, const char* question = QUESTION) {
  outcome out;
  qix_question_query* qq = new_qix_question_query();
  if (!qq) return out;
  set_d_string(qq->question_text, question);
  qq->from_a = r.from_a, qq->to_a = r.to_a, qq->from_d = r.from_d, qq->to_d = r.to_d;
  question_record* q = qq->question;
  if (prepare_question_query_qix(qq, ix.index, ix.context)) {
    set_d_string(q->transformation->primary, primary);
    set_d_string(q->transformation->second, second);
    out.ran = run_concept_search_qix(qq->answers, q, ix.index, options, ix.holder, ix.context);
  }
  qa_result* a = qq->answers;
  out.concepts = a->concept_number;
  out.highest = a->highest;
  out.trace.assign(a->text->buf, a->text->len);
  for (int32_t k = 0; k < a->answer_count; k++) {
    answer got{get_d_strings(nullptr, a->answer_texts, (uint32_t)k), get_int_array(a->answer_counts, k),
               get_int_array(a->documents_found, k), {}};
    for (int32_t d = 0; d < get_int_array(a->documents_shown, k); d++) {
      std::string url = get_d_strings_2d(a->urls, (uint32_t)k, (uint32_t)d);
      got.docs.push_back({url.substr(url.rfind('/') + 1), get_int_array_2d(a->document_scores, k, d),
                          get_d_strings_2d(a->matcher_texts, (uint32_t)k, (uint32_t)d)});
    }
    out.answers.push_back(got);
  }
  free_qix_question_query(qq, 0);
  return out;
}

// The three transformation kinds, and an EXACT table searched with a second
// SCRAMBLE, over one corpus. Scores of a match are the weights of its
// transitions x 1000 less the items it spans; an answer's count adds them up
// over its contexts. The documents' records come newest first, so of two
// equal scores the later document leads.
TEST(QuestionSearch, TransformationsRankAnswersAndTheirDocuments) {
  capture_errors errors;
  question_index ix(DOCS);
  ASSERT_NE(ix.index, nullptr);
  const std::string d0 = "d0.txt", d1 = "d1.txt", d2 = "d2.txt", d4 = "d4.txt";
  const std::string jsmith = "john smith was born in paris", ann_born = "ann was born in paris",
                    ann_not = "ann was not born in paris", ann_rome = "ann lived in rome",
                    bob = "bob is born in rome";
  struct {
    const char* primary;
    const char* second;
    std::vector<answer> answers;
    int32_t concepts;
  } cases[] = {
      // The marked PERSON_ transition weighs 10000: 10,000,000 less the
      // span, 6 items for "john smith" (the pair, two words, was, born), 5
      // for "ann". "ann was not born" and "bob is born" do not follow it.
      {FSO, "", {{"john smith", 19999988, 2, {{d4, 9999994, jsmith}, {d0, 9999994, jsmith}}},
                 {"ann", 9999995, 1, {{d1, 9999995, ann_born}}}}, 2},
      // A person alone scores 1000 less its span; with "born" after it
      // (any words between) 2000 less the span, the best of a context kept.
      {SCRAMBLE, "", {{"ann", 1995 + 997 + 1994, 3, {{d1, 1995, ann_born}, {d2, 1994, ann_not}, {d1, 997, ann_rome}}},
                      {"john smith", 2 * 1994, 2, {{d4, 1994, jsmith}, {d0, 1994, jsmith}}},
                      {"bob", 1995, 1, {{d2, 1995, bob}}}}, 3},
      // Four required words of 10000 each; "is" comes in for "<V:be>", and
      // CITY_ is matched as the annotation (LOCATION_ is no index term).
      {EXACT, "", {{"john smith", 2 * 39999990, 2, {{d4, 39999990, jsmith}, {d0, 39999990, jsmith}}},
                   {"ann", 39999991, 1, {{d1, 39999991, ann_born}}},
                   {"bob", 39999991, 1, {{d2, 39999991, bob}}}}, 3},
      // The SCRAMBLE adds what the table misses; a context keeps its best.
      {EXACT, SCRAMBLE, {{"john smith", 2 * 39999990, 2, {{d4, 39999990, jsmith}, {d0, 39999990, jsmith}}},
                         {"ann", 39999991 + 1994 + 997, 3, {{d1, 39999991, ann_born}, {d2, 1994, ann_not}, {d1, 997, ann_rome}}},
                         {"bob", 39999991, 1, {{d2, 39999991, bob}}}}, 3},
  };
  for (auto& c : cases) {
    outcome got = ask(ix, c.primary, c.second);
    EXPECT_EQ(got.ran, 1u) << c.primary;
    EXPECT_EQ(got.answers, c.answers) << c.primary << " | " << c.second;
    EXPECT_EQ(got.concepts, c.concepts) << c.primary;
    EXPECT_EQ(got.highest, c.answers[0].count) << c.primary;
  }
  EXPECT_TRUE(errors.empty());
}

// Answers ranked FROM_A..TO_A, and for each the documents ranked
// FROM_D..min(found, TO_D) - 1, best first.
TEST(QuestionSearch, AnswerAndDocumentWindows) {
  capture_errors errors;
  question_index ix(DOCS);
  ASSERT_NE(ix.index, nullptr);
  // Over SCRAMBLE: ann (3 documents: 1995, 1994, 997), john smith (2: 1994,
  // 1994), bob (1: 1995).
  struct {
    ranges r;
    std::vector<std::string> texts;
    std::vector<std::vector<int32_t>> scores;  // per answer, its documents shown
  } cases[] = {
      {{0, 9, 0, 9}, {"ann", "john smith", "bob"}, {{1995, 1994, 997}, {1994, 1994}, {1995}}},
      {{1, 2, 0, 9}, {"john smith", "bob"}, {{1994, 1994}, {1995}}},
      {{0, 0, 0, 9}, {"ann"}, {{1995, 1994, 997}}},
      {{2, 50, 0, 9}, {"bob"}, {{1995}}},
      {{3, 9, 0, 9}, {}, {}},
      {{0, 9, 0, 1}, {"ann", "john smith", "bob"}, {{1995}, {1994}, {1995}}},
      {{0, 9, 1, 3}, {"ann", "john smith", "bob"}, {{1994, 997}, {1994}, {}}},
      {{0, 9, 2, 5}, {"ann", "john smith", "bob"}, {{997}, {}, {}}},
      {{0, 9, 0, 0}, {"ann", "john smith", "bob"}, {{}, {}, {}}},
  };
  for (auto& c : cases) {
    outcome got = ask(ix, SCRAMBLE, "", c.r);
    std::vector<std::string> texts;
    std::vector<std::vector<int32_t>> scores;
    for (auto& a : got.answers) {
      texts.push_back(a.text);
      scores.emplace_back();
      for (auto& d : a.docs) scores.back().push_back(d.score);
    }
    std::string at = std::to_string(c.r.from_a) + ".." + std::to_string(c.r.to_a) + " / " +
                     std::to_string(c.r.from_d) + ".." + std::to_string(c.r.to_d);
    EXPECT_EQ(texts, c.texts) << at;
    EXPECT_EQ(scores, c.scores) << at;
    // What was found is told whatever is shown.
    for (auto& a : got.answers) EXPECT_EQ(a.found, a.text == "ann" ? 3 : a.text == "bob" ? 1 : 2) << at;
    EXPECT_EQ(got.concepts, 3) << at;
  }
  EXPECT_TRUE(errors.empty());
}

// The question's words are resolved against the index searched, also when
// the caller has not made it the context's current index (a host running
// execution on an index of its own); the current index is left as it was.
TEST(QuestionSearch, WordsResolveAgainstTheSearchedIndex) {
  capture_errors errors;
  question_index ix(DOCS);
  ASSERT_NE(ix.index, nullptr);
  outcome held = ask(ix, SCRAMBLE);
  ix.context->current = nullptr;
  outcome got = ask(ix, SCRAMBLE);
  EXPECT_EQ(ix.context->current, nullptr);
  ASSERT_EQ(got.answers.size(), 3u);
  EXPECT_EQ(got.answers, held.answers);
  EXPECT_TRUE(errors.empty());
}

// A context record that does not decode fails the question with the reader's
// report, rather than answering as though the record were not there.
TEST(QuestionSearch, CorruptContextRecordFailsTheQuestion) {
  capture_errors errors;
  question_index ix(DOCS);
  ASSERT_NE(ix.index, nullptr);
  // Cut the context data short inside the first scanned document's record.
  uint64_t size = ix.index->ctx_size;
  ix.index->ctx_size = 3;
  outcome got = ask(ix, SCRAMBLE);
  ix.index->ctx_size = size;
  EXPECT_EQ(got.ran, 0u);
  EXPECT_TRUE(got.answers.empty());
  EXPECT_EQ(got.concepts, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("corrupted index")));
  errors.clear();
  got = ask(ix, SCRAMBLE);
  EXPECT_EQ(got.ran, 1u);
  EXPECT_EQ(got.answers.size(), 3u);
  EXPECT_TRUE(errors.empty());
}

// A request's question query is reset, not made anew, for the next request:
// the next question builds the automaton of its own transformation.
TEST(QuestionSearch, EachQuestionBuildsItsOwnAutomaton) {
  capture_errors errors;
  question_index ix(DOCS);
  ASSERT_NE(ix.index, nullptr);
  qix_question_query* qq = new_qix_question_query();
  ASSERT_NE(qq, nullptr);
  std::vector<std::vector<std::string>> texts;
  for (const char* t : {FSO, SCRAMBLE, FSO}) {
    reset_qix_question_query(qq);
    set_d_string(qq->question_text, QUESTION);
    qq->to_a = 9, qq->to_d = 9;
    ASSERT_EQ(prepare_question_query_qix(qq, ix.index, ix.context), 1u);
    set_d_string(qq->question->transformation->primary, t);
    ASSERT_EQ(run_concept_search_qix(qq->answers, qq->question, ix.index, nullptr, ix.holder, ix.context), 1u);
    texts.emplace_back();
    for (int32_t k = 0; k < qq->answers->answer_count; k++)
      texts.back().push_back(get_d_strings(nullptr, qq->answers->answer_texts, (uint32_t)k));
  }
  EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{
                       {"john smith", "ann"}, {"ann", "john smith", "bob"}, {"john smith", "ann"}}));
  free_qix_question_query(qq, 0);
  EXPECT_TRUE(errors.empty());
}

// With the router's trace flag the result's text shows the automaton the
// question was searched with, a rule, and the transformation it came from.
TEST(QuestionSearch, TraceShowsTheAutomatonAndItsTransformation) {
  capture_errors errors;
  question_index ix(DOCS);
  ASSERT_NE(ix.index, nullptr);
  qis_router* router = new_qis_router();
  ASSERT_NE(router, nullptr);
  EXPECT_EQ(ask(ix, SCRAMBLE, "", {}, router).trace, "");
  router->trace = 1;
  const std::string rule = "-------------------------------------------------\n";
  for (const char* t : {SCRAMBLE, FSO, EXACT}) {
    outcome got = ask(ix, t, "", {}, router);
    // The search itself is unchanged.
    EXPECT_EQ(got.answers, ask(ix, t).answers) << t;
    size_t at = got.trace.find(rule);
    ASSERT_NE(at, std::string::npos) << t;
    std::string listing = got.trace.substr(0, at);
    EXPECT_EQ(listing.rfind("FSOBJECT of dimension: 3\n", 0), 0u) << listing;
    EXPECT_NE(listing.find("PERSON_"), std::string::npos) << listing;
    EXPECT_EQ(got.trace.substr(at + rule.size()), t);
  }
  free_qis_router(router, 0);
  EXPECT_TRUE(errors.empty());
}

// A context that collects traces keeps the debug form of every context the
// question scanned, in scan order; one that does not keeps nothing.
TEST(QuestionSearch, TracingContextKeepsTheScannedContexts) {
  capture_errors errors;
  question_index ix(DOCS);
  ASSERT_NE(ix.index, nullptr);
  string_list_holder* list = get_string_list_qix_query_context(ix.context);
  ASSERT_NE(list, nullptr);
  ask(ix, SCRAMBLE);
  EXPECT_EQ(list->count, 0u);
  set_qa_trace_flag_qix_query_context(ix.context, 1);
  outcome got = ask(ix, SCRAMBLE);
  EXPECT_EQ(got.answers.size(), 3u);
  std::vector<std::string> kept;
  for (uint32_t i = 0; i < list->count; i++) kept.push_back(get_string_list_holder(list, i));
  // Documents 0, 1, 2 and 4, every line of each.
  EXPECT_EQ(kept, (std::vector<std::string>{
                      "john smith was born in paris\n/SKIP2/PERSON_/john/smith/was/born/in/SKIP1/CITY_/paris\n",
                      "ann was born in paris\n/SKIP1/PERSON_/ann/was/born/in/SKIP1/CITY_/paris\n",
                      "ann lived in rome\n/SKIP1/PERSON_/ann/lived/in/SKIP1/CITY_/rome\n",
                      "ann was not born in paris\n/SKIP1/PERSON_/ann/was/not/born/in/SKIP1/CITY_/paris\n",
                      "bob is born in rome\n/SKIP1/PERSON_/bob/is/born/in/SKIP1/CITY_/rome\n",
                      "the weather in paris was fine\n/the/weather/in/SKIP1/CITY_/paris/was/fine\n",
                      "john smith was born in paris\n/SKIP2/PERSON_/john/smith/was/born/in/SKIP1/CITY_/paris\n",
                  }));
  EXPECT_TRUE(errors.empty());
}

// An index built at context level 2 keeps no annotations: the question fails
// with the index-fatal report under the host's handler, and the same context
// answers the next question over a level-3 index.
TEST(QuestionSearch, LevelTwoIndexFailsTheQuestionOnly) {
  capture_errors errors;
  question_index low(DOCS, 2);
  ASSERT_NE(low.index, nullptr);
  EXPECT_EQ(low.index->context_level, 2u);
  question_index ix(DOCS);
  ASSERT_NE(ix.index, nullptr);
  for (int round = 0; round < 2; round++) {
    errors.clear();
    outcome got = ask(low, SCRAMBLE);
    EXPECT_EQ(got.ran, 0u);
    EXPECT_TRUE(got.answers.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("not enough context level")));
    errors.clear();
    // The failed question's context, over the level-3 index.
    std::swap(low.context, ix.context);
    got = ask(ix, SCRAMBLE);
    std::swap(low.context, ix.context);
    EXPECT_EQ(got.ran, 1u);
    EXPECT_EQ(got.answers.size(), 3u);
    EXPECT_TRUE(errors.empty());
  }
}

// A question scans at most 1000 matching documents, and stops running its
// automaton once 1000 concepts are counted.
TEST(QuestionSearch, ScanStopsAtAThousandDocumentsAndConcepts) {
  capture_errors errors;
  // 1500 documents, all matching: Ann in every one, and two people of its own
  // in lines of their own, so that each line adds at most one concept.
  std::vector<std::vector<std::string>> docs;
  for (uint32_t n = 0; n < 1500; n++) {
    std::string k = std::to_string(n);
    docs.push_back({"SKIP1/PERSON_/Ann/was/born/in/SKIP1/CITY_/Paris", "SKIP1/PERSON_/p" + k + "/lived/here",
                    "SKIP1/PERSON_/q" + k + "/lived/here"});
  }
  question_index ix(docs);
  ASSERT_NE(ix.index, nullptr);
  // Only Ann follows PERSON_ with "was": her documents are the ones scanned.
  // Their scores tie; the newest lead, and the newest is the 1000th.
  const char* ann_only =
      "FSO[NB_STATES=3;(STATE=0,TYPE=0: \"PERSON_\",0:1->1;(STATE=1,TYPE=0: \"was\",0:0->2;(STATE=2,TYPE=5:]";
  outcome got = ask(ix, ann_only, "", {0, 9, 0, 3});
  ASSERT_EQ(got.answers.size(), 1u);
  EXPECT_EQ(got.answers[0].text, "ann");
  EXPECT_EQ(got.answers[0].found, 1000);
  EXPECT_EQ(got.answers[0].count, -4 * 1000);
  std::vector<std::string> files;
  for (auto& d : got.answers[0].docs) files.push_back(d.file);
  EXPECT_EQ(files, (std::vector<std::string>{"d999.txt", "d998.txt", "d997.txt"}));
  EXPECT_EQ(got.concepts, 1);

  // Every person a concept: Ann, p0, q0, p1, ... The 1000th is p499, in
  // document 499's second line; nothing is counted after it.
  got = ask(ix, "SCRAMBLE[<PERSON_,1>]", "", {0, 1999, 0, 0});
  EXPECT_EQ(got.concepts, 1000);
  ASSERT_EQ(got.answers.size(), 1000u);
  EXPECT_EQ(got.answers[0].text, "ann");
  EXPECT_EQ(got.answers[0].found, 500);
  EXPECT_EQ(got.answers[0].count, 997 * 500);
  bool p499 = false, q499 = false;
  for (auto& a : got.answers) p499 |= a.text == "p499", q499 |= a.text == "q499";
  EXPECT_TRUE(p499);
  EXPECT_FALSE(q499);
  EXPECT_TRUE(errors.empty());
}

// A concept search that only collects annotations reads each context record
// without building the context: it reports what a tracing search, which
// builds every context, reports; and a record that does not decode still
// fails the question with the reader's report.
TEST(QuestionSearch, AnnotationOnlyScanReportsWhatTheFullReadReports) {
  capture_errors errors;
  question_index ix(DOCS);
  ASSERT_NE(ix.index, nullptr);
  string_list_holder* traces = get_string_list_qix_query_context(ix.context);
  ASSERT_NE(traces, nullptr);
  auto collect = [&](bool trace, uint32_t* ran) {
    qix_question_query* qq = new_qix_question_query();
    set_d_string(qq->question_text, QUESTION);
    qq->to_a = 9, qq->to_d = 9;
    std::string out;
    *ran = 0;
    if (prepare_question_query_qix(qq, ix.index, ix.context)) {
      question_record* q = qq->question;
      q->concept_search = 1, q->concept_set = 1, q->all_sets = 1;
      set_qa_trace_flag_qix_query_context(ix.context, trace);
      *ran = run_concept_search_qix(qq->answers, q, ix.index, nullptr, ix.holder, ix.context);
      set_qa_trace_flag_qix_query_context(ix.context, 0);
      out = annotation_log_text(qq->answers->annotations, false);
    }
    free_qix_question_query(qq, 0);
    return out;
  };
  uint32_t ran = 0;
  std::string full = collect(true, &ran);
  EXPECT_EQ(ran, 1u);
  EXPECT_EQ(traces->count, 7u);
  // Documents 0, 1, 2 and 4: each line's person and city, 13 in all.
  auto words = [&](std::initializer_list<const char*> w) {
    std::string s;
    for (std::string t : w) s += " " + std::to_string(lookup_term_qix_alph(ix.index->alph, t.data(), 0, 0, 0, nullptr));
    return s;
  };
  EXPECT_NE(full.find(":" + words({"john", "smith"}) + "|"), std::string::npos) << full;
  EXPECT_NE(full.find(":" + words({"rome"}) + "|"), std::string::npos) << full;
  EXPECT_EQ(std::count(full.begin(), full.end(), '|'), 13);
  EXPECT_EQ(collect(false, &ran), full);
  EXPECT_EQ(ran, 1u);
  EXPECT_TRUE(errors.empty());

  uint64_t size = ix.index->ctx_size;
  ix.index->ctx_size = 3;
  EXPECT_EQ(collect(false, &ran), "");
  ix.index->ctx_size = size;
  EXPECT_EQ(ran, 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("corrupted index")));
}

}  // namespace
