// The question search as a user reaches it: documents with concept
// annotations built by the index tool at context level 3, and a QASEARCH
// answered through the tool with the router of a question decomposition file.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>

#include "search/qa/qqd/qqd.h"
#include "search/qa/qqd/qqd_test_util.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// The index tool and its default files, built beside the library.
std::string build_dir() {
  std::string so = RVQB_SO_PATH;
  return so.substr(0, so.rfind('/') + 1);
}

// Runs the shell command line; its standard output, and its status in *status.
std::string run(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// The fixture the documentation points users to: two qqx-output documents
// and the question asked of them.
const std::string QA_DATA = std::string(RVQB_TEST_DATA) + "/index/qa";

TEST(QuestionTool, ContextLevelThreeBuildAnswersQuestions) {
  capture_errors errors;
  qqd_test::setup files;
  files.dir.write("constraints.txt", "");
  files.dir.write("templates.txt", "WORKS_FOR," + files.dir.file("works_for.fso") + "\n");
  ASSERT_EQ(build_qqd(files.out.c_str(), files.config.c_str()), 1);
  std::string tool = build_dir() + "rvqb_index", defaults = build_dir() + "index/";
  std::string prefix = files.dir.file("qa");
  std::string build = tool + " -build -prefix " + prefix + " -list " + QA_DATA + " -ext txt txt -tkzo " + defaults +
                      "default.tkzo -sent_tkzo " + defaults + "default.sent_tkzo -fields " + defaults + "body.fields";
  std::string ask = "grep QASEARCH " + QA_DATA + "/requests | " + tool + " -query -prefix " + prefix + " -qqd " + files.out;
  int status = -1;
  struct level {
    const char* options;
    bool answers;
  } levels[] = {{"", false}, {" -qqx -ctx 3", true}};
  for (const level& l : levels) {
    run(build + l.options + " 2>/dev/null", &status);
    ASSERT_EQ(status, 0) << l.options;
    std::string reply = run(ask + " 2>&1", &status);
    EXPECT_EQ(reply.find("NB_ANSWERS 0 0") == std::string::npos, l.answers) << l.options << "\n" << reply;
    if (l.answers) {
      EXPECT_EQ(status, 0) << reply;
      EXPECT_NE(reply.find("ANS=john smith born acme"), std::string::npos) << reply;
    } else {
      EXPECT_NE(reply.find("not enough context level"), std::string::npos) << reply;
    }
    run(tool + " -unindex -prefix " + prefix, &status);
  }
}

}  // namespace
