// Allocation failures while a rule-based analysis records matches, scores the
// products, decides the document and writes its reports, and while a whole
// analysis matches a compiled rule file: nothing may be left allocated. A run
// that met a failure may decide on what it could record, so it is dropped
// (returned as none); a run without one must give the reference result.
#include "oom_sweep.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/rule_match_info/rule_match_info.h"
#include "sentiment/rule_scoring/rule_scoring.h"
#include "sentiment/sam_rule/sam_analysis_test_util.h"
#include "sentiment/sam_rule/sam_rule_analysis.h"
#include "sentiment/sam_rule/sam_rule_test_util.h"
#include "sentiment/xml/sam_xml.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

std::string described(void* p) {
  sam_result* r = (sam_result*)p;
  d_string* out = new_d_string(256);
  write_xml_sam_result(out, r, "", nullptr);
  std::string s = std::string(out->buf, out->len) + r->text_report->buf;
  free_d_string(out);
  return s;
}

void drop(void* p) { free_sam_result((sam_result*)p); }

void* kept_unless_refused(sam_result* r) {
  if (r && counting_hooks::refused) {
    free_sam_result(r);
    return nullptr;
  }
  return r;
}

}  // namespace

TEST(OomSamAnalysis, RecordedMatches) {
  sam_rule* m = sam_rule_test::sample();
  rule_options* o = sam_analysis_test::options();
  sam_summary* s = new_sam_summary();
  sweep("recorded matches",
        {[m, o, s]() -> void* {
           sam_result* r = new_sam_result();
           rule_match_info* info = new_rule_match_info();
           if (r && info) {
             info->document_length = 60;
             for (uint32_t k = 0; k < 12; k++) {
               char name[16];
               snprintf(name, sizeof name, "SAM%u", k % 7);
               add_match_sam_rule(m, info, name, (int32_t)(5 * k), (int32_t)(5 * k + 3), "word");
             }
             score_products_rule_match_info(m, r, info, o);
             decide_sam_rule(r, info, m, nullptr, o);
             write_text_rule_result(r, r->text_report, info);
             write_xml_rule_match_info(r->match_info, info);
             add_to_summary_rule_match_info(m, s, info);
           }
           free_rule_match_info(info);
           clear_sam_summary(s);
           return kept_unless_refused(r);
         },
         described, drop});
  free_sam_summary(s);
  free_mem(o);
  free_sam_rule(m, 0);
}

TEST(OomSamAnalysis, WholeAnalysis) {
  using namespace sam_analysis_test;
  scratch_dir dir;
  sam_rule* m = model(dir.path,
                      {product_def(0, "car"), feature_def(0, 0, "price"), feature_rule(0, 0, -1, 1, "pricey"),
                       keyword(1, 1, "great"), entity_def(0, "dealer"), product_rule(0, 1, 2, "reliable")},
                      {"car"}, {{"car/price", A, 0, 1}}, {"dealer"});
  rule_options* o = options();
  // The first analysis starts the process-wide grammars, which stay.
  sam_result* first = new_sam_result();
  analyze_sam_rule(first, nullptr, "great", nullptr, m, o);
  free_sam_result(first);
  sweep(
      "analysis",
      {[m, o]() -> void* {
         sam_result* r = new_sam_result();
         if (r) analyze_sam_rule(r, nullptr, "the car is great but the price is pricey", nullptr, m, o);
         return kept_unless_refused(r);
       },
       described, drop},
      40, 40);
  free_mem(o);
  free_sam_rule(m, 0);
}

// With the caller's work objects a model of single-word rules takes the word
// path: its table and the match record are made in the match state, reused
// for the next document and released with the state.
TEST(OomSamAnalysis, WordPathWithKeptWork) {
  using namespace sam_analysis_test;
  scratch_dir dir;
  sam_rule* m = model(dir.path, {product_def(0, "car"), keyword(1, 1, "great"), keyword(-1, 1, "pricey")}, {"car"});
  rule_options* o = options();
  sam_result* first = new_sam_result();
  analyze_sam_rule(first, nullptr, "great", nullptr, m, o);
  free_sam_result(first);
  sweep(
      "word path",
      {[m, o]() -> void* {
         sam_result* r = new_sam_result();
         li_context* context = new_li_context();
         li_match_state* state = new_li_match_state();
         if (r && context && state) {
           analyze_with_work_sam_rule(r, nullptr, "a great car", nullptr, m, o, nullptr, context, state);
           clear_sam_result(r);
           analyze_with_work_sam_rule(r, nullptr, "the car is great but pricey", nullptr, m, o, nullptr, context,
                                      state);
         }
         if (context) free_li_context(context, 0);
         if (state) free_li_match_state(state, m->rules, 0);
         return kept_unless_refused(r);
       },
       described, drop},
      40, 40);
  free_mem(o);
  free_sam_rule(m, 0);
}
