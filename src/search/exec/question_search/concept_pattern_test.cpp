/*
 * Exercises pattern matching and the annotation reports on small contexts built in memory.
 * pattern_fixture supplies an alphabet, a context, an answer part and a question; a test fills the
 * context, formats it, builds an automaton or sets term marks, calls the code under test and
 * compares text renderings or counts. The last test sets the two report functions against each
 * other, reading the same encoded record once decoded and once as a view. Errors are captured
 * throughout, and each test checks at its end that none is left over.
 */
#include "search/exec/question_search/concept_pattern.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "search/index/records/qix_context.h"
#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/exec/question_search/concept_automaton.h"
#include "search/qa/records/annotations.h"
#include "search/qa/records/answers.h"
#include "search/qa/records/question_record.h"
#include "search/qa/transform/transformation.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "annotation_log.h"
#include "test_support.h"

namespace {

// Must equal the END of concept_pattern.cpp, which is hidden there in an unnamed namespace.
constexpr uint32_t END = 100000001;

struct pattern_fixture {
  qix* x = new_qix();
  transformation_holder* h = new_transformation_holder();
  parsed_transformation* p = new_parsed_transformation();
  qix_context* c = new_qix_context();
  answer_part* part = new_answer_part();
  question_record* q = new_question_record();
  pattern_fixture() {
    x->alph = new_qix_alph();
    for (std::string t : {"born", "in", "?", "john", "smith", "paris", "PERSON_", "CITY_"})
      lookup_term_qix_alph(x->alph, t.data(), 1, 0, 1, nullptr);
  }
  ~pattern_fixture() {
    free_question_record(q, 0);
    free_answer_part(part, 0);
    free_qix_context(c);
    free_parsed_transformation(p);
    free_transformation_holder(h, 0);
    rm_qix(x, 0);
  }
  uint32_t id(std::string t) { return lookup_term_qix_alph(x->alph, t.data(), 0, 0, 0, nullptr); }
  // "PERSON_[john smith] born in CITY_[paris]"
  void person_born_in_city() {
    for (const char* t : {"john", "smith", "born", "in", "paris"}) add_term_qix_context(c, id(t), 0, nullptr);
    // Starts here count terms, so 4 is paris. Formatting gives each annotation two places in the
    // list: PERSON_ at 0 and 1, john 2, smith 3, born 4, in 5, CITY_ at 6 and 7, paris 8. The
    // start and end values expected of the candidates are such places.
    add_annotation_qix_context(c, 0, 2, id("PERSON_"));
    add_annotation_qix_context(c, 4, 1, id("CITY_"));
    // ASSERT_EQ leaves only this method on failure; the calling test runs on.
    ASSERT_EQ(format_qix_context(c), 1u);
  }
  fsobject* f() { return h->automata[0]; }
  // Renders each candidate as its output terms, relevancy and start-end, as in "born in 9999998
  // 4-6".
  std::vector<std::string> candidates() {
    std::vector<std::string> out;
    candidate_table* t = part->candidates;
    for (uint32_t i = 0; i < t->count; i++) {
      std::string s;
      for (uint32_t j = 0; j < 2000; j++) {
        uint32_t v = (uint32_t)get_int_array_2d(t->sequences, i, j);
        if (v == END) break;
        const char* text = get_term_qix_alph(x->alph, v);
        s += std::string(text ? text : "#") + " ";
      }
      s += std::to_string(get_int_array(t->relevancy1, i)) + " " + std::to_string(get_int_array(t->starts, i)) + "-" +
           std::to_string(get_int_array(t->ends, i));
      out.push_back(s);
    }
    return out;
  }
};

// One table of patterns over "PERSON_[john smith] born in CITY_[paris]": an
// annotation pair consumed with its span and its terms collected, "?" taking
// one term and never an annotation pair, relevancy w - (p - s), a final start
// state matching the empty span.
TEST(ConceptPattern, PatternsOverAFlattenedContext) {
  capture_errors errors;
  // The relevancies follow from w - (p - s): in the FSO texts a first number of 1 adds 10000000
  // and 0 adds nothing, so born in gives 20000000 - 2 = 19999998. A second number of 1 makes the
  // transition collect its terms. The last row's lone accepting state matches an empty span at
  // each start, yet a single candidate, from start 0, is expected.
  struct {
    const char* pattern;
    std::vector<std::string> candidates;
  } cases[] = {
      // PERSON_ (collected, 1000) then "?"* then born (1000): ends after born.
      {"SCRAMBLE[<PERSON_,1>,<born,0>]", {"john smith 1995 0-5"}},
      {"FSO[NB_STATES=3;(STATE=0,TYPE=0: \"born\",1:0->1;(STATE=1,TYPE=0: \"in\",1:0->2;(STATE=2,TYPE=5:]",
       {"19999998 4-6"}},
      // "?" is one term: born in, not the CITY_ pair.
      {"FSO[NB_STATES=3;(STATE=0,TYPE=0: \"born\",1:1->1;(STATE=1,TYPE=0: \"?\",0:1->2;(STATE=2,TYPE=5:]",
       {"born in 9999998 4-6"}},
      // After "in", "?" passes over the CITY_ pair to the term it annotates.
      {"FSO[NB_STATES=3;(STATE=0,TYPE=0: \"in\",1:1->1;(STATE=1,TYPE=0: \"?\",0:1->2;(STATE=2,TYPE=5:]",
       {"in paris 9999996 5-9"}},
      {"FSO[NB_STATES=3;(STATE=0,TYPE=0: \"in\",1:1->1;(STATE=1,TYPE=0: \"CITY_\",0:1->2;(STATE=2,TYPE=5:]",
       {"in paris 9999996 5-9"}},
      {"FSO[NB_STATES=1;(STATE=0,TYPE=5:]", {"0 0-0"}},
  };
  for (const auto& k : cases) {
    pattern_fixture t;
    t.person_born_in_city();
    reset_answer_collection(t.part->collection);
    // rfind with position 0 is a starts-with test: FSO texts go straight to the builder, others
    // are parsed as a transformation first.
    if (std::string(k.pattern).rfind("FSO[", 0) == 0) {
      build_fso_from_text_qix(t.h, t.x->alph, k.pattern, nullptr);
    } else {
      ASSERT_EQ(parse_transformation(t.p, k.pattern), 1);
      ASSERT_EQ(build_fso_from_exemplars_qix(t.h, t.x->alph, t.p, nullptr), 1u);
    }
    EXPECT_EQ(apply_hquery_pattern_tocc(t.part, t.c, 7, 3, t.f(), t.q, t.x, nullptr), 0u);
    EXPECT_EQ(t.candidates(), k.candidates) << k.pattern;
    EXPECT_EQ(t.part->candidates->document, 7);
    EXPECT_EQ(t.part->candidates->context_offset, 3);
  }
  EXPECT_TRUE(errors.empty());
}

// Outputs beyond 996 values are reported and cut; an unformatted context is
// a warning and nothing more.
TEST(ConceptPattern, OutputLimitAndUnformattedContext) {
  capture_errors errors;
  pattern_fixture t;
  add_term_qix_context(t.c, t.id("born"), 0, nullptr);
  // With born this makes 1001 terms, and the final state loops on "?", collecting one term a step.
  // From start 0 the list first reaches 997 values at position 997, and is cut to 996 there and at
  // each later step.
  for (uint32_t i = 0; i < 1000; i++) add_term_qix_context(t.c, t.id("john"), 0, nullptr);
  build_fso_from_text_qix(t.h, t.x->alph, "FSO[NB_STATES=2;(STATE=0,TYPE=0: \"born\",0:1->1;(STATE=1,TYPE=5: \"?\",0:1->1;]",
                          nullptr);
  EXPECT_EQ(apply_hquery_pattern_tocc(t.part, t.c, 0, 0, t.f(), t.q, t.x, nullptr), 0u);
  EXPECT_EQ(errors.size(), 1u);
  ASSERT_EQ(errors[0].first, 1u);
  EXPECT_EQ(errors[0].second, "Non formatted concept");
  // Cleared so that the closing check covers the second run alone.
  errors.clear();
  ASSERT_EQ(format_qix_context(t.c), 1u);
  // The limit message goes to standard error and not to the captured errors, hence a separate
  // capture. A find result of 0 means the output starts with the message.
  testing::internal::CaptureStderr();
  apply_hquery_pattern_tocc(t.part, t.c, 0, 0, t.f(), t.q, t.x, nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("apply_hquery_pattern_tocc ERROR yy_output too int32_t\n"), 0u) << err.substr(0, 100);
  uint32_t longest = 0;
  candidate_table* c = t.part->candidates;
  for (uint32_t i = 0; i < c->count; i++) {
    uint32_t n = 0;
    while (n < 2000 && (uint32_t)get_int_array_2d(c->sequences, i, n) != END) n++;
    longest = n > longest ? n : longest;
  }
  EXPECT_EQ(longest, CONCEPT_OUTPUT_LIMIT);
  EXPECT_TRUE(errors.empty());
}

// Annotations are reported with the terms they cover when their concept is
// selected, or all of them with the all-sets switch.
TEST(ConceptPattern, AnnotationReport) {
  capture_errors errors;
  // Expected reports: both annotations with the switch on and no marks, then one for each marked
  // concept, then none.
  struct {
    int32_t all;
    std::vector<std::string> marked;
    uint32_t sequences;
  } cases[] = {{1, {}, 2}, {0, {"PERSON_"}, 1}, {0, {"CITY_"}, 1}, {0, {}, 0}};
  for (const auto& k : cases) {
    pattern_fixture t;
    t.person_born_in_city();
    annotation_state* s = new_annotation_state();
    t.q->all_sets = k.all;
    reserve_d_string(t.q->term_marks, 64);
    memset(t.q->term_marks->buf, 0, t.q->term_marks->capacity);
    for (const std::string& m : k.marked) {
      uint32_t id = t.id(m);
      t.q->term_marks->buf[id] = 1;
      // One past the marked id, since selection needs the id to be below mark_count.
      t.q->mark_count = (int32_t)id + 1;
    }
    EXPECT_EQ(apply_concept_annotations_qix_context(s, t.c, 1, 0, t.q, t.x), 1u);
    EXPECT_EQ(s->sequence_count, k.sequences) << k.all;
    free_annotation_state(s);
  }
  EXPECT_TRUE(errors.empty());
}

// Over a record's view, the same annotations are reported, with the same
// words, as over the decoded context: random contexts whose annotations
// share starts, nest, run past the last term or start after it, with all
// sets or some concepts selected.
TEST(ConceptPattern, AnnotationReportOverAViewMatchesTheContext) {
  capture_errors errors;
  pattern_fixture t;
  const uint32_t concepts[] = {t.id("PERSON_"), t.id("CITY_"), t.id("born")};
  qix_context* in = new_qix_context();
  qix_context_view* v = new_qix_context_view();
  annotation_state* from_context = new_annotation_state();
  annotation_state* from_view = new_annotation_state();
  reserve_d_string(t.q->term_marks, 64);
  // A constant seed gives the same contexts on each run.
  std::mt19937 rng(41);
  uint32_t words = 0;
  for (uint32_t round = 0; round < 400; round++) {
    clear_qix_context(in);
    in->level = 3;
    uint32_t terms = rng() % 9;
    for (uint32_t j = 0; j < terms; j++) add_term_qix_context(in, 100 + rng() % 50, 0, nullptr);
    // Up to four annotations: about one in five starts at 3 to 8, the others at 0 or 1 so that
    // starts coincide. Spans of 0 to 13 can outrun the terms, of which there are at most 8.
    for (uint32_t k = rng() % 5; k > 0; k--)
      add_annotation_qix_context(in, rng() % 5 == 0 ? 3 + rng() % 6 : rng() % 2, rng() % 14, concepts[rng() % 3]);
    std::vector<uint8_t> record;
    {
      // Both readers get the same bytes. They are copied into record, which lasts for the round,
      // so the buffer can go at once.
      d_string* b = new_d_string(64);
      uint32_t n = write_qix_context(b, in, nullptr);
      record.assign(b->buf, b->buf + n);
      free_d_string(b);
    }
    ASSERT_EQ(decode_qix_context(t.c, record.data(), record.size()), 1u);
    ASSERT_EQ(view_record_qix_context(v, record.data(), record.size()), 1u);
    t.q->all_sets = round % 3 == 0;
    memset(t.q->term_marks->buf, 0, t.q->term_marks->capacity);
    t.q->mark_count = 0;
    for (uint32_t id : concepts) {
      if (rng() % 2 == 0) continue;
      t.q->term_marks->buf[id] = 1;
      // The ids in concepts need not rise, so the largest one is kept.
      t.q->mark_count = std::max(t.q->mark_count, (int32_t)id + 1);
    }
    reset_annotation_state(from_context);
    reset_annotation_state(from_view);
    EXPECT_EQ(apply_concept_annotations_qix_context(from_context, t.c, 3, (int32_t)round, t.q, t.x), 1u);
    EXPECT_EQ(apply_concept_annotations_qix_view(from_view, v, 3, (int32_t)round, t.q, t.x), 1u);
    std::string expected = annotation_log_text(from_context, true);
    EXPECT_EQ(annotation_log_text(from_view, true), expected) << "round " << round;
    words += from_context->words_used;
  }
  // Equal but empty reports would pass the comparison too; this shows that words were really
  // reported.
  EXPECT_GT(words, 400u);
  EXPECT_TRUE(errors.empty());
  free_annotation_state(from_view);
  free_annotation_state(from_context);
  free_qix_context_view(v);
  free_qix_context(in);
}

}  // namespace
