/*
 * Tests a summarizer that cuts a text into sections, paragraphs and sentences, scores the
 * sentences in passes and picks the best ones. The fixture owns one summarizer with its result,
 * options and workspace; a test adds a profile, splits a text under it, runs single passes or the
 * whole run, and reads the scores and notes left in the result's state. A split has to come before
 * any pass, since it fills the arrays that the passes change. Some tests call the functions
 * directly, others through numbered slots of the entry table, which must reach the same behaviour.
 */
#include "summarize/configurable/qb_summarizer_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/static_hash/static_hash_string.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_term_test_util.h"
#include "summarize/configurable/qb_summarizer.h"
#include "summarize/configurable/qb_summarizer_profile.h"
#include "summarize/configurable/qb_summarizer_result.h"
#include "summarize/configurable/qb_summarizer_special.h"
#include "summarize/configurable/qb_summarizer_state.h"
#include "summarize/configurable/qb_summarizer_test_util.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// The two markers live in the same array as the ordinary scores. The passes add nothing to a
// sentence that holds one, so a marker set early decides the sentence whatever weights come later.
constexpr float FORCED = QB_SUMMARY_FORCED;
constexpr float EXCLUDED = QB_SUMMARY_EXCLUDED;

// A summarizer built in code: paragraphs at blank lines, sentences after ". ",
// profiles added by the tests; the result, options and workspace of its runs.
struct qb_summarizer_run : ::testing::Test {
  capture_errors errors;
  scratch_dir dir;
  qb_summarizer* s = new_qb_summarizer();
  qb_summarizer_result* r = new_qb_summarizer_result();
  qb_summarizer_options* o = new_qb_summarizer_options();
  // Made on first use by ws(), because it is built from the summarizer. A test that never calls
  // ws() leaves it null, and the destructor passes that null to the release function.
  qb_summarizer_workspace* w = nullptr;

  qb_summarizer_run() {
    int32_t status = 0;
    // The doubled backslashes put the two characters \n into the delimiter file, so the
    // tokenizer's reader turns them into line ends, not the compiler. A real line end there would
    // break the entry in two.
    set_paragraph_tkzo_qb_summarizer(
        s, make_tokenizer_qb_summarizer(dir.write("para.txt", "\\n\\n,1\n").c_str(), 1, &status));
    set_sentence_tkzo_qb_summarizer(s, make_tokenizer_qb_summarizer(dir.write("sent.txt", ". ,1\n").c_str(), 0,
                                                                    &status));
  }
  ~qb_summarizer_run() override {
    free_qb_summarizer_workspace(w, 0);
    free_qb_summarizer_options(o, 0);
    free_qb_summarizer_result(r, 0);
    free_qb_summarizer(s, 0);
  }
  qb_summarizer_state* st() { return r->state; }
  qb_summarizer_profile* profile(const char* name) {
    add_profile_qb_summarizer(s, name);
    // A new profile goes to the end of the list, so the last position is the one just added. The
    // pointer lets a test go on changing the profile after the call.
    return (qb_summarizer_profile*)get_ptr_array(s->profiles, s->profile_count - 1);
  }
  qb_summarizer_workspace* ws() {
    if (!w) w = new_qb_summarizer_workspace(s);
    return w;
  }
  // Resets the state and splits text under the named profile; split's result.
  int32_t split(const char* name, const std::string& text, int32_t listing = 0) {
    // The reset comes first because it clears the listing flag and the selected profile; set
    // before it, both would be lost. The profile must be selected before the split, which takes
    // its sections and rules from it.
    reset_qb_summarizer_result(r);
    set_listing_qb_summarizer_state(st(), listing);
    EXPECT_EQ(select_profile_qb_summarizer_state(st(), name, s), 1) << name;
    return split_document_qb_summarizer_state(st(), text.c_str(), s, o, ws());
  }
  std::vector<std::string> sentences() {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < st()->sentence_count; i++)
      out.push_back(get_d_strings(nullptr, st()->sentence_texts, i));
    return out;
  }
  std::vector<float> scores() {
    std::vector<float> out;
    for (uint32_t i = 0; i < st()->sentence_count; i++) out.push_back(qbs::score_at(st(), i));
    return out;
  }
  std::vector<int32_t> ints(int_array* a, uint32_t n) {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < n; i++) out.push_back(get_int_array(a, i));
    return out;
  }
  std::string annotation(uint32_t i) { return get_d_strings(nullptr, st()->annotations, i); }
  // Overwrites the scores of the first v.size() sentences, so that a test can start a pass or a
  // selection from known values. Call it after split(), which sets the scores afresh.
  void set_scores(const std::vector<float>& v) {
    for (uint32_t i = 0; i < v.size(); i++) set_float_array(st()->scores, i, v[i]);
  }
  std::vector<std::string> listed(d_strings* l, uint32_t n) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < n; i++) out.push_back(get_d_strings(nullptr, l, i));
    return out;
  }
};

void expect_near(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  // A failed assertion here leaves only this helper, not the calling test. It keeps the loop from
  // reading past the end of the shorter list.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-5) << what << " sentence " << i;
}

// ---- options, state and workspace through the entry table

TEST_F(qb_summarizer_run, options_and_objects_through_the_entry_table) {
  using new_fn = void* (*)();
  using free_fn = void (*)(void*, uint32_t);
  // The number is a position in the entry table, and slot_fn gives the entry the function type
  // named here. That type has to agree with the real signature, as the compiler cannot check it.
  auto options = (qb_summarizer_options*)slot_fn<new_fn>(1260)();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->sentence_count, 10u);
  EXPECT_EQ(options->ratio, 0.0f);
  // Count and ratio exclude each other: setting either one zeroes the other. The new options start
  // with a count of 10, the ratio 0.25 clears it, and the count 4 then clears the ratio.
  slot_fn<void (*)(void*, float)>(1267)(options, 0.25f);
  EXPECT_EQ(options->ratio, 0.25f);
  EXPECT_EQ(options->sentence_count, 0u);
  slot_fn<void (*)(void*, uint32_t)>(1287)(options, 4);
  EXPECT_EQ(options->sentence_count, 4u);
  EXPECT_EQ(options->ratio, 0.0f);
  slot_fn<void (*)(void*, float)>(1289)(options, 0.5f);
  EXPECT_EQ(options->threshold, 0.5f);
  // The shared one-line setters store at the pinned positions.
  slot_fn<void (*)(void*, int32_t)>(1290)(options, 1);
  slot_fn<void (*)(void*, int32_t)>(1268)(options, 2);
  slot_fn<void (*)(void*, int32_t)>(1292)(options, 3);
  EXPECT_EQ(options->listing, 1);
  EXPECT_EQ(options->best_per_paragraph, 2);
  EXPECT_EQ(options->splitting, 3);
  EXPECT_EQ(options->sentence_count, 4u);
  EXPECT_EQ(options->threshold, 0.5f);
  // Releases: nothing for another owner, a count above 1 drops.
  options->owner = 7;
  options->ref_count = 2;
  slot_fn<free_fn>(1288)(options, 0);
  EXPECT_EQ(options->ref_count, 2u);
  slot_fn<free_fn>(1288)(options, 7);
  EXPECT_EQ(options->ref_count, 1u);
  // The count stands at 1 after the release before, so this is the last one, and options is not
  // read again.
  slot_fn<free_fn>(1288)(options, 7);

  auto state = (qb_summarizer_state*)slot_fn<new_fn>(1259)();
  ASSERT_NE(state, nullptr);
  slot_fn<void (*)(void*, int32_t)>(1271)(state, 1);
  EXPECT_EQ(state->listing, 1);
  profile("first");
  profile("second");
  using select_fn = int32_t (*)(void*, const char*, qb_summarizer*);
  EXPECT_EQ(slot_fn<select_fn>(1273)(state, "second", s), 1);
  EXPECT_EQ(state->profile, get_ptr_array(s->profiles, 1));
  // A name that is not found returns 0 and leaves the earlier selection in place, so the pointer
  // alone does not tell a caller that the lookup failed.
  EXPECT_EQ(slot_fn<select_fn>(1273)(state, "third", s), 0);
  EXPECT_EQ(state->profile, get_ptr_array(s->profiles, 1));
  // Indexes start at 0, so with two profiles 2 is the first one out of range.
  EXPECT_EQ(select_profile_index_qb_summarizer_state(state, 2, s), 0);
  EXPECT_EQ(select_profile_index_qb_summarizer_state(state, 0, s), 1);
  using split_fn = int32_t (*)(void*, const char*, qb_summarizer*, void*, void*);
  auto workspace = (qb_summarizer_workspace*)slot_fn<void* (*)(qb_summarizer*)>(1353)(s);
  ASSERT_NE(workspace, nullptr);
  EXPECT_EQ(slot_fn<split_fn>(1274)(state, "One thing here. Another thing.", s, o, workspace), 1);
  EXPECT_EQ(state->sentence_count, 2u);
  // Reset clears the profile as well as the text, the sentences and the listing flag. A state that
  // is used again therefore needs its profile selected anew.
  slot_fn<void (*)(void*)>(1270)(state);
  EXPECT_EQ(state->sentence_count, 0u);
  EXPECT_EQ(state->profile, nullptr);
  EXPECT_EQ(state->listing, 0);
  EXPECT_EQ(state->text->len, 0u);
  state->owner = 3;
  // The owner is 3, so a release in the name of 0 does nothing and the state can still be read on
  // the next line. The call with 3 is the one that counts.
  slot_fn<free_fn>(1275)(state, 0);
  EXPECT_EQ(state->owner, 3u);
  slot_fn<free_fn>(1275)(state, 3);
  workspace->ref_count = 2;
  slot_fn<free_fn>(1305)(workspace, 0);
  EXPECT_EQ(workspace->ref_count, 1u);
  slot_fn<free_fn>(1305)(workspace, 0);
  EXPECT_TRUE(errors.empty());
}

// ---- document structure

TEST_F(qb_summarizer_run, text_sections_follow_the_headings) {
  qb_summarizer_profile* p = profile("news");
  ASSERT_EQ(add_section_qb_summarizer_profile(p, "Body", "BODY\\n", 0, 0, 0, 0), 1);
  // Builds the heading matcher from the sections the profile has at this point, so it has to
  // follow the last add_section call.
  build_fpat_section_qb_summarizer_profile(p);
  ASSERT_NE(p->heading_patterns, nullptr);
  // A text that begins with a heading has no initial section.
  ASSERT_EQ(split("news", "BODY\nFirst part here. Second part here.\nBODY\nThird part here."), 1);
  ASSERT_EQ(st()->section_count, 2u);
  EXPECT_EQ(std::string(get_d_strings(nullptr, st()->section_names, 0)), "BODY\n");
  // Definition 0 is the initial section and added sections count from 1, so both stretches of text
  // point to the same definition 1.
  EXPECT_EQ(ints(st()->section_definitions, 2), (std::vector<int32_t>{1, 1}));
  // Spans are pairs of first and last byte, the last included. The first heading takes bytes 0 to
  // 4, so its text starts at 5 and ends with the period at 38; the line end at 39 is trimmed. The
  // second heading fills 40 to 44, and its text runs from 45 to 60.
  EXPECT_EQ(ints(st()->section_spans, 4), (std::vector<int32_t>{5, 38, 45, 60}));
  EXPECT_EQ(sentences(), (std::vector<std::string>{"First part here.", "Second part here.", "Third part here."}));
  d_string_holder name;
  // The number is that of a sentence, not of a section: 2 is the third sentence, while the
  // sections here are numbered 0 and 1.
  get_section_name_qb_summarizer_result(name.s, r, 2);
  EXPECT_EQ(name.text(), "BODY\n");

  // Text before the first heading is the initial section; a lone period is no sentence.
  ASSERT_EQ(split("news", "Alpha beta. . Gamma delta.\nBODY\n  \n"), 1);
  ASSERT_EQ(st()->section_count, 1u);
  EXPECT_EQ(std::string(get_d_strings(nullptr, st()->section_names, 0)), "Initial");
  EXPECT_EQ(sentences(), (std::vector<std::string>{"Alpha beta.", "Gamma delta."}));
  get_section_name_qb_summarizer_result(name.s, r, 0);
  EXPECT_EQ(name.text(), "Initial");
  // The text has sentences 0 and 1 only. For a number past them the name is emptied, so the
  // "Initial" of the call before does not linger.
  get_section_name_qb_summarizer_result(name.s, r, 2);
  EXPECT_EQ(name.text(), "");
}

TEST_F(qb_summarizer_run, quotation_and_length_rules) {
  qb_summarizer_profile* p = profile("news");
  set_ignore_quote_sentences_qb_summarizer_profile(p, 1);
  set_min_sentence_length_qb_summarizer_profile(p, 10);
  const std::string text = "He said \"go now. Then stop\". Later on. She said \"all\" here. At last, done.";
  ASSERT_EQ(split("news", text, 1), 1);
  ASSERT_EQ(sentences(), (std::vector<std::string>{"He said \"go now.", "Then stop\".", "Later on.",
                                                   "She said \"all\" here.", "At last, done."}));
  // Opening a quotation excludes up to the sentence that closes it; a whole
  // quotation excludes its own sentence and leaves the state outside.
  expect_near(scores(), {EXCLUDED, 0, EXCLUDED, EXCLUDED, 0}, "scores");
  // The flags and the exclusions differ for sentence 1: it carries the closing mark and is
  // flagged, yet its score stays 0 and its annotation has no quotation note. Sentence 2 is the
  // reverse, excluded for its 9 characters against the minimum of 10 and not flagged.
  EXPECT_EQ(ints(st()->quote_flags, 5), (std::vector<int32_t>{1, 1, 0, 1, 0}));
  EXPECT_EQ(annotation(0), " [SEC: Initial]; [PAR: 0]; [SENT: 0] [QUOTE: 1]");
  EXPECT_EQ(annotation(1), " [SEC: Initial]; [PAR: 0]; [SENT: 1]");
  EXPECT_EQ(annotation(2), " [SEC: Initial]; [PAR: 0]; [SENT: 2] [LEN: 9]");

  // Without the listing flag nothing is annotated.
  ASSERT_EQ(split("news", text), 1);
  EXPECT_EQ(st()->annotations->count, 0u);

  // "``" and "''" count as quotation marks too.
  ASSERT_EQ(split("news", "He said ``go now. Then stop''. At last, done."), 1);
  expect_near(scores(), {EXCLUDED, 0, 0}, "backquotes");
}

TEST_F(qb_summarizer_run, splitting_modes) {
  qb_summarizer_profile* p = profile("news");
  // The minimum of 100 is more than the whole text, which has 50 characters. Every sentence is
  // thus too short in mode 0, while the zeros expected for modes 1 and 2 show that the length rule
  // does not act there.
  set_min_sentence_length_qb_summarizer_profile(p, 100);
  const std::string text = "A first one here. And more.\n\nSecond paragraph now.";
  // Mode 0 splits into paragraphs and sentences, mode 1 makes each paragraph one sentence, and
  // mode 2 keeps the whole text as one paragraph with one sentence, its blank line included.
  struct row {
    int32_t mode;
    uint32_t paragraphs;
    std::vector<std::string> sentences;
    std::vector<float> scores;
  };
  const row rows[] = {
      {0, 2, {"A first one here.", "And more.", "Second paragraph now."}, {EXCLUDED, EXCLUDED, EXCLUDED}},
      {1, 2, {"A first one here. And more.", "Second paragraph now."}, {0, 0}},
      {2, 1, {text}, {0}},
  };
  for (const row& x : rows) {
    o->splitting = x.mode;
    ASSERT_EQ(split("news", text), 1);
    EXPECT_EQ(st()->paragraph_count, x.paragraphs) << x.mode;
    EXPECT_EQ(sentences(), x.sentences) << x.mode;
    expect_near(scores(), x.scores, "mode " + std::to_string(x.mode));
  }
}

TEST_F(qb_summarizer_run, markup_sections_in_document_order) {
  qb_summarizer_profile* p = profile("feed");
  set_document_type_qb_summarizer_profile(p, "XML");
  ASSERT_EQ(add_section_qb_summarizer_profile(p, "Title", "title", 0, 0, 0, 0), 1);
  // The bar lists alternative tag names for one section, so an element with either name falls
  // under definition 2.
  ASSERT_EQ(add_section_qb_summarizer_profile(p, "Abstract", "summary|abstract", 0, 0, 0, 0), 1);
  const std::string text =
      "<doc><title>The <i>big</i> title</title><abstract>First abstract text.</abstract>"
      "<abstract lang=\"en\">Second one.</abstract><p>x</p><abstract>Third abstract.</abstract>"
      "<abstract>unclosed</doc>";
  ASSERT_EQ(split("feed", text, 1), 1);
  // The title and three closed abstracts make four sections. An attribute in the opening tag does
  // no harm, the p element matches no definition, and the abstract without a closing tag is
  // dropped.
  ASSERT_EQ(st()->section_count, 4u);
  EXPECT_EQ(ints(st()->section_definitions, 4), (std::vector<int32_t>{1, 2, 2, 2}));
  // A section found by markup stores an empty name of its own; the label in the annotations,
  // "Abstract" below, comes from the definition.
  EXPECT_EQ(std::string(get_d_strings(nullptr, st()->section_names, 1)), "");
  // Markup inside a paragraph is blanked out, the offsets kept.
  EXPECT_EQ(sentences(), (std::vector<std::string>{"The    big     title", "First abstract text.", "Second one.",
                                                   "Third abstract."}));
  EXPECT_EQ(annotation(1), " [SEC: Abstract]; [PAR: 1]; [SENT: 1]");
  // Blanking in place keeps every byte where it was: <i> becomes three blanks and </i> four. Spans
  // taken after it can therefore be used on the caller's original text, as done here.
  uint32_t start = qbs::span_at(st()->sentence_spans, 2, 0);
  EXPECT_EQ(text.substr(start, 11), "Second one.");

  // Sections starting at the same byte keep the order they were found in: the
  // definitions' order, then the document's.
  qb_summarizer_profile* same = profile("same");
  set_document_type_qb_summarizer_profile(same, "XML");
  ASSERT_EQ(add_section_qb_summarizer_profile(same, "Lead", "p", 0, 0, 0, 0), 1);
  ASSERT_EQ(add_section_qb_summarizer_profile(same, "Body", "p", 0, 0, 0, 0), 1);
  ASSERT_EQ(split("same", "<d><p>One.</p><p>Two.</p></d>"), 1);
  ASSERT_EQ(st()->section_count, 4u);
  EXPECT_EQ(ints(st()->section_definitions, 4), (std::vector<int32_t>{1, 2, 1, 2}));
  // Both definitions claim the same element, so each p gives two sections with equal spans: bytes
  // 6 to 9 for "One." and 17 to 20 for "Two.".
  EXPECT_EQ(ints(st()->section_spans, 8), (std::vector<int32_t>{6, 9, 6, 9, 17, 20, 17, 20}));

  // An HTML profile stores nothing; its summary is empty.
  qb_summarizer_profile* h = profile("web");
  set_document_type_qb_summarizer_profile(h, "HTML");
  EXPECT_EQ(split("web", "<p>Some text here. More text.</p>"), 0);
  EXPECT_EQ(st()->sentence_count, 0u);
  EXPECT_EQ(st()->text->len, 0u);
  // The split reports 0 for this profile, but the run still returns 1. A caller has to look at the
  // summary count to see that nothing was chosen.
  EXPECT_EQ(summarize_qb_summarizer(r, "<p>Some text here. More text.</p>", "web", s, o, ws()), 1);
  EXPECT_EQ(r->summary_count, 0u);
}

// ---- the position passes

TEST_F(qb_summarizer_run, position_and_section_passes) {
  const std::string five = "Aa one. Bb two. Cc three. Dd four. Ee five.";
  // Each row builds a profile, splits its text and runs one pass alone, so the expected scores are
  // the weights of that pass and nothing else.
  struct row {
    const char* what;
    std::function<void(qb_summarizer_profile*)> setup;
    void (*pass)(qb_summarizer_state*, qb_summarizer_workspace*);
    std::string text;
    std::vector<float> scores;
    const char* first_note;  // the weight's annotation of sentence 0, or null
  };
  // The arguments are the weight of the section itself, then the weight of the best-placed
  // sentence, the loss for each step away from it, and the mode that says where counting begins: 0
  // at the start, 1 at the centre, 2 at the end.
  auto initial = [](float w, float rw, float rs, int32_t mode) {
    return [=](qb_summarizer_profile* p) { set_initial_section_qb_summarizer_profile(p, "", w, rw, rs, mode); };
  };
  auto document = [](float w, float step, int32_t mode) {
    return [=](qb_summarizer_profile* p) { set_document_rank_qb_summarizer_profile(p, w, step, mode); };
  };
  const std::string two_sections = "Aa one. Bb two. Cc three. Dd four.\nBODY\nEe five. Ff six.";
  auto with_body = [](qb_summarizer_profile* p) {
    set_initial_section_qb_summarizer_profile(p, "", 0, 1.0f, 0.4f, 0);
    add_section_qb_summarizer_profile(p, "Body", "\\nBODY\\n", 0, 1.0f, 0.5f, 2);
    build_fpat_section_qb_summarizer_profile(p);
  };
  // A rank weight is the full weight less one step for each place of distance, and stops at 0.
  // With 1.0 and 0.4 from the start, five sentences get 1.0, 0.6 and 0.2; the fourth would get
  // -0.2 and gets 0. From the centre, sentence 2 has the full weight and its neighbours lose a
  // step on either side. With two sections the count begins again in each, by that section's own
  // mode, hence 0.5 and 1.0 at the end of that row.
  const row rows[] = {
      {"section weight", initial(1.5f, 0, 0, 0), weight_sections_qb_summarizer, "Aa one. Bb two.", {1.5f, 1.5f},
       "; [SEC_WT: 1.500]"},
      {"section rank from the start", initial(0, 1.0f, 0.4f, 0), weight_section_ranks_qb_summarizer, five,
       {1.0f, 0.6f, 0.2f, 0, 0}, "; [SEC_RNK_WT: 1.000]"},
      {"section rank from the end", initial(0, 1.0f, 0.4f, 2), weight_section_ranks_qb_summarizer, five,
       {0, 0, 0.2f, 0.6f, 1.0f}, nullptr},
      {"section rank from the centre", initial(0, 1.0f, 0.4f, 1), weight_section_ranks_qb_summarizer, five,
       {0.2f, 0.6f, 1.0f, 0.6f, 0.2f}, "; [SEC_RNK_WT: 0.200]"},
      {"section rank of another mode", initial(0, 1.0f, 0.4f, 3), weight_section_ranks_qb_summarizer, five,
       {0, 0, 0, 0, 0}, nullptr},
      {"section rank per section", with_body, weight_section_ranks_qb_summarizer, two_sections,
       {1.0f, 0.6f, 0.2f, 0, 0.5f, 1.0f}, "; [SEC_RNK_WT: 1.000]"},
      {"document rank from the centre", document(1.0f, 0.5f, 1), weight_document_rank_qb_summarizer, five,
       {0, 0.5f, 1.0f, 0.5f, 0}, "; [DOC_RNK_WT: 0.000]"},
      {"document rank from the start", document(1.0f, 0.5f, 0), weight_document_rank_qb_summarizer, five,
       {1.0f, 0.5f, 0, 0, 0}, "; [DOC_RNK_WT: 1.000]"},
      {"document rank from the end", document(1.0f, 0.3f, 2), weight_document_rank_qb_summarizer, five,
       {0, 0.1f, 0.4f, 0.7f, 1.0f}, nullptr},
  };
  uint32_t k = 0;
  for (const row& x : rows) {
    // The profiles are named p0, p1 and so on by row. The marker check after the loop uses "p1",
    // the section rank from the start, so moving the rows changes what it tests.
    std::string name = "p" + std::to_string(k++);
    qb_summarizer_profile* p = profile(name.c_str());
    x.setup(p);
    ASSERT_EQ(split(name.c_str(), x.text, 1), 1) << x.what;
    x.pass(st(), ws());
    expect_near(scores(), x.scores, x.what);
    std::string note = annotation(0);
    std::string plain = " [SEC: Initial]; [PAR: 0]; [SENT: 0]";
    EXPECT_EQ(note, plain + (x.first_note ? x.first_note : "")) << x.what;
  }
  // From the end, the document pass has its own annotation.
  EXPECT_EQ(annotation(4), " [SEC: Initial]; [PAR: 0]; [SENT: 4]; [D_RNK_WT: 1.000]");

  // Markers are never touched, and a pass run twice adds its weights twice.
  ASSERT_EQ(split("p1", five), 1);
  set_scores({FORCED, EXCLUDED, 0, 0, 0});
  weight_section_ranks_qb_summarizer(st(), ws());
  weight_section_ranks_qb_summarizer(st(), ws());
  // One pass gives sentence 2 a weight of 0.2, so two passes make 0.4. The first two sentences
  // would have gained 1.0 and 0.6 each time but hold markers.
  expect_near(scores(), {FORCED, EXCLUDED, 0.4f, 0, 0}, "markers");
}

// ---- important and special concepts

struct qb_summarizer_run_concepts : qb_summarizer_run {
  qb_summarizer_profile* p = nullptr;
  qb_summarizer_run_concepts() {
    concepts* set = concepts_test::term_set(dir, {"X", "Y"}, {"beta,0", "alpha,1"});
    set_important_concepts_qb_summarizer(s, set);
    // Gives up the fixture's own hold on the set. The tests still match its terms through the
    // summarizer, which therefore does not depend on this one.
    free_concepts(set, 0);
    std::string tk = qbs_test::tokenizer_file(dir);
    // The first entry gives the term "zeta" code 4. The second names a concept instead of a term,
    // so every match of Y, here "alpha", carries code 6.
    std::string special = dir.write("special.txt", "zeta,4\n_concept:[Y],6\n");
    build_special_concepts_qb_summarizer(&s->special_matcher, &s->special_conditions, special.c_str(), tk.c_str());
    p = profile("p");
    set_important_concepts_weight_qb_summarizer_profile(p, 2.0f);
  }
};

TEST_F(qb_summarizer_run_concepts, important_concepts_weigh_by_frequency) {
  ASSERT_NE(s->special_matcher, nullptr);
  const std::string text = "beta beta beta beta  beta beta. alpha alpha alpha here. Nothing here.";
  ASSERT_EQ(split("p", text, 1), 1);
  // Set after the split and still in effect, because the state points to the profile itself and
  // the pass reads the field when it runs.
  p->special_type = 0;
  weight_important_concepts_qb_summarizer(st(), s, ws());
  // "alpha" is found 3 times, "beta" 6: each alpha adds half the weight.
  expect_near(scores(), {12.0f, 3.0f, 0}, "weights");
  EXPECT_EQ(annotation(1), " [SEC: Initial]; [PAR: 0]; [SENT: 1]; [IMP_WT: (alpha, 1.000); (alpha, 1.000); "
                           "(alpha, 1.000)]");
  // Special type 0 records none of the summarizer's conditions, and its matcher is not applied.
  EXPECT_EQ(st()->special_count, 0u);
  weight_special_concepts_qb_summarizer(st(), s, ws());
  expect_near(scores(), {12.0f, 3.0f, 0}, "type 0");
  EXPECT_TRUE(errors.empty());
}

TEST_F(qb_summarizer_run_concepts, special_concepts_force_in_and_chain) {
  const std::string text = "Zeta starts here. beta beta here. alpha comes first and alpha again. Zeta is next.";
  ASSERT_EQ(split("p", text, 1), 1);
  // This pass must run before the special one: besides adding weights it records the concept
  // matches whose conditions the special pass then applies. Both terms occur twice here, so each
  // match adds the full 2.0.
  weight_important_concepts_qb_summarizer(st(), s, ws());
  // Both alpha matches are recorded under the concept's condition.
  ASSERT_EQ(st()->special_count, 2u);
  EXPECT_EQ(std::string(get_d_strings(nullptr, st()->special_conditions, 0)), "6");
  EXPECT_EQ(std::string(get_d_strings(nullptr, st()->special_names, 0)), "Y");
  expect_near(scores(), {0, 4.0f, 4.0f, 0}, "important");
  weight_special_concepts_qb_summarizer(st(), s, ws());
  // Code 6 at the sentence start forces it in (the second alpha then finds a
  // marker); code 4 follows a forced sentence, and does nothing in the first.
  expect_near(scores(), {0, 4.0f, FORCED, FORCED}, "special");
  // Taking everything from the first special note to the end shows that there is exactly one and
  // that it comes last, though the sentence has two alpha matches.
  EXPECT_EQ(annotation(2).substr(annotation(2).find("; [SPL")), "; [SPL_WT: (alpha, 100000000.000)]");
  EXPECT_EQ(annotation(3).substr(annotation(3).find("; [SPL")), "; [SPL_WT: (zeta, 100000000.000)]");
  EXPECT_EQ(annotation(0).find("SPL"), std::string::npos);
  // A new important-concepts pass drops the recorded matches first.
  st()->special_count = 5;
  weight_important_concepts_qb_summarizer(st(), s, ws());
  EXPECT_EQ(st()->special_count, 0u);  // every alpha sentence is now a marker
}

TEST_F(qb_summarizer_run, special_codes_decide_per_sentence) {
  qb_summarizer_profile* p = profile("p");
  set_important_concepts_weight_qb_summarizer_profile(p, 2.0f);
  const std::string text = "Aa one. Bb two. Cc three.";  // sentence 1 starts at 8
  // A row gives the condition codes of one match, the byte where it starts, and the score of the
  // sentence before, which codes 3 and 4 look at. The match lies in sentence 1, either at its
  // first byte, 8, or inside it, at 11.
  struct row {
    const char* codes;
    uint32_t start;
    float before;  // score of sentence 0
    float expected;
  };
  // Codes are parted by bars, and one that is not met lets the next be tried: "2:zzz|1" falls
  // through to code 1 and adds the weight 2.0. One that is met ends the search, so "2:two|4" gives
  // 2.0 even after a forced sentence. Exclusion goes further, as "6|8" at the start excludes
  // although 6 comes first. Codes 1, 3, 6 and 8 need the match at the sentence start; 4 does not.
  // The text after "2:" is compared with case.
  const row rows[] = {
      {"1", 8, 0, 2.0f},           {"1", 11, 0, 0},
      {"6|1", 8, 0, FORCED},       {"6|1", 11, 0, 0},
      {"5|7", 11, 0, -2.0f},       {"7|5", 11, 0, -2.0f},
      {"2:two", 11, 0, 2.0f},      {"2:Two", 11, 0, 0},
      {"2:", 11, 0, 0},            {"2:zzz|1", 8, 0, 2.0f},
      {"10", 11, 0, 2.0f},         {"8", 8, 0, EXCLUDED},
      {"8", 11, 0, 0},             {"9|6", 11, 0, EXCLUDED},
      {"4", 11, FORCED, FORCED},   {"4", 11, 3.0f, 0},
      {"3", 8, FORCED, FORCED},    {"3", 11, FORCED, 0},
      {"4|2:two", 11, 0, 2.0f},    {"2:two|4", 11, FORCED, 2.0f},
      {"6|8", 8, 0, EXCLUDED},     {"0|11|x", 8, 0, 0},
  };
  for (const row& x : rows) {
    // Splitting again for each row sets all scores back, so the outcome of one row cannot reach
    // the next.
    ASSERT_EQ(split("p", text), 1);
    set_scores({x.before, 0, 0});
    // Writes the record of one match by hand, as the important-concepts pass would leave it: two
    // span entries, first and last byte, and the condition string. With a null matcher the call
    // then applies just this record.
    st()->special_count = 1;
    set_int_array(st()->special_spans, 0, (int32_t)x.start);
    set_int_array(st()->special_spans, 1, (int32_t)x.start + 1);
    set_d_strings(st()->special_conditions, 0, x.codes);
    apply_special_matcher_qb_summarizer(st(), nullptr, ws());
    EXPECT_EQ(scores()[1], x.expected) << x.codes << " at " << x.start;
  }
  // A marker sentence is never changed.
  ASSERT_EQ(split("p", text), 1);
  set_scores({0, EXCLUDED, 0});
  st()->special_count = 1;
  set_int_array(st()->special_spans, 0, 8);
  set_d_strings(st()->special_conditions, 0, "6");
  apply_special_matcher_qb_summarizer(st(), nullptr, ws());
  EXPECT_EQ(scores()[1], EXCLUDED);
}

// ---- selection and the run

TEST_F(qb_summarizer_run, selection_by_count_ratio_and_threshold) {
  profile("p");
  ASSERT_EQ(split("p", "Aa one. Bb two. Cc three.\n\nDd four. Ee five. Ff six.\n\nGg seven. Hh eight."), 1);
  ASSERT_EQ(st()->sentence_count, 8u);
  set_scores({0.5f, 3.0f, EXCLUDED, 0, 1.0f, FORCED, 0, 0});
  // The count, ratio and threshold of one selection, with the sentence numbers expected. The
  // scores stay the same for all rows, as a selection does not change them.
  struct row {
    uint32_t count;
    float ratio;
    float threshold;
    std::vector<int32_t> chosen;
  };
  // The ratio is turned into a count by adding 0.5 and cutting off, so 2.5 gives 2 sentences. At
  // 0.5 the count is 4, but the threshold 0.75 drops the sentence with 0.5, leaving three. A count
  // beyond the text takes every sentence not excluded, those with score 0 too.
  const row rows[] = {
      {3, 0, 0, {1, 4, 5}},  // forced first, then by score, listed in document order
      {20, 0, 0, {0, 1, 3, 4, 5, 6, 7}},  // never the excluded one
      {0, 0.25f, 0, {1, 5}},  // 8 x 0.25 + 0.5 = 2.5
      {0, 0.5f, 0.75f, {1, 4, 5}},
      {0, 0, 0, {}},
  };
  for (const row& x : rows) {
    set_sentence_count_qb_summarizer_options(o, x.count);
    // Called only for a real ratio, since setting even 0 would wipe the count just set. Setting
    // the count first in turn clears the ratio of the row before.
    if (x.ratio) set_ratio_qb_summarizer_options(o, x.ratio);
    o->threshold = x.threshold;
    select_sentences_qb_summarizer_result(r, o, ws());
    std::vector<int32_t> got;
    for (uint32_t k = 0; k < r->summary_count; k++) {
      uint32_t sentence = 0;
      ASSERT_EQ(get_sentence_qb_summarizer_result(&sentence, nullptr, nullptr, nullptr, nullptr, k, r), 1);
      got.push_back((int32_t)sentence);
    }
    EXPECT_EQ(got, x.chosen) << x.count << " " << x.ratio;
  }
  // The best of each paragraph, unless it is 0 at threshold 0.
  o->threshold = 0;
  o->best_per_paragraph = 1;
  // Count and ratio are both 0 after the last row, so no summary sentence is chosen; the list of
  // the best per paragraph is filled all the same.
  select_sentences_qb_summarizer_result(r, o, ws());
  ASSERT_EQ(get_paragraph_best_count_qb_summarizer_result(r), 2u);
  // The nines are numbers that no paragraph or sentence here has, so values the call failed to
  // write would be noticed.
  uint32_t paragraph = 9, sentence = 9, start = 0, end = 0;
  float score = 0;
  d_string_holder text;
  ASSERT_EQ(get_paragraph_best_qb_summarizer_result(&paragraph, &sentence, text.s, &score, &start, &end, 1, r), 1);
  EXPECT_EQ(paragraph, 1u);
  EXPECT_EQ(sentence, 5u);
  EXPECT_EQ(text.text(), "Ff six.");
  EXPECT_EQ(score, FORCED);
  // Past the count the outputs are left alone.
  EXPECT_EQ(get_paragraph_best_qb_summarizer_result(&paragraph, &sentence, text.s, &score, &start, &end, 2, r), 0);
  EXPECT_EQ(get_sentence_qb_summarizer_result(&sentence, text.s, &score, &start, &end, r->summary_count, r), 0);
  EXPECT_EQ(paragraph, 1u);
  EXPECT_EQ(sentence, 5u);
  EXPECT_EQ(text.text(), "Ff six.");
  // On equal scores the first sentence of the paragraph is its best.
  set_scores({2, 2, 2, 0, 0, 0, 1, 1});
  select_sentences_qb_summarizer_result(r, o, ws());
  ASSERT_EQ(get_paragraph_best_count_qb_summarizer_result(r), 2u);
  // The entry number is not the paragraph number. The middle paragraph has only zeros and is left
  // out, so entry 1 is the third paragraph, whose sentences 6 and 7 tie at 1.
  get_paragraph_best_qb_summarizer_result(&paragraph, &sentence, nullptr, nullptr, nullptr, nullptr, 1, r);
  EXPECT_EQ(sentence, 6u);
  get_paragraph_best_qb_summarizer_result(nullptr, &sentence, nullptr, nullptr, nullptr, nullptr, 0, r);
  EXPECT_EQ(sentence, 0u);
}

TEST_F(qb_summarizer_run, run_through_the_entry_table) {
  qb_summarizer_profile* p = profile("news");
  // Counting from the end, the last sentence gets 1.0 and each earlier one 0.05 less, down to
  // 0.55. All scores differ, so the choice of the last sentences involves no tie.
  set_document_rank_qb_summarizer_profile(p, 1.0f, 0.05f, 2);
  std::string text;
  for (int i = 0; i < 10; i++) text += "Sentence number " + std::to_string(i) + ". ";
  using run_fn = int32_t (*)(void*, const char*, const char*, qb_summarizer*, void*, void*);
  using count_fn = uint32_t (*)(void*);
  using sentence_fn = int32_t (*)(uint32_t*, d_string*, float*, uint32_t*, uint32_t*, uint32_t, void*);
  auto result = (qb_summarizer_result*)slot_fn<void* (*)()>(1262)();
  ASSERT_NE(result, nullptr);
  struct row {
    float ratio;
    std::vector<uint32_t> chosen;
  };
  // With ten sentences, 0.25 gives 2.5 + 0.5 = 3 sentences and 0.2 gives 2 + 0.5, cut to 2.
  for (const row& x : {row{0.25f, {7, 8, 9}}, row{0.2f, {8, 9}}}) {
    set_ratio_qb_summarizer_options(o, x.ratio);
    // A null profile name does not fail: the run uses "news", the one profile this summarizer has,
    // as the chosen sentences show.
    ASSERT_EQ(slot_fn<run_fn>(1345)(result, text.c_str(), nullptr, s, o, ws()), 1);
    ASSERT_EQ(slot_fn<count_fn>(1343)(result), x.chosen.size());
    for (uint32_t k = 0; k < x.chosen.size(); k++) {
      uint32_t sentence = 0, start = 0, end = 0;
      float score = 0;
      d_string_holder got;
      ASSERT_EQ(slot_fn<sentence_fn>(1326)(&sentence, got.s, &score, &start, &end, k, result), 1);
      EXPECT_EQ(sentence, x.chosen[k]);
      EXPECT_EQ(got.text(), "Sentence number " + std::to_string(sentence) + ".");
      // The end offset is that of the last byte, not one past it, hence the + 1 for the length.
      EXPECT_EQ(text.substr(start, end - start + 1), got.text());
    }
  }
  // An unknown profile: 0, the result only reset.
  EXPECT_EQ(slot_fn<run_fn>(1345)(result, text.c_str(), "none", s, o, ws()), 0);
  EXPECT_EQ(slot_fn<count_fn>(1343)(result), 0u);
  EXPECT_EQ(result->state->sentence_count, 0u);
  slot_fn<void (*)(void*, uint32_t)>(1346)(result, 0);
}

// ---- listings

TEST_F(qb_summarizer_run, listings_and_the_printed_steps) {
  qb_summarizer_profile* p = profile("news");
  set_initial_section_qb_summarizer_profile(p, "Lead", 1.0f, 0, 0, 0);
  set_document_rank_qb_summarizer_profile(p, 1.0f, 0.5f, 0);
  const std::string text = "Aa one. Bb two.\n\nCc three.";
  ASSERT_EQ(split("news", text, 1), 1);
  weight_document_rank_qb_summarizer(st(), ws());
  // One list serves all the calls below. Each call returns how many entries it wrote, and listed()
  // reads just that many.
  d_strings* out = new_d_strings(4);
  using list_fn = uint32_t (*)(d_strings*, int32_t, qb_summarizer_state*, qb_summarizer_workspace*);
  using sentences_fn = uint32_t (*)(d_strings*, int32_t, int32_t, qb_summarizer_state*, qb_summarizer_workspace*);
  // The first number says whether the annotations are appended to the text: 0 gives the bare
  // section, 1 adds its label.
  EXPECT_EQ(listed(out, slot_fn<list_fn>(1302)(out, 0, st(), ws())),
            (std::vector<std::string>{"Aa one. Bb two.\n\nCc three."}));
  EXPECT_EQ(listed(out, slot_fn<list_fn>(1302)(out, 1, st(), ws())),
            (std::vector<std::string>{"Aa one. Bb two.\n\nCc three. [SEC: Lead]"}));
  EXPECT_EQ(listed(out, slot_fn<list_fn>(1300)(out, 1, st(), ws())),
            (std::vector<std::string>{"Aa one. Bb two. [SEC: Lead]; [PAR: 0]", "Cc three. [SEC: Lead]; [PAR: 1]"}));
  // The second number asks for order by score. The document rank pass left 1.0, 0.5 and 0, so here
  // this is the same as document order; the scores set next make the two differ.
  EXPECT_EQ(listed(out, slot_fn<sentences_fn>(1303)(out, 0, 1, st(), ws())),
            (std::vector<std::string>{"Aa one.", "Bb two.", "Cc three."}));
  set_scores({0.5f, 2.0f, 1.0f});
  EXPECT_EQ(listed(out, slot_fn<sentences_fn>(1303)(out, 0, 1, st(), ws())),
            (std::vector<std::string>{"Bb two.", "Cc three.", "Aa one."}));
  // In document order "Bb two." is entry 1; by score it would be entry 0. The weight note still
  // says 0.500, as the pass wrote it, while REL shows the score at the time of listing, 2.000.
  EXPECT_EQ(listed(out, slot_fn<sentences_fn>(1303)(out, 1, 0, st(), ws()))[1],
            "Bb two. [SEC: Lead]; [PAR: 0]; [SENT: 1]; [DOC_RNK_WT: 0.500] [REL: 2.000]");
  free_d_strings(out, 0);

  // A run with the listing flag prints every step.
  o->listing = 1;
  testing::internal::CaptureStdout();
  ASSERT_EQ(summarize_qb_summarizer(r, "Aa one. Bb two.", "news", s, o, ws()), 1);
  std::string printed = testing::internal::GetCapturedStdout();
  const std::string a = "Aa one. [SEC: Lead]; [PAR: 0]; [SENT: 0]";
  const std::string b = "Bb two. [SEC: Lead]; [PAR: 0]; [SENT: 1]";
  const std::string sw = "; [SEC_WT: 1.000]";
  // The printed order is the order of the passes. The section weight puts both sentences at 1.0,
  // and the document rank adds 1.0 and 0.5, giving 2.0 and 1.5. A step with nothing to add, such
  // as the section rank with weight 0 or the two concept steps, still prints its heading and the
  // unchanged list.
  const std::string expected =
      "\n\nAFTER SECTION EXTRACTION:\n[Aa one. Bb two. [SEC: Lead]]\n"
      "\n\nAFTER PARAGRAPH EXTRACTION:\n[Aa one. Bb two. [SEC: Lead]; [PAR: 0]]\n"
      "\n\nAFTER SENTENCE EXTRACTION:\n[" + a + " [REL: 0.000]]\n[" + b + " [REL: 0.000]]\n"
      "\n\nAFTER SECTION WEIGHTS:\n[" + a + sw + " [REL: 1.000]]\n[" + b + sw + " [REL: 1.000]]\n"
      "\n\nAFTER SECTION RANK WEIGHTS:\n[" + a + sw + " [REL: 1.000]]\n[" + b + sw + " [REL: 1.000]]\n"
      "\n\nAFTER DOCUMENT RANK WEIGHTS:\n[" + a + sw + "; [DOC_RNK_WT: 1.000] [REL: 2.000]]\n[" + b + sw +
      "; [DOC_RNK_WT: 0.500] [REL: 1.500]]\n"
      "\n\nAFTER IMPORTANT CONCEPTS:\n[" + a + sw + "; [DOC_RNK_WT: 1.000] [REL: 2.000]]\n[" + b + sw +
      "; [DOC_RNK_WT: 0.500] [REL: 1.500]]\n"
      "\n\nAFTER SPECIAL CONCEPTS:\n[" + a + sw + "; [DOC_RNK_WT: 1.000] [REL: 2.000]]\n[" + b + sw +
      "; [DOC_RNK_WT: 0.500] [REL: 1.500]]\n";
  EXPECT_EQ(printed, expected);
  // The options still have their default count of 10, more than the text offers, so both sentences
  // are chosen.
  EXPECT_EQ(r->summary_count, 2u);

  // Without the flag nothing is printed and nothing annotated.
  o->listing = 0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(summarize_qb_summarizer(r, "Aa one. Bb two.", "news", s, o, ws()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(st()->annotations->count, 0u);
  EXPECT_EQ(r->summary_count, 2u);
}

}  // namespace
