/*
 * Runs questions through the router and compares the resulting kind, term list, transformation
 * texts and printed trace. A fixture owns a router, a context and a question record and puts the
 * question back to a known state before each run, so one test can route several questions in turn.
 * Info text parsing is tested directly, and the last test reaches router functions through
 * numbered slots instead of by name.
 */
#include "search/qa/router/qis_router.h"

#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_string.h"
#include "search/qa/normalizer/normalizer.h"
#include "search/qa/qqd/qqd.h"
#include "search/qa/qqd/qqd_test_util.h"
#include "search/qa/records/qa_context.h"
#include "search/qa/records/question_record.h"
#include "search/qa/syndic/syndic.h"
#include "search/qa/syndic/syndic_test_util.h"
#include "search/qa/templates/templates.h"
#include "search/qa/transform/transformation.h"
#include "base/dstring/d_string.h"
#include "extract/language_pkg/language_pkg.h"
#include "extract/extraction_data/qx_run_test_util.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "test_support.h"

namespace {

// Normalizer resources over the birthplace dictionary: phrases "john smith"
// PERSON, a user list widening "wrote".
normalizer_resources* resources(const scratch_dir& dir) {
  normalizer_resources* r = new_normalizer_resources();
  r->noise = new_hash_string(10, 0);
  set_hash_string(r->noise, "the", 1);
  r->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z/]");
  r->phrases = new_clmatcher(new_charset_from_str_tokenizer_o("[A-Za-z]"),
                             qx_run_test::term_classifier(dir, {"john/smith,PERSON"}), nullptr);
  r->package = new_language_pkg();
  // The user list makes "wrote" also yield write, wrote and written, which is where the repeated
  // "wrote" in the inexact results comes from.
  add_user_language_pkg(r->package, dir.write("users.txt", "write:wrote,written\n").c_str());
  r->package_context = new_language_pkg_context();
  r->syndic = syndic_test::dictionary(dir, syndic_test::birthplace());
  return r;
}

// Members are destroyed in reverse order after the destructor body, so the error capture, declared
// first, is still active while the records and the router are released.
struct routing {
  capture_errors errors;
  qqd_test::setup files;
  qis_router* router = new_qis_router();
  qa_context* context = new_qa_context();
  question_record* q = new_question_record();
  std::string printed;
  // The router takes over these resources and frees them in its own release.
  routing() { router->resources = resources(files.dir); }
  ~routing() {
    free_question_record(q, 0);
    free_qa_context(context, 0);
    free_qis_router(router, 0);
    // The flag is process-wide, so it is put back to 0 to keep one test from changing the next.
    set_inexact_qis_router(0);
  }
  // The ASSERT macros return from this helper only; the calling test carries on after a failure.
  void load_qqd() {
    ASSERT_EQ(build_qqd(files.out.c_str(), files.config.c_str()), 1);
    ASSERT_NE(load_qqd_qis_router(router, files.out.c_str()), nullptr);
  }
  int32_t route(const char* question, int32_t concept_search = 0) {
    reset_question_record(q);
    // The record's reset leaves kind, texts, terms and transformation alone, so they are set or
    // cleared by hand here. Starting from ROUTE also makes an untouched question recognizable: the
    // kind comes back unchanged.
    q->kind = QUESTION_KIND_ROUTE;
    set_d_string(q->question, question);
    set_d_string(q->question_for_tokens, question);
    q->concept_search = concept_search;
    reset_d_string(q->transformation->primary);
    reset_d_string(q->transformation->second);
    empty_term_list_record(q->terms);
    // The dictionary parse prints a trace to standard output; capturing it lets tests tell whether
    // the dictionary was asked at all.
    testing::internal::CaptureStdout();
    route_question_qis_router(q, router, context);
    printed = testing::internal::GetCapturedStdout();
    return q->kind;
  }
  std::string terms() const {
    d_string_holder out;
    dump_term_list(out.s, q->terms);
    return out.text();
  }
  std::string primary() const { return q->transformation->primary->buf ? q->transformation->primary->buf : ""; }
  std::string second() const { return q->transformation->second->buf ? q->transformation->second->buf : ""; }
};

// The tail shared by the expected exact transformations, kept apart so that the test shows only
// the part that depends on the question.
constexpr char BLOCKS[] = "[s/<V:be>/is,are,am,were,was][s/<V:have>/has,had,have][s/CITY_/LOCATION_]";

TEST(QisRouter, SynonymDictionaryRoute) {
  routing r;
  EXPECT_EQ(r.route("where john smith born"), QUESTION_KIND_READY);
  EXPECT_EQ(r.context->info_pairs->count, 2u);  // [TYPE:AFF],[X:Y]
  EXPECT_STREQ(get_value_info_pair(r.context->info_pairs, 0), "AFF");
  EXPECT_STREQ(get_name_info_pair(r.context->info_pairs, 1), "X");
  EXPECT_EQ(get_equivalent_count_syndic(r.context->parser->state), 2u);
  // "john smith" fills two positions, one per word, so the list has four entries although the
  // trace reports three words.
  EXPECT_EQ(r.terms(), "QQL_QUERY_NBOOL 4 entries\nwhere \njohn \nsmith \nborn \n");
  EXPECT_EQ(r.primary(), std::string("EXACT[where/john/smith/born|where/(of,?)/john/smith]") + BLOCKS);
  EXPECT_EQ(r.second(), "");  // the normalizer found the phrase
  EXPECT_NE(r.printed.find("SYNDIC_PARSE: 3 WORDS."), std::string::npos);

  // The normalizer finds no phrase in this one: the second text is an empty SCRAMBLE.
  EXPECT_EQ(r.route("where mary born"), QUESTION_KIND_READY);
  EXPECT_EQ(r.terms(), "QQL_QUERY_NBOOL 3 entries\nwhere \nmary \nborn \n");
  EXPECT_EQ(r.second(), "SCRAMBLE[]");
  EXPECT_EQ(r.q->transformation->second_flag, 0);
  // The class's member past the entries, once per generation.
  ASSERT_EQ(r.errors.size(), 2u);
  for (size_t i = 0; i < r.errors.size(); i++) EXPECT_EQ(r.errors[i].second, "Dictionary inconsistency.");
}

TEST(QisRouter, NoKeyGivesNoRouteUnlessInexact) {
  routing r;
  EXPECT_EQ(r.route("who wrote john smith"), QUESTION_KIND_NO_ROUTE);
  EXPECT_EQ(r.primary(), "");
  set_inexact_qis_router(1);
  EXPECT_EQ(r.route("who wrote john smith"), QUESTION_KIND_READY);
  // The phrase "john smith" appears here as PERSON but has no position in the term list below,
  // because only word terms are given one.
  EXPECT_EQ(r.primary(), "SCRAMBLE[<who,0>,(<wrote,0>|<write,0>|<wrote,0>|<written,0>),<PERSON,1>]");
  EXPECT_EQ(r.terms(), "QQL_QUERY_NBOOL 2 entries\nwho \nwrote write wrote written \n");
  // No phrase: the normalizer fails and the question has no route.
  EXPECT_EQ(r.route("who wrote this"), QUESTION_KIND_NO_ROUTE);
  // Without normalizer resources the dictionary and inexact routes do not run.
  free_normalizer_resources(r.router->resources, 0);
  // The pointer must be cleared after the manual release, or the fixture's destructor would free
  // the same resources again.
  r.router->resources = nullptr;
  EXPECT_EQ(r.route("where john smith born"), QUESTION_KIND_NO_ROUTE);
}

TEST(QisRouter, TemplateAndDirectRoutes) {
  routing r;
  // The direct route without a qqd reads nothing: the kind stays.
  EXPECT_EQ(r.route("where john smith born", 1), QUESTION_KIND_ROUTE);
  r.load_qqd();
  set_inexact_qis_router(1);
  // The concept-search switch takes the direct route even with a qqd and a key.
  EXPECT_EQ(r.route("where&(john|jon)&PERSON", 1), QUESTION_KIND_READY);
  // The bare newline is position 1, which holds no alternatives: storing at position 2 raised the
  // position count past it.
  EXPECT_EQ(r.terms(), "QQL_QUERY_NBOOL 4 entries\nwhere \n\njohn jon \nPERSON_ \n");
  EXPECT_EQ(r.primary(), "");
  EXPECT_EQ(r.printed, "");  // the dictionary was never asked
  // With a qqd, a question it does not answer is left as it is.
  EXPECT_EQ(r.route("where john smith born"), QUESTION_KIND_ROUTE);
  EXPECT_EQ(r.primary(), "");
  EXPECT_EQ(r.printed, "");
  // A template answers this question, so the kind changes; only the start of the transformation
  // text is compared.
  EXPECT_EQ(r.route("john smith works for acme"), QUESTION_KIND_READY);
  EXPECT_EQ(r.primary().compare(0, 4, "FSO["), 0);
}

TEST(QisRouter, InfoPairs) {
  info_pair_list* l = new_info_pair_list();
  // In the third case "junk" has no bracket, "[C]" no colon and "[D:E" no closing bracket, so one
  // pair is left. In the last, text after a closing bracket is ignored, while "[NO]:" fails
  // because no bracket follows its colon.
  const std::pair<const char*, uint32_t> cases[] = {
      {"[TYPE:AFF],[X:Y]", 2}, {"", 0}, {"junk,[A:B],[C],[D:E", 1}, {"[A:]", 1}, {"[:B]x,[NO]:,[K:V]", 2},
  };
  // One list serves all the cases, so the checks after the loop see the pairs of the last case.
  for (const auto& [text, n] : cases) EXPECT_EQ(read_info_pairs(l, text), n) << text;
  EXPECT_STREQ(get_name_info_pair(l, 0), "");
  EXPECT_STREQ(get_value_info_pair(l, 0), "B");
  EXPECT_STREQ(get_name_info_pair(l, 1), "K");
  // No case stored more than two pairs, so index 2 was never allocated and the getter gives an
  // empty text.
  EXPECT_STREQ(get_value_info_pair(l, 2), "");
  free_info_pair_list(l);
}

TEST(QisRouter, SlotsThroughTheMinimalHost) {
  capture_errors errors;
  qqd_test::setup s;
  auto build = slot_fn<int32_t (*)(const char*, const char*)>(991);
  // A slot is called through the function type written here, so that type has to match the real
  // signature exactly.
  auto load = slot_fn<qqd* (*)(qis_router*, const char*)>(986);
  auto engine = slot_fn<lei_d* (*)(qis_router*)>(985);
  auto reset = slot_fn<void (*)(template_workspace*)>(987);
  auto release = slot_fn<void (*)(qis_router*, int32_t)>(990);
  ASSERT_EQ(build(s.out.c_str(), s.config.c_str()), 1);
  qis_router* r = new_qis_router();
  // A new router holds no decomposition file and therefore has no engine to return.
  EXPECT_EQ(engine(r), nullptr);
  qqd* d = load(r, s.out.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(r->decomposition, d);
  EXPECT_EQ(engine(r), d->engine);
  EXPECT_EQ(load(r, s.dir.file("none.qqd").c_str()), nullptr);
  EXPECT_EQ(r->decomposition, d);  // a failed load keeps what the router had
  template_workspace* w = new_template_workspace();
  set_d_string(w->trace->first, "x");
  set_d_string(w->trace->second, "y");
  reset(w);
  EXPECT_EQ(w->trace->first->len + w->trace->second->len, 0u);
  free_template_workspace(w, 0);
  // With two references the first release only lowers the count; the second frees the router and
  // the decomposition file it holds.
  r->refcount = 2;
  release(r, 0);
  EXPECT_EQ(r->refcount, 1u);
  release(r, 0);
}

}  // namespace
