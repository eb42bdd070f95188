// Rules-file lines expanded through a small language package, alone and in a
// categorizer build.
#include "categorize/categorizer/mcatobj_expand.h"

#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "extract/language_pkg/language_pkg_test_util.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// "run": forms run (V), runs (V3), running (Vprog), run (N), runs (Npl);
// "ran" analyses as a form of run.
langpkg_test::parts english() {
  // The generation entry lists the verb forms before the noun forms, which is the order the
  // expected OR lists below rely on.
  langpkg_test::parts p;
  p.version = 4;
  p.analysis = langpkg_test::dictionary({{"run", 0}, {"ran", 1}}, "2\n100\n:V,:N\n3un:Vpast\n");
  p.generation = langpkg_test::dictionary({{"run", 0}}, "1\n100\n:V,s:V3,ning:Vprog,:N,s:Npl\n");
  p.cases = langpkg_test::cases();
  return p;
}

void release(langpkg_test::parts& p) {
  free_mdic(p.analysis, 0);
  free_mdic(p.generation, 0);
  free_case_semantic(p.cases, 0);
}

std::string package_path(scratch_dir& dir) {
  langpkg_test::parts p = english();
  // bytes holds the finished package file, so the parts can be released before it is written out.
  std::vector<uint8_t> bytes = langpkg_test::package_file(p);
  release(p);
  return dir.write("en.pkg", std::string(bytes.begin(), bytes.end()));
}

// One context, workspace and output string serve every case, so a filter or text left over from an
// earlier line would show up as a wrong result in a later one.
TEST(McatobjExpand, MarkedTermsAnchorsAndEqualityTerms) {
  capture_errors errors;
  scratch_dir dir;
  language_pkg* p = load_language_pkg(package_path(dir).c_str());
  ASSERT_NE(p, nullptr);
  // The context names both nouns and verbs, so the difference between the first two cases comes
  // from the letter after "@": V gives three forms, N gives two.
  language_pkg_context* c = load_txt_language_pkg_context(dir.write("ctx.txt", "English: Nouns, Verbs\n").c_str());
  language_pkg_workspace* w = new_language_pkg_workspace(p);
  d_string* out = new_d_string(100);
  const struct {
    // The date matters only where marker words are written: the two _lang cases have the same line
    // and differ just in the date and the words around "en".
    uint32_t date;
    const char *line, *expected;
  } cases[] = {
      {0, "1:Run:_title:\"run@V\"", "1:Run:(OR,_title:\"run\",_title:\"runs\",_title:\"running\")"},
      {0, "1:Run:_title:\"run@N\"", "1:Run:(OR,_title:\"run\",_title:\"runs\")"},
      {0, "1:Run:_title:\"run_L@V\"", "1:Run:_title:\"run_L@V\""},   // kept terms are never expanded
      {0, "1:Run:_title:\"zebra@V\"", "1:Run:_title:\"zebra@V\""},   // one form: left as written
      {0, "1:Run:(AND,_t:\"the run@V now\",\"x\")",
       "1:Run:(AND,(OR,_t:\"the run now\",_t:\"the runs now\",_t:\"the running now\"),\"x\")"},
      {0, "1:Run:_t:\"^run@V$\"",
       "1:Run:(OR,_t:\"qzancqz run zqanczq\",_t:\"qzancqz runs zqanczq\",_t:\"qzancqz running zqanczq\")"},
      {0, "2:Lang:_lang=\"en\"", "2:Lang:_lang:\"qzancqz en zqanczq\""},
      {20140101, "2:Lang:_lang=\"en\"", "2:Lang:_lang:\"\xBC\xBD en \xBD\xBC\""},
      {0, "3:N:(OR,\"run@V\",_f:1,_n>=5,_g:x)", "3:N:(OR,\"run@V\",_f:1,_n>=5,_g:x)"},  // only field terms
      {0, "3:N:_a[x=1]:\"b\"", "3:N:_a[x=1]:\"b\""},
      {0, "no colons: here", "no colons: here"},
  };
  for (const auto& k : cases) {
    // out is not cleared between cases; the function has to do that itself.
    EXPECT_EQ(expand_terms_rule_line(out, k.line, p, c, w, k.date), 1);
    EXPECT_EQ(std::string(out->buf), k.expected) << k.line;
  }
  free_d_string(out);
  // Freeing the workspace takes the package as an argument, so the package is freed last.
  free_language_pkg_workspace(w, p);
  free_language_pkg_context(c, 0);
  free_language_pkg(p, 0);
  // Errors reported during the run do not stop it; each one becomes a test failure here.
  for (size_t i = 0; i < errors.size(); ++i) ADD_FAILURE() << errors[i].second;
}

using build_fn = mcatobj* (*)(const char*, const char*, const char*, const char*, const char*, const char*,
                              const char*, const char*, const char*, int32_t, int32_t, int32_t, const char*,
                              const char*, const char*, const char*, int32_t, const char*, void*, void*,
                              const char*, int32_t, const char*, void*, void*, int32_t, const char*, void*,
                              const char*);

// The build expands only with both the package and its context given.
TEST(McatobjExpand, BuildExpandsWithPackageAndContext) {
  capture_errors errors;
  slot_fn<uint32_t (*)(void)>(702)();
  scratch_dir dir;
  std::string pkg = package_path(dir);
  std::string ctx = dir.write("ctx.txt", "English: Verbs\n");
  std::string rules = dir.write("rules", "1:Motion:_title:\"run@V\"\n");
  // Both passes give the package path and differ only in the context path, so the second shows
  // that a package alone leaves the rule as written.
  for (bool both : {true, false}) {
    testing::internal::CaptureStderr();
    mcatobj* m = slot_fn<build_fn>(761)(rules.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, 0, 2, 0, pkg.c_str(), both ? ctx.c_str() : nullptr,
                                        nullptr, nullptr, 1, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                        nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    // Ends the capture before the assertion below, which can leave the test early and would
    // otherwise leave stderr redirected. The captured text itself is not checked.
    testing::internal::GetCapturedStderr();
    ASSERT_NE(m, nullptr);
    // The kept rule text is the line as the build read it, after expansion.
    std::string config = get_d_strings(nullptr, m->rule_texts, 0);
    // The rule has a single marked term, so finding the OR list proves the expansion, and finding
    // "run@V" proves that the line was left alone.
    if (both) {
      EXPECT_NE(config.find("(OR,_title:\"run\",_title:\"runs\",_title:\"running\")"), std::string::npos) << config;
    }
    else
      EXPECT_NE(config.find("_title:\"run@V\""), std::string::npos) << config;
    // Each pass builds its own categorizer, so it is freed inside the loop.
    free_mcatobj(m, 0);
  }
  slot_fn<uint32_t (*)(void)>(698)();
  for (size_t i = 0; i < errors.size(); ++i) ADD_FAILURE() << errors[i].second;
}

}  // namespace
