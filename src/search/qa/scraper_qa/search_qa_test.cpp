// Search question answering over the fake scraper: a configuration with a
// small "PERSON works for COMPANY" fact engine, query and answer tables and
// one answer template is built and loaded, questions become queries, and
// candidates found in the canned results are ranked.
#include "search/qa/scraper_qa/search_qa.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/qa/qa_record/qa_record.h"
#include "search/qa/scraper/search_scraper.h"
#include "entry_fixture.h"
#include "automata/fsobject/fso_registry.h"
#include "base/array/array_2d.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "facts/engine/lei_context.h"
#include "facts/engine/lei_d_io.h"
#include "facts/engine/lei_extract.h"
#include "facts/engine/lei_result.h"
#include "facts/engine/lei_extract_test_util.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// A two-band chain automaton (label, output or null per step).
fsobject* chain(const std::vector<std::pair<const char*, const char*>>& steps) {
  // Band 0 holds the labels and band 1 the outputs, each in its own alphabet. The automaton is
  // built over these same two objects, so the ids returned by add below are the ids its
  // transitions carry.
  alph_o* bands[2] = {init_alp_dic_d143(new_alp_dic_d143(100)), init_alp_dic_d143(new_alp_dic_d143(100))};
  fsobject* f = new_fso_from_alphs(2, bands, 1);
  // The start state is added here and one more state follows per step, so four steps give five
  // states. Each arrival state is added before the transition that enters it.
  f->addState(f);
  for (uint32_t i = 0; i < steps.size(); i++) {
    f->addState(f);
    // A null output becomes the ABSENT marker on band 1 instead of an alphabet entry. In the
    // employer chain the first three steps have no output and the fourth puts COMPANY-0 there.
    uint32_t l[2] = {bands[0]->add(bands[0], steps[i].first),
                     steps[i].second ? bands[1]->add(bands[1], steps[i].second) : lei_test::ABSENT};
    f->addTrans(f, i, l, i + 1);
  }
  // States count from 0, so after four steps the last one is state 4. It alone is given a type
  // here, which makes the full sequence the only one that ends in a typed state.
  f->setStateType(f, (uint32_t)steps.size(), 1);
  if (f->syncCounts) f->syncCounts(f);
  return f;
}

// The files of one configuration, written once per test program.
struct qa_files {
  scratch_dir dir;
  std::string engine, concepts_path, to_query, to_answer, templates, template_fso;
  qa_files() {
    // The engine, and the concept set after it, are freed as soon as they are saved. The tests
    // reach them by path alone, so each configuration has to load them from disk.
    lei_d* e = lei_test::engine(dir, false);
    engine = dir.file("works.lei");
    save_lei_d(engine.c_str(), e);
    free_lei_d(e, 0);
    // The number after the comma is the index of the type: hamlet is OTHER and the other four
    // terms are FULLNAME. A search for FULLNAME candidates therefore has four possible terms, and
    // the slash separates the two words of one of them.
    concepts* c = concepts_test::term_set(dir, {"FULLNAME", "OTHER"},
                                          {"william/shakespeare,0", "alpha,0", "beta,0", "gamma,0", "hamlet,1"});
    concepts_path = dir.file("names.concepts");
    write_to_file_concepts(concepts_path.c_str(), c);
    free_concepts(c, 0);
    // The bar separates two alternatives, and each becomes a query once its argument is filled in:
    // "john smith works for acme" gives "john smith employer" and "acme staff". The second line
    // has no comma and the third has no query text, yet the tests that load this file expect no
    // report about them.
    to_query = dir.write("to_query.txt", "WORKS_FOR,$PERSON employer|$COMPANY staff\nbad line\nEMPTY,\n");
    to_answer = dir.write("to_answer.txt", "WORKS_FOR,WORKS_FOR:COMPANY\n");
    // The person in the pattern comes from the question, while the company is what the search has
    // to find. This is what narrows the template test to the employer of john smith, where the
    // label test takes the employer of anyone.
    fsobject* t = chain({{"$PERSON", nullptr}, {"works", nullptr}, {"for", nullptr}, {"COMPANY", "COMPANY-0"}});
    template_fso = dir.file("employer.fso");
    save_fso(template_fso.c_str(), t);
    release_or_destroy_fso(t);
    templates = dir.write("templates.txt", "WORKS_FOR," + template_fso + ";EMPLOYER(COMPANY)\nNOPE,missing.fso;X(Y)\n");
  }
  // A configuration with the given extra lines after CONCEPTS and LEI_QUESTION.
  std::string config(const std::string& name, const std::string& extra) {
    // The extra text is appended as it stands, so each line in it has to bring its own newline.
    return dir.write(name, "CONCEPTS:" + concepts_path + "\nLEI_QUESTION:" + engine + "\n" + extra);
  }
};

qa_files& files() {
  // A local static is built by whichever test asks first, so the tests can run alone or in any
  // order and still share one set of files.
  static qa_files* f = new qa_files;
  return *f;
}

// One caller's records over a loaded object.
struct asker {
  search_qa* qa = nullptr;
  search_qa_settings* settings = new_search_qa_settings();
  search_qa_workspace* workspace = new_search_qa_workspace();
  search_qa_answers* answers = new_search_qa_answers();
  search_qa_result* result = nullptr;
  // The result needs the concept set of the loaded object, so it is made here and not in a member
  // initializer. After a failed load q is null and a null set is passed on, which lets the test
  // reach its own ASSERT_NE.
  explicit asker(search_qa* q) : qa(q) { result = new_search_qa_result(q ? q->concept_set : nullptr); }
  ~asker() {
    // The result was made from the concept set of qa, and the workspace is released with qa as an
    // argument, so both go before qa itself. The asker owns qa; a test must not free it as well.
    free_search_qa_result(result);
    free_search_qa_answers(answers, 0);
    free_search_qa_workspace(workspace, qa, 0);
    free_search_qa_settings(settings, 0);
    free_search_qa(qa, 0);
  }
  int32_t analyze(const char* q) { return analyze_question_search_qa(answers, q, qa, settings, workspace); }
  int32_t search() { return search_answers_search_qa(result, answers, qa, settings, workspace); }
  std::vector<std::string> queries() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < answers->count; i++)
      out.push_back(((search_qa_answer*)get_ptr_array(answers->answers, i))->query->buf);
    return out;
  }
  search_qa_answer* answer(uint32_t i) const { return (search_qa_answer*)get_ptr_array(answers->answers, i); }
  // (text, relevancy, first document id) per ranked answer.
  std::vector<std::tuple<std::string, int32_t, int32_t>> ranked() const {
    std::vector<std::tuple<std::string, int32_t, int32_t>> out;
    qa_query_record* r = result->answers;
    for (uint32_t i = 0; i < r->answer_count; i++)
      out.emplace_back(get_d_strings(nullptr, r->answers, i), get_int_array(r->answer_rels, i),
                       get_int_array_2d(r->doc_ids, i, 0));
    return out;
  }
};

search_qa* built(const std::string& config) {
  // Each call builds to this same path, so the object is loaded before another call can overwrite
  // it. Builder and loader are fetched by slot number, which exercises the entry table along with
  // the functions behind it.
  std::string out = files().dir.file("built.sqa");
  auto build = slot_fn<int32_t (*)(const char*, const char*)>(2804);
  auto load = slot_fn<search_qa* (*)(const char*)>(2803);
  EXPECT_EQ(build(out.c_str(), config.c_str()), 1);
  return load(out.c_str());
}

// Six records with five distinct URLs: the fourth repeats u1 and is dropped, so the kept documents
// are numbered 0 to 4 and u5 is document 3. That is why gamma counts two results, not three, and
// first appears in document 3.
const char* const CANNED_NAMES =
    "URL=u1\nTTL=one\nABS=alpha and william shakespeare\n"
    "URL=u2\nTTL=two\nABS=beta then william shakespeare\n"
    "URL=u3\nTTL=three\nABS=william shakespeare\n"
    "URL=u1\nTTL=again\nABS=gamma\n"
    "URL=u5\nTTL=five\nABS=gamma\n"
    "URL=u6\nTTL=six\nABS=gamma\n";

// Counted from 0, globex stands in documents 0, 1 and 3 and acme in document 2. Document 0 speaks
// of bob smith, so the first globex document is 0 when any person counts and 1 when only john
// smith does.
const char* const CANNED_EMPLOYERS =
    "URL=e1\nTTL=t\nABS=bob smith works for globex\n"
    "URL=e2\nABS=john smith works for globex\n"
    "URL=e3\nABS=mary jones works for acme\n"
    "URL=e4\nABS=john smith works for globex today\n";

// With no answer table and no template, the candidates are concepts of the wanted type found in
// the results. Relevancy follows the number of results that hold a candidate: three or two give 5,
// one gives 3.
TEST(SearchQa, WhoFallbackAndConceptModeRankByResultCount) {
  capture_errors errors;
  asker a(built(files().config("names.cfg", "QUESTION_TO_QUERY_STRING:" + files().to_query + "\n")));
  ASSERT_NE(a.qa, nullptr);
  EXPECT_NE(a.qa->question_to_query, nullptr);
  EXPECT_EQ(a.qa->question_to_answer, nullptr);
  EXPECT_EQ(a.qa->template_count, 0u);

  // No fact with a query entry, no "who ": nothing.
  EXPECT_EQ(a.analyze("What is this"), 0);
  EXPECT_EQ(a.answers->count, 0u);
  EXPECT_EQ(a.search(), 0);

  // The leading "who " is matched without regard to case and removed. What remains keeps its case
  // and is quoted as one phrase, and FULLNAME becomes the type of concept to look for.
  EXPECT_EQ(a.analyze("WHO wrote Hamlet"), 1);
  ASSERT_EQ(a.queries(), std::vector<std::string>{"\"wrote Hamlet\""});
  EXPECT_STREQ(a.answer(0)->answer_type->buf, "FULLNAME");
  EXPECT_EQ(a.answer(0)->document_limit, 20);

  // A kind outside 1 to 6 searches nothing.
  for (int32_t kind : {0, 7}) {
    // The values 0 and 7 lie just outside the range. The scraper must still be null after the
    // search, which shows that none was created for a refused kind.
    set_scraper_kind_search_qa(a.qa, kind);
    EXPECT_EQ(a.search(), 0);
    EXPECT_EQ(a.qa->scraper, nullptr);
  }
  // The kind and the file are set through the entry table here, on the same object that has just
  // refused 0 and 7.
  slot_fn<void (*)(search_qa*, int32_t)>(2982)(a.qa, SCRAPER_FAKE);
  slot_fn<void (*)(search_qa*, const char*)>(2969)(a.qa, files().dir.write("names.txt", CANNED_NAMES).c_str());
  EXPECT_EQ(a.search(), 1);
  // u1 comes once; the candidates first seen are alpha (1), william
  // shakespeare (3), beta (1), gamma (2): the exchange sort puts beta
  // before alpha.
  EXPECT_EQ(a.result->results->count, 5u);
  using row = std::tuple<std::string, int32_t, int32_t>;
  EXPECT_EQ(a.ranked(), (std::vector<row>{{"william shakespeare", 5, 0}, {"gamma", 5, 3}, {"beta", 3, 1},
                                          {"alpha", 3, 0}}));
  d_string_holder reply;
  slot_fn<void (*)(d_string*, search_qa_result*)>(2785)(reply.s, a.result);
  std::string text = reply.text();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("NB_ANSWERS 4 4\nANSWER 0\nANS=william shakespeare\nREL=5\n", 0), 0u) << text;
  // DOC 0 is the position within the answer, while ID=3 is the index among the kept results. This
  // is the first document of gamma.
  EXPECT_NE(text.find("DOC 0\nID=3\nDOC_REL=1\nURL=u5\nCONTEXT=gamma\ntitle=five\nEND_DOC\n"), std::string::npos)
      << text;
  // Reused records start empty.
  EXPECT_EQ(a.analyze("nobody asked"), 0);
  EXPECT_EQ(a.search(), 0);
  EXPECT_EQ(a.result->answers->answer_count, 0u);
  EXPECT_EQ(a.result->results->count, 0u);
  // The message is evaluated only when the check fails, so errors[0] is not read while the list is
  // empty.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// The fact in the question supplies the queries, and the answer table says which argument to read
// from facts found in the results. The person is not compared: globex is found in three results
// and gets 5, acme in one and gets 3.
TEST(SearchQa, LabelModeTakesTheAnswerFactsArgument) {
  capture_errors errors;
  asker a(built(files().config("label.cfg", "LEI_ANSWER:" + files().engine + "\nQUESTION_TO_ANSWER:" +
                                                 files().to_answer + "\nQUESTION_TO_QUERY_STRING:" +
                                                 files().to_query + "\n")));
  ASSERT_NE(a.qa, nullptr);
  // With the trace on, the analysis also records its queries, one per line, in the workspace.
  a.settings->trace = 1;
  EXPECT_EQ(a.analyze("john smith works for acme"), 1);
  EXPECT_EQ(a.queries(), (std::vector<std::string>{"john smith employer", "acme staff"}));
  EXPECT_STREQ(a.workspace->trace_queries->buf, "john smith employer\nacme staff\n");
  for (uint32_t i = 0; i < 2; i++) {
    EXPECT_EQ(a.answer(i)->label_flag, 1);
    EXPECT_STREQ(a.answer(i)->label->buf, "WORKS_FOR");
    EXPECT_STREQ(a.answer(i)->value_type->buf, "COMPANY");
    EXPECT_EQ(a.answer(i)->template_flag, 0);
  }
  set_scraper_kind_search_qa(a.qa, SCRAPER_FAKE);
  set_scraper_file_search_qa(a.qa, files().dir.write("employers.txt", CANNED_EMPLOYERS).c_str());
  EXPECT_EQ(a.search(), 1);
  using row = std::tuple<std::string, int32_t, int32_t>;
  EXPECT_EQ(a.ranked(), (std::vector<row>{{"globex", 5, 0}, {"acme", 3, 2}}));
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// A template built from the question is matched against the results, so the person must agree too.
// This leaves out bob smith and mary jones, and acme with them.
TEST(SearchQa, TemplateModeInstantiatesTheAnswerTemplate) {
  capture_errors errors;
  asker a(built(files().config("template.cfg", "QUESTION_TO_QUERY_STRING:" + files().to_query +
                                                    "\nQUESTION_TO_FSO_TEMPLATE:" + files().templates + "\n")));
  ASSERT_NE(a.qa, nullptr);
  ASSERT_EQ(a.qa->template_count, 1u);  // the line whose automaton is missing is skipped
  // Loading met the missing automaton. Its reports are dropped so that the check at the end covers
  // analysis and search alone.
  errors.clear();
  a.settings->trace = 1;
  EXPECT_EQ(a.analyze("john smith works for acme"), 1);
  EXPECT_EQ(a.answer(0)->template_flag, 1);
  EXPECT_EQ(a.answer(1)->template_flag, 0);  // only the first alternative
  // Both records hold the same pointer, so the workspace has to stay alive for as long as the
  // answers are searched with.
  EXPECT_EQ(a.answers->template_engine, a.workspace->template_engine);
  EXPECT_GT(a.workspace->trace_listing->len, 0u);
  set_scraper_kind_search_qa(a.qa, SCRAPER_FAKE);
  set_scraper_file_search_qa(a.qa, files().dir.write("employers2.txt", CANNED_EMPLOYERS).c_str());
  EXPECT_EQ(a.search(), 1);
  using row = std::tuple<std::string, int32_t, int32_t>;
  // Only john smith's employer; a single result still ranks 5 in this mode.
  EXPECT_EQ(a.ranked(), (std::vector<row>{{"globex", 5, 1}}));
  for (size_t i = 0; i < errors.size(); i++) ADD_FAILURE() << errors[i].second;
}

TEST(SearchQa, WithoutConceptsTemplateArgumentsStayWhole) {
  capture_errors errors;
  qa_files& f = files();
  // The configuration is written by hand because config() puts a CONCEPTS line in front of
  // everything it writes.
  std::string config = f.dir.write("no_concepts.cfg", "LEI_QUESTION:" + f.engine + "\nQUESTION_TO_QUERY_STRING:" +
                                                          f.to_query + "\nQUESTION_TO_FSO_TEMPLATE:" + f.templates +
                                                          "\n");
  asker a(built(config));
  ASSERT_NE(a.qa, nullptr);
  EXPECT_EQ(a.qa->concept_set, nullptr);
  a.settings->trace = 1;
  EXPECT_EQ(a.analyze("john smith works for acme"), 1);
  EXPECT_EQ(a.answer(0)->template_flag, 1);
  // The argument value is one label, not the tokens john and smith.
  std::string listing = a.workspace->trace_listing->buf;
  EXPECT_NE(listing.find("john smith,"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("- john,"), std::string::npos) << listing;
}

TEST(SearchQa, ConfigurationFaults) {
  capture_errors errors;
  std::string out = files().dir.file("faults.sqa");
  // A configuration that cannot be found gives 0 and no report, unlike the faults that follow.
  EXPECT_EQ(build_search_qa(out.c_str(), files().dir.file("absent.cfg").c_str()), 0);
  EXPECT_TRUE(errors.empty());
  std::string config = files().dir.write("faults.cfg", "CONCEPTS:" + files().concepts_path + "\nNONSENSE here\n\n");
  // The output directory does not exist, so the build fails, but the syntax report comes first.
  // The same configuration builds further down with a path that can be written: an unreadable line
  // is reported and skipped, and does not stop the build.
  EXPECT_EQ(build_search_qa(files().dir.file("no/such/dir.sqa").c_str(), config.c_str()), 0);
  ASSERT_GE(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Incorrect syntax on line NONSENSE here in configuration file " + config +
                                              "."));
  errors.clear();
  EXPECT_EQ(build_search_qa(out.c_str(), config.c_str()), 1);
  search_qa* qa = load_search_qa(out.c_str());
  ASSERT_NE(qa, nullptr);
  EXPECT_NE(qa->concept_set, nullptr);
  EXPECT_EQ(qa->question, nullptr);  // an absent engine path loads nothing
  EXPECT_EQ(qa->question_to_query, nullptr);
  free_search_qa(qa, 0);
}

// The bytes of a file.
std::string bytes_of(const std::string& path) { return file_text(path); }

TEST(SearchQa, FileFormsAndMalformedFiles) {
  capture_errors errors;
  qa_files& f = files();
  std::string config = f.config("full.cfg", "LEI_ANSWER:" + f.engine + "\nQUESTION_TO_ANSWER:" + f.to_answer +
                                                "\nQUESTION_TO_QUERY_STRING:" + f.to_query +
                                                "\nQUESTION_TO_FSO_TEMPLATE:" + f.templates + "\n");
  std::string v2 = f.dir.file("v2.sqa"), v1 = f.dir.file("v1.sqa");
  ASSERT_EQ(build_search_qa(v2.c_str(), config.c_str()), 1);
  // The date is a global setting. With 20040101 the builder writes the version 1 form, which has
  // no templates; it goes back to 0 at once so that later writes and tests get the current form.
  set_compatibility_date(20040101);
  ASSERT_EQ(build_search_qa(v1.c_str(), config.c_str()), 1);
  set_compatibility_date(0);
  errors.clear();

  // Each form loads and writes back to its own bytes.
  for (const std::string& path : {v2, v1}) {
    search_qa* qa = load_search_qa(path.c_str());
    ASSERT_NE(qa, nullptr) << path;
    EXPECT_EQ(qa->template_count, path == v2 ? 1u : 0u);
    EXPECT_NE(qa->question, nullptr);
    EXPECT_NE(qa->answer, nullptr);
    EXPECT_NE(qa->question_to_answer, nullptr);
    // Only writing needs the date. The load above ran with the date at 0 for both forms, because
    // the version is read from the file.
    if (path == v1) set_compatibility_date(20040101);
    std::string again = f.dir.file("again.sqa");
    FILE* out = fopen(again.c_str(), "wb");
    // write_search_qa writes the body only, so the header is written first. The file is closed
    // before its bytes are compared, so nothing is left in a buffer.
    write_header_stream(out, 1, SEARCH_QA_TAG);
    write_search_qa(out, qa);
    close_file_cookies(out);
    set_compatibility_date(0);
    EXPECT_EQ(bytes_of(again), bytes_of(path)) << path;
    free_search_qa(qa, 0);
  }
  EXPECT_TRUE(errors.empty());

  std::string good = bytes_of(v2), v1_bytes = bytes_of(v1);
  auto word = [](uint32_t v) { return std::string((const char*)&v, 4); };
  struct row {
    const char* name;
    std::string bytes;
    std::string message;  // the first report
  };
  const std::string bad = f.dir.file("bad.sqa");
  // The header takes bytes 0 to 7 and the version word bytes 12 to 15, so the rows splice around
  // those offsets. An empty message means that any report will do, as long as the load returns
  // null.
  const row rows[] = {
      {"wrong second word", word(1) + word(77) + good.substr(8), bad + ": incorrect file type (77)"},
      {"header only", good.substr(0, 8), "Incorrect file type"},
      {"unknown version", good.substr(0, 12) + word(3) + good.substr(16), "Unknown version (3)"},
      {"cut at a marker", good.substr(0, 18), "Incorrect file type"},
      {"cut in the templates", good.substr(0, good.size() - 30), ""},
      {"version-1 body marked 2", v1_bytes.substr(0, 12) + word(2) + v1_bytes.substr(16), "Incorrect file type"},
      {"huge template count", v1_bytes.substr(0, 12) + word(2) + v1_bytes.substr(16) + word(0xFFFFFFF0u), ""},
  };
  for (const row& r : rows) {
    write_file_text(bad, r.bytes);
    errors.clear();
    EXPECT_EQ(load_search_qa(bad.c_str()), nullptr) << r.name;
    ASSERT_FALSE(errors.empty()) << r.name;
    if (!r.message.empty()) {
      EXPECT_EQ(errors[0], std::make_pair(0u, r.message)) << r.name;
    }
  }
  // Cuts spread over the whole file fail cleanly.
  for (size_t k = 0; k < 24; k++) {
    // The cuts run from the bare header to just short of the end. With a file of 248 bytes they
    // would fall at 8, 18, 28 and so on up to 238, so the complete file is never among them.
    size_t cut = 8 + k * (good.size() - 8) / 24;
    write_file_text(bad, good.substr(0, cut));
    errors.clear();
    EXPECT_EQ(load_search_qa(bad.c_str()), nullptr) << cut;
  }
  errors.clear();
  EXPECT_EQ(load_search_qa(f.dir.file("none.sqa").c_str()), nullptr);
  EXPECT_EQ(errors[0], std::make_pair(0u, f.dir.file("none.sqa") + ": cannot open file"));
}

TEST(SearchQa, RecordsThroughTheEntryTable) {
  capture_errors errors;
  auto settings = slot_fn<search_qa_settings* (*)()>(2615)();
  auto workspace = slot_fn<search_qa_workspace* (*)()>(2616)();
  auto answers = slot_fn<search_qa_answers* (*)()>(2618)();
  auto result = slot_fn<search_qa_result* (*)(concepts*)>(2727)(nullptr);
  ASSERT_TRUE(settings && workspace && answers && result);
  EXPECT_NE(settings->context, nullptr);
  // Another owner's release does nothing.
  slot_fn<void (*)(search_qa_settings*, int32_t)>(2732)(settings, 5);
  EXPECT_NE(settings->context, nullptr);
  // With a null object both the analysis and the search return 0 and report nothing. The workspace
  // and the object itself can then be released with null in its place.
  EXPECT_EQ(slot_fn<int32_t (*)(search_qa_answers*, const char*, search_qa*, search_qa_settings*,
                                search_qa_workspace*)>(2980)(answers, "who is it", nullptr, settings, workspace),
            0);
  EXPECT_EQ(slot_fn<int32_t (*)(search_qa_result*, search_qa_answers*, search_qa*, search_qa_settings*,
                                search_qa_workspace*)>(2970)(result, answers, nullptr, settings, workspace),
            0);
  slot_fn<void (*)(search_qa_result*)>(2941)(result);
  slot_fn<void (*)(search_qa_answers*, int32_t)>(2965)(answers, 0);
  slot_fn<void (*)(search_qa_workspace*, search_qa*, int32_t)>(2793)(workspace, nullptr, 0);
  slot_fn<void (*)(search_qa_settings*, int32_t)>(2732)(settings, 0);
  slot_fn<void (*)(search_qa*, int32_t)>(2983)(nullptr, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
