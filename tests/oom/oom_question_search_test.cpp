// The allocation-failure sweep (oom_sweep.h) over a question's concept search
// on a built index: at every failure point the search either reports running
// out of memory and keeps nothing, or gives the complete answers.
#include <string>

#include "search/exec/question_search/concept_search_run.h"
#include "search/exec/question_search/question_index_fixture.h"
#include "search/exec/question_search/question_query.h"
#include "oom_sweep.h"
#include "search/qa/records/annotations.h"
#include "search/qa/records/question_record.h"
#include "search/qa/transform/transformation.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

using namespace oom;

namespace {

bool memory_reported(size_t from) {
  auto& log = capture_errors::log();
  for (size_t i = from; i < log.size(); i++)
    if (log[i].first == ERR_MEMORY) return true;
  return false;
}

// The question over ix with the transformation texts, or null when memory ran
// out on the way (reported, or a text that could not be kept).
qix_question_query* ask(question_fixture::question_index& ix, const char* primary, const char* second) {
  size_t from = capture_errors::log().size();
  qix_question_query* qq = new_qix_question_query();
  if (!qq) return nullptr;
  set_d_string(qq->question_text, "who was born in Paris");
  qq->to_a = 9, qq->to_d = 9;
  bool ok = qq->question_text->len && prepare_question_query_qix(qq, ix.index, ix.context);
  if (ok) {
    transformation_holder* h = qq->question->transformation;
    set_d_string(h->primary, primary);
    set_d_string(h->second, second);
    ok = h->primary->len == strlen(primary) && h->second->len == strlen(second) &&
         run_concept_search_qix(qq->answers, qq->question, ix.index, nullptr, ix.holder, ix.context) &&
         !memory_reported(from);
  }
  if (!ok) {
    free_qix_question_query(qq, 0);
    return nullptr;
  }
  return qq;
}

std::string text(const char* t) { return t ? t : "(none)"; }

std::string answers_text(qix_question_query* qq) {
  qa_result* a = qq->answers;
  std::string s = std::to_string(a->concept_number) + " " + std::to_string(a->highest) + "\n";
  for (int32_t k = 0; k < a->answer_count; k++) {
    s += text(get_d_strings(nullptr, a->answer_texts, (uint32_t)k)) + " " +
         std::to_string(get_int_array(a->answer_counts, k)) + "\n";
    for (int32_t d = 0; d < get_int_array(a->documents_shown, k); d++)
      s += " " + text(get_d_strings_2d(a->urls, (uint32_t)k, (uint32_t)d)) + " " +
           std::to_string(get_int_array_2d(a->document_scores, k, d)) + " " +
           text(get_d_strings_2d(a->matcher_texts, (uint32_t)k, (uint32_t)d)) + "\n";
  }
  return s;
}

}  // namespace

TEST(OutOfMemory, QuestionSearch) {
  capture_errors errors;
  question_fixture::question_index ix({
      {"SKIP2/PERSON_/John/Smith/was/born/in/SKIP1/CITY_/Paris"},
      {"SKIP1/PERSON_/Ann/was/born/in/SKIP1/CITY_/Paris", "SKIP1/PERSON_/Ann/lived/in/SKIP1/CITY_/Rome"},
      {"SKIP1/PERSON_/Bob/is/born/in/SKIP1/CITY_/Rome", "the/weather/in/Paris/was/fine"},
  });
  ASSERT_NE(ix.index, nullptr);
  const char* exact = "EXACT[(PERSON_,?)/<V:be>/born/in/CITY_][s/<V:be>/is,are,am,were,was]";
  const char* scramble = "SCRAMBLE[<PERSON_,1>,<born,0>]";
  // The context's own work records grow on first use: once, before the sweep.
  qix_question_query* warm = ask(ix, exact, scramble);
  ASSERT_NE(warm, nullptr);
  EXPECT_NE(answers_text(warm).find("john smith"), std::string::npos);
  free_qix_question_query(warm, 0);
  loader l = {[&]() -> void* { return ask(ix, exact, scramble); },
              [](void* p) { return answers_text((qix_question_query*)p); },
              [](void* p) { free_qix_question_query((qix_question_query*)p, 0); }};
  EXPECT_GT(sweep("question search", l), 50u);
}
