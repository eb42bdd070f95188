/*
 * Runs the summarizer pass by pass and end to end on small documents whose sentences, weights and
 * offsets can be worked out by hand. The fixture builds a summarizer from scratch files and the
 * context, engine, input and result it needs. A test sets options on the context, feeds a document
 * through passes or compute, then reads the sentence table or the result through helpers that
 * return vectors. passes stops before selection, so it exposes raw weights and marks; compute goes
 * on to the output. Options persist between calls in a test, so entry counts and limits apply
 * until they are replaced.
 */
#include "summarize/extractive/summarizer_compute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_run_test_util.h"
#include "summarize/extractive/summarizer_access.h"
#include "summarize/extractive/summarizer_input.h"
#include "summarize/extractive/summarizer_passes.h"
#include "summarize/extractive/summarizer_records.h"
#include "summarize/extractive/summarizer_test_util.h"
#include "test_support.h"

using namespace summarizer_test;

namespace {

using compute_fn = int32_t (*)(summarizer_result*, summarizer_input*, summarizer*, summarizer_context*,
                               summarizer_engine*, uint32_t, uint32_t);
using text_fn = uint32_t (*)(d_string*, uint32_t, summarizer*, summarizer_context*, summarizer_engine*,
                             summarizer_result*);

// Sentences of 20 visible characters or more; filler k is unique.
std::string filler(int k) { return "Plain filler sentence number " + std::to_string(k) + " here."; }

// Members are built in declaration order, and that order matters: dir must exist before all_files
// writes into it, and f must be filled before s is assembled from its paths. The destructor body
// runs before the members go, so the summarizer is freed while its files still exist.
struct Summary : ::testing::Test {
  capture_errors errors;
  scratch_dir dir;
  files f = all_files(dir);
  summarizer* s = assemble_summarizer(f.tokenizer.c_str(), f.concepts_matcher.c_str(), f.special.c_str(), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  summarizer_context* c = new_summarizer_context();
  summarizer_engine* e = new_summarizer_engine();
  summarizer_result* r = new_summarizer_result();
  summarizer_input* in = new_summarizer_input();
  // Borrowed from r, so it is not freed separately, and it shows the state left by the latest
  // passes or compute call.
  sentence_table* t = r->sentences;

  ~Summary() override {
    free_summarizer_input(in, 0);
    free_summarizer_result(r, 0);
    free_summarizer_engine(e, 0);
    free_summarizer_context(c, 0);
    free_summarizer(s, 0);
  }
  // The passes must run in this order: counting and weighting need the split sentences, and
  // marking changes weights already computed. With marks false a test can see the weights before
  // marks touch them.
  void passes(const std::string& doc, bool marks = true) {
    set_text_summarizer_input(in, doc.c_str(), e);
    split_sentences_summarizer(t, s, in, e);
    count_concepts_summarizer(t, s, in, e);
    weight_sentences_summarizer(t, s, c, e, 1);
    if (marks) mark_sentences_summarizer(t, s, c, e);
  }
  std::vector<std::string> sentences() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < t->count; i++) out.push_back(get_d_strings(nullptr, t->texts, i));
    return out;
  }
  // Returns a first and last sentence index per paragraph plus the two closing entries, which the
  // tests expect to be 100000001. Two paragraphs therefore give six numbers.
  std::vector<int32_t> paragraphs() const {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < 2 * t->paragraph_count + 2; i++) out.push_back(get_int_array(t->paragraphs, i));
    return out;
  }
  uint32_t weight(uint32_t i) const { return (uint32_t)get_int_array(t->weights, i); }
  std::vector<uint32_t> selection() const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < t->selection_count; i++) out.push_back((uint32_t)get_int_array(t->selection, i));
    return out;
  }
  std::vector<std::string> output() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < r->count; i++) out.push_back(get_d_strings(nullptr, r->texts, i));
    return out;
  }
  // Column 0 of an entry's row holds the number of ranks and the ranks start at column 1. The row
  // is selected by the entry's position, not its key: key 1 is row 0 in these tests.
  std::vector<int32_t> entry_list(uint32_t entry) const {
    std::vector<int32_t> out;
    const int32_t n = get_int_array_2d(r->entries, entry, 0);
    for (int32_t k = 1; k <= n; k++) out.push_back(get_int_array_2d(r->entries, entry, k));
    return out;
  }
  // The context is not reset here, so a test can call this repeatedly and watch how pending
  // budgets are used up.
  void compute(const std::string& doc) {
    set_text_summarizer_input(in, doc.c_str(), e);
    EXPECT_EQ(slot_fn<compute_fn>(1339)(r, in, s, c, e, 1, 0), 1);
  }
};

TEST_F(Summary, SentencesAndParagraphs) {
  ASSERT_NE(s, nullptr);
  passes("Copyright 2009 The Firm and its many partners. Too short to count it. " + filler(0) + " " + filler(1));
  EXPECT_EQ(sentences(), (std::vector<std::string>{filler(0), filler(1)}));
  // The first sentence has 46 characters and the second 22, each followed by a space: 46 + 1 + 22
  // + 1 = 70. The first is dropped although it is long enough; the second has only 18 visible
  // characters.
  EXPECT_EQ(get_int_array(t->starts, 0), 70);
  // One line feed ends a paragraph of six sentences, not a shorter one.
  std::string doc = filler(0) + "\n" + filler(1);
  for (int k = 2; k < 6; k++) doc += " " + filler(k);
  doc += "\n" + filler(6) + " " + filler(7);
  passes(doc);
  EXPECT_EQ(t->count, 8u);
  // The feed after sentence 0 comes too early to split, while the one after sentence 5 closes a
  // paragraph of six. That gives the pairs 0-5 and 6-7.
  EXPECT_EQ(paragraphs(), (std::vector<int32_t>{0, 5, 6, 7, 100000001, 100000001}));
  passes("");
  EXPECT_EQ(t->count, 0u);
  // An empty document still reports one paragraph, 0-0, just as a document with one sentence
  // would, so callers must look at count to tell them apart.
  EXPECT_EQ(paragraphs(), (std::vector<int32_t>{0, 0, 100000001, 100000001}));
  passes("short. words only.");
  EXPECT_EQ(t->count, 0u);
}

TEST_F(Summary, ConceptAndPositionWeights) {
  ASSERT_NE(s, nullptr);
  const std::string four = "The market and the market and the market and the market bank.";
  passes(four + " " + four + " " + four + " " + four, false);
  const uint32_t market = find_hash_string("market", t->concept_index);
  const uint32_t bank = find_hash_string("bank", t->concept_index);
  ASSERT_NE(market, 100000000u);
  ASSERT_NE(bank, 100000000u);
  // Over four copies market occurs 16 times and bank 4 times. The expected weights fit 100 times
  // the square root of the count over the largest count: sqrt(4/16) gives 50, and with the title
  // sqrt(6/16) gives 61.
  EXPECT_EQ(get_int_array(t->concept_weights, market), 100);
  EXPECT_EQ(get_int_array(t->concept_weights, bank), 50);
  // The title's concepts count half as much again: 4 * 1.5 = 6 of 16.
  set_title_summarizer_input(in, "Bank news");
  passes(four + " " + four + " " + four + " " + four, false);
  EXPECT_EQ(get_int_array(t->concept_weights, find_hash_string("bank", t->concept_index)), 61);
  // Setting a new text leaves the title in place, so it has to be cleared here or "Bank news"
  // would still belong to the next document.
  reset_summarizer_input(in);
  // Without concepts only the position bonus is left: 20, 18, ..., 2, 0.
  std::string doc;
  for (int k = 0; k < 11; k++) doc += filler(k) + " ";
  passes(doc);
  EXPECT_EQ(weight(0), 20u);
  EXPECT_EQ(weight(9), 2u);
  EXPECT_EQ(weight(10), 0u);
}

TEST_F(Summary, SpecialMarks) {
  ASSERT_NE(s, nullptr);
  const std::string doc =
      "In conclusion the market allegedly fell today. "     // 0: 1 and 5
      "The market allegedly rose again today. "             // 1: 5
      "The bank is banned from the market now. "            // 2: 9
      "Important market news came out this morning. "       // 3: 6
      "However the bank market said nothing more. "         // 4: 3 after a must
      "Also the market bank news was quiet later. "         // 5: 4 after a must
      "The quote \"runs on and on and on with no end in sight at all.";  // 6: 5
  // Marking is held back so that the weights can be recorded first; without them the unchanged
  // weight of sentence 0 could not be checked.
  passes(doc, false);
  std::vector<uint32_t> before;
  for (uint32_t i = 0; i < t->count; i++) before.push_back(weight(i));
  mark_sentences_summarizer(t, s, c, e);
  ASSERT_EQ(t->count, 7u);
  std::vector<std::vector<int32_t>> marks;
  for (uint32_t i = 0; i < t->count; i++) {
    uint32_t n = 0;
    const int32_t* m = marks_of_sentence_table(t, i, &n);
    marks.push_back(std::vector<int32_t>(m, m + n));
  }
  EXPECT_EQ(marks, (std::vector<std::vector<int32_t>>{{1, 5}, {5}, {9}, {6}, {3}, {4}, {5}}));
  // Mark 1 shields the sentence from the penalty of mark 5: sentence 0 keeps its weight, while
  // sentence 1, with mark 5 alone, drops to 0.
  EXPECT_EQ(weight(0), before[0]);
  EXPECT_EQ(weight(1), 0u);
  // The table stores signed integers, so this is a stored -1 read back as unsigned. It is a marker
  // for mark 9, not a very high weight.
  EXPECT_EQ(weight(2), 4294967295u);
  EXPECT_EQ(weight(3), 100000000u);
  EXPECT_EQ(weight(4), 100000000u);
  // Sentence 5 follows sentence 4, which is itself a must only because it follows sentence 3. The
  // must weight thus passes along a chain of connected sentences.
  EXPECT_EQ(weight(5), 100000000u);
  // A quotation in a sentence that gives "information that" is no penalty.
  passes("The quote \"runs on and on and on with no end\" gives information that matters.");
  uint32_t n = 0;
  marks_of_sentence_table(t, 0, &n);
  EXPECT_EQ(n, 0u);
}

TEST_F(Summary, BudgetsAndSelection) {
  ASSERT_NE(s, nullptr);
  // No entries, no budget: nothing.
  compute(filler(0) + " " + filler(1));
  EXPECT_EQ(r->count, 0u);
  // The two entries ask for 2 and 5 sentences. One selection of 5 serves both, and the smaller
  // entry takes the front part of it.
  set_sentences_summarizer_context(c, 1, 2);
  set_sentences_summarizer_context(c, 2, 5);
  std::string doc = "Skip this filler sentence for now please. ";  // 0: mark 8
  for (int k = 1; k < 8; k++) doc += filler(k) + " ";
  doc += "Important last words about nothing much. ";            // 8: mark 6
  doc += "However these words follow the important ones. ";      // 9: mark 3, predecessor a must
  compute(doc);
  ASSERT_EQ(t->count, 10u);
  std::vector<uint32_t> chosen = selection();
  ASSERT_EQ(chosen.size(), 5u);
  EXPECT_EQ(chosen[0], 8u);
  EXPECT_EQ(chosen[1], 9u);
  // Sentence 0 opens the first paragraph and would be an early choice, but its mark 8 keeps it out
  // even with budget left.
  for (uint32_t x : chosen) EXPECT_NE(x, 0u);
  // Entries list their ranks in document order.
  EXPECT_EQ(r->count, 5u);
  std::vector<int32_t> first = entry_list(0), second = entry_list(1);
  // Ranks index the output, not the document. The selection is 8, 9 and three fillers; in document
  // order the fillers come first, so sentences 8 and 9 have ranks 3 and 4. Entry 0 takes the first
  // two selected, which are those.
  EXPECT_EQ(first, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(second, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(output()[3], "Important last words about nothing much.");
  // This is the raw weight of sentence 8, the must at the head of the selection, not a score
  // scaled to 1.
  EXPECT_EQ(get_score_summarizer_result(1, 0, c, r), 100000000.0f);

  // Budgets 3 then 7: used as 7, then 3, then the entries' largest count (5).
  add_budget_summarizer_context(c, 3, 3);
  add_budget_summarizer_context(c, 7, 7);
  // Each run uses up one pending budget, the one with the largest key first, so 7 goes before 3
  // although it was added later. While one is pending, the entries' counts do not set the budget.
  compute(doc);
  EXPECT_EQ(r->count, 7u);
  compute(doc);
  EXPECT_EQ(r->count, 3u);
  compute(doc);
  EXPECT_EQ(r->count, 5u);
  // A continuation enters with its clean predecessor, predecessor first:
  // sentence 2 (mark 3) is the first paragraph's best.
  std::string tail = filler(0) + " " + filler(1) + " However the market went on as before. " + filler(3);
  for (int k = 4; k < 12; k++) tail += " " + filler(k);
  set_sentences_summarizer_context(c, 2, 2);
  // Both counts have to come down, since the larger one sets the budget. With 0 and 2 it is 2,
  // just enough for a sentence and its predecessor.
  set_sentences_summarizer_context(c, 1, 0);
  compute(tail);
  // The pair fills the budget, so even sentence 0, the document's opening, is left out.
  EXPECT_EQ(selection(), (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(Summary, NamesAndPronouns) {
  ASSERT_NE(s, nullptr);
  // A name matcher whose tokenizer keeps punctuation, so that rewritten
  // sentences keep theirs.
  classifier* names = term_test::build(dir, {"Smith,name", "Jones,name"}, 1);
  s->name_matcher = new_clmatcher(sentence_tokenizer(), names, nullptr);
  // The name matcher knows only the surnames; the long form comes from this term. Jones has no
  // such term and so never gets an expansion.
  classifier* terms = qx_run_test::term_classifier(dir, {"John/Smith,0"});
  s->extraction = qx_run_test::data_of(1, "[A-Za-z0-9]", terms, nullptr);  // holds the classifier
  s->extraction->ref_count = 1;
  set_sentences_summarizer_context(c, 1, 10);
  const std::string doc =
      "Yesterday John Smith met the board in town. He said the market was fine today. "
      "Smith and Jones both spoke at the meeting later. She was not there at all today.";
  // A budget of 10 covers all four sentences, so each is rewritten. Smith in the third is not
  // expanded again, and "She" follows a sentence with two names and stays as it is.
  compute(doc);
  ASSERT_EQ(r->count, 4u);
  // The first occurrence gets its long form; the pronoun then gets the name
  // as matched (its expansion was used up).
  EXPECT_EQ(output(), (std::vector<std::string>{"Yesterday John Smith(John Smith) met the board in town.",
                                                "He(Smith) said the market was fine today.",
                                                "Smith and Jones both spoke at the meeting later.",
                                                "She was not there at all today."}));
  // A pronoun after a sentence whose only name has a long form not yet used.
  set_sentences_summarizer_context(c, 1, 0);
  // With a budget of 0 nothing is selected, so no sentence is rewritten and the long form of Smith
  // stays unused. The table is still filled, which lets the next call rewrite sentence 1 directly.
  compute(doc);
  d_string_holder out;
  rewrite_sentence_summarizer(out.s, 1, s, t, e);
  EXPECT_EQ(out.text(), "He(John Smith) said the market was fine today.");
  EXPECT_TRUE(errors.empty());
}

TEST_F(Summary, ChineseDocumentOnTheSixteenBitPath) {
  summarizer* zh = assemble_summarizer(f.tokenizer.c_str(), f.concepts_matcher.c_str(), nullptr, nullptr, nullptr,
                                       f.u_tokenizer.c_str(), f.maps.c_str(), nullptr);
  ASSERT_NE(zh, nullptr);
  ASSERT_NE(zh->u_tokenizer, nullptr);
  set_sentences_summarizer_context(c, 1, 10);
  in->encoding = 85;
  // Three sentences; two line feeds after the first end its paragraph, one
  // after the second does not.
  const std::string doc = "\u4eca\u5929\u5929\u6c14\u5f88\u597d\u3002\n\n\u6211\u4eec\u53bb\u516c\u56ed\u3002\n"
                          "\u4ed6\u4eec\u4e5f\u53bb\u4e86\u3002";
  set_text_summarizer_input(in, doc.c_str(), e);
  EXPECT_EQ(slot_fn<compute_fn>(1339)(r, in, zh, c, e, 1, 0), 1);
  // The sentences have only 7, 6 and 6 characters, so the minimum of 20 visible characters seen in
  // the other tests does not apply on this path.
  ASSERT_EQ(t->count, 3u);
  EXPECT_EQ(sentences()[0], "\u4eca\u5929\u5929\u6c14\u5f88\u597d\u3002");
  // Offsets and lengths count 16-bit units; the reader's sentence takes the
  // line feeds before it along.
  EXPECT_EQ(get_int_array(t->starts, 1), 7);
  EXPECT_EQ(get_int_array(t->ends, 1), 14);
  EXPECT_EQ(get_int_array(t->lengths, 1), 8);
  EXPECT_EQ(paragraphs(), (std::vector<int32_t>{0, 0, 1, 2, 100000001, 100000001}));
  EXPECT_EQ(r->count, 3u);
  // The fixture's destructor frees only s, so a second summarizer has to be freed by the test that
  // builds it.
  free_summarizer(zh, 0);
  // errors[0] exists only if the check fails, and the message is evaluated only then.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST_F(Summary, ReadingEntries) {
  ASSERT_NE(s, nullptr);
  set_limits_summarizer_context(c, 1, 100000000, 0);
  set_sentences_summarizer_context(c, 1, 10);
  set_positions_summarizer_context(c, 1);
  compute("The market   rose by 1,250 points - a record. " + filler(1));
  d_string_holder out;
  EXPECT_EQ(slot_fn<text_fn>(1295)(out.s, 1, s, c, e, r), 2u);
  // The output sentence was rejoined from its tokens: one space between words.
  const std::string first = "The market rose by 1,250 points - a record.";
  // Positions refer to the source with its extra spaces, not to the text shown: the first sentence
  // spans 45 source characters, 0 to 44, but is printed with 43. The second starts after one
  // space, at 46, and its 36 characters end at 81.
  EXPECT_EQ(out.text(), "[0-44]:" + first + "\n[46-81]:" + filler(1) + "\n");
  // A limit of n leaves at most n - 1 characters before the line feed: 10 leaves nine, and 44
  // leaves exactly the 43 of the first sentence and nothing of the second. A cut inside 1,250
  // moves back before the whole number, so 21 and 23 give the same text.
  struct row {
    uint32_t limit;
    std::string text;
  } rows[] = {
      {10, "The marke\n"},                         // nine characters
      {21, "The market rose by \n"},               // on the comma of 1,250
      {23, "The market rose by \n"},               // on a digit of 1,250
      {33, "The market rose by 1,250 points\n"},   // on the hyphen
      {34, "The market rose by 1,250 points \n"},  // right after the hyphen: it goes
      {0, first + "\n" + filler(1) + "\n"},       // 0 cuts nothing
      {44, first + "\n"},                          // reached at the sentence's end
  };
  set_positions_summarizer_context(c, 0);
  for (const row& x : rows) {
    set_limits_summarizer_context(c, 1, x.limit, 0);
    get_text_summarizer_result(out.s, 1, s, c, e, r);
    EXPECT_EQ(out.text(), x.text) << x.limit;
  }
  // The last row left a limit of 44, which would cut off the second sentence in the calls below.
  set_limits_summarizer_context(c, 1, 100000000, 0);
  EXPECT_EQ(get_packed_summarizer_result(out.s, 1, s, c, e, r), 2u);
  // The packed form adds three bytes to the two sentences: 43 + 36 + 3 = 82.
  EXPECT_EQ(out.s->len, first.size() + filler(1).size() + 3);
  d_strings* list = new_d_strings(4);
  int_array* offsets = new_int_array(4);
  float_array* scores = new_float_array(4);
  EXPECT_EQ(get_sentences_summarizer_result(list, 1, offsets, scores, s, c, e, r), 2u);
  // Offsets come as a start and an end per sentence, so index 3 is the end of the second one.
  EXPECT_EQ(get_int_array(offsets, 3), 81);
  EXPECT_EQ(*get_ptr_float_array(scores, 0), 1.0f);
  // Unknown key.
  EXPECT_EQ(get_text_summarizer_result(out.s, 9, s, c, e, r), 0u);
  // out still held the packed text before the call, so this shows that a failed lookup also clears
  // the output.
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, std::string("Improper id.")));
  // A result whose maximum weight is 0 scores 0.
  summarizer_result* fresh = new_summarizer_result();
  // A hand-made entry list: one rank in column 0, then rank 0 in column 1. No weight is set, so
  // the scaling meets a maximum of 0 and must not divide by it.
  set_int_array_2d(fresh->entries, 0, 0, 1);
  set_int_array_2d(fresh->entries, 0, 1, 0);
  set_d_strings(fresh->texts, 0, "Anything at all goes here.");
  EXPECT_EQ(get_sentences_summarizer_result(list, 1, offsets, scores, s, c, e, fresh), 1u);
  EXPECT_EQ(*get_ptr_float_array(scores, 0), 0.0f);
  free_summarizer_result(fresh, 0);
  free_d_strings(list, 0);
  free_array(offsets);
  free_array(scores);
}

TEST_F(Summary, PhrasesTermsLeadsAndTopConcepts) {
  ASSERT_NE(s, nullptr);
  d_string_holder out;
  // The parenthesis disappears with the brackets nested inside it, and an apostrophe ending is
  // split off as a token of its own.
  normalize_phrase_summarizer(out.s, "the (big [old] house) stands \"here\" - now it's John's", 1, s, e);
  // Words always take a space, so an opening quote stands apart from the
  // word after it; a hyphen takes none after it.
  EXPECT_EQ(out.text(), "the stands \" here\"-now it 's John 's");
  // Preferred spellings keep the token's case; expansions come once.
  summarizer* full = assemble_summarizer(f.tokenizer.c_str(), f.concepts_matcher.c_str(), nullptr, nullptr,
                                         f.case_classifier.c_str(), nullptr, nullptr, f.expansion.c_str());
  ASSERT_NE(full, nullptr);
  normalize_terms_summarizer(out.s, "the usa and ibm", 1, 0, full, e);
  EXPECT_EQ(out.text(), "the USA and IBM");
  normalize_terms_summarizer(out.s, "The UN met. The UN left.", 2, 0, full, e);
  EXPECT_EQ(out.text(), "The United Nations (UN) met. The UN left.");
  // The call before has already expanded UN; with 1 instead of 0 after the mode it stays short
  // here.
  normalize_terms_summarizer(out.s, "The UN again.", 2, 1, full, e);
  EXPECT_EQ(out.text(), "The UN again.");
  // Mode 3 does no rewriting: the call returns 0 and the text comes through unchanged.
  EXPECT_EQ(normalize_terms_summarizer(out.s, "as is", 3, 0, full, e), 0);
  EXPECT_EQ(out.text(), "as is");
  free_summarizer(full, 0);

  set_sentences_summarizer_context(c, 1, 3);
  set_leads_summarizer_context(c, 1);
  set_top_concepts_summarizer_context(c, 2);
  compute("The stock market fell and the bank lost. The bank market fell again later today. " + filler(2));
  EXPECT_EQ(r->top_count, 2u);
  EXPECT_EQ(get_d_strings(nullptr, r->top_names, 0), std::string("bank"));
  // The word bank occurs once in each of the first two sentences, hence 2.
  EXPECT_EQ(get_int_array(r->top_counts, 0), 2);
  EXPECT_GE(get_lead_count_summarizer_result(r), 1u);
  // Nonzero starting values make the zeros written by the calls below visible.
  uint32_t a = 9, b = 9, w = 9;
  EXPECT_STREQ(get_lead_summarizer_result(&a, &b, &w, 0, r), "The stock market fell and the bank lost.");
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(get_lead_summarizer_result(&a, &b, &w, 5, r), nullptr);
  EXPECT_EQ(a + b + w, 0u);
}

}  // namespace
