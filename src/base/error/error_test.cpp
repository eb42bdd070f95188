/*
 * Checks how reports reach the process-wide handler and what the default handler prints. Cases
 * that end the process run as death tests; the others capture standard error or collect reports in
 * a capture_errors object. Because the handler is shared state, the order of installing, reporting
 * and checking matters within each test.
 */
#include "base/error/error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "entry_fixture.h"
#include "test_support.h"

// Exit cases run in a child process, so the exit(1) in p_catch does not end the test run. The
// "threadsafe" style starts the test program afresh for each child.
TEST(ErrorDeathTest, DefaultHandlerEndsTheProcessOnErrors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(p_catch(0, "x"), testing::ExitedWithCode(1), "^ERROR: x\n$");
  // A memory report prints fixed text and ignores the text it was given.
  EXPECT_EXIT(p_catch(2, "not shown"), testing::ExitedWithCode(1), "^MEMORY LIMIT\n$");
  EXPECT_EXIT(report_error_text(0, "through the reporter"), testing::ExitedWithCode(1),
              "ERROR: through the reporter\n");
  // With condition 0 the four assertion lines come first, then the message goes to the default
  // handler as an error, which prints it and exits. The anchors make the pattern cover the whole
  // output, including that order.
  EXPECT_EXIT(report_assert_failure(0, "the message", "a == b", "src/x.cpp", 7, "some_fn"),
              testing::ExitedWithCode(1),
              "^\\*\\*\\*\\*\n\\*\\*\\*\\* In src/x.cpp:7, some_fn\\(\\):\n\\*\\*\\*\\* ASSERT FAILED: a == b\n"
              "\\*\\*\\*\\*\nERROR: the message\n$");
}

TEST(Error, DefaultHandlerReturnsOnOtherCodes) {
  struct {
    uint32_t code;
    // Code 3 is none of the defined codes 0, 1, 2 and 4, so it takes the default branch, which
    // prints the number instead of the text.
    const char* printed;
  } cases[] = {{1, "WARNING: x\n"}, {4, "MESSAGE: x\n"}, {3, "p_catch(): unrecognized exception code (3)\n"}};
  for (auto& c : cases) {
    testing::internal::CaptureStderr();
    p_catch(c.code, "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
  }
  testing::internal::CaptureStderr();
  // A condition other than 0 returns before anything is printed or reported.
  report_assert_failure(1, "m", "e", "p", 1, "f");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Error, HandlersAreReplacedThroughTheEntryTable) {
  capture_errors errors;
  slot_fn<void (*)(void)>(291)();  // silent
  testing::internal::CaptureStderr();
  // The result is 1 even though the silent handler drops the text.
  EXPECT_EQ(slot_fn<int32_t (*)(uint32_t, const char*)>(298)(0, "nobody hears this"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(errors.empty());

  // Puts the collecting handler back, since the silent one had replaced it; the reports below
  // would otherwise be lost.
  slot_fn<void (*)(error_handler_fn)>(294)(capture_errors::handler);
  EXPECT_EQ(report_error_text(4, "kept by the caller"), 1);
  EXPECT_EQ(REPORT_ERROR(1, "%s %d", "located", 3), 1);
  testing::internal::CaptureStderr();
  // The collecting handler returns, so an error code does not end the process here. The four lines
  // go straight to standard error, while the message goes only to the handler.
  slot_fn<void (*)(int32_t, const char*, const char*, const char*, int32_t, const char*)>(297)(
      0, "assert message", "x > 0", "p.cpp", 9, "fn");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "****\n**** In p.cpp:9, fn():\n**** ASSERT FAILED: x > 0\n****\n");
  int value = 0;
  // The macro turns the condition's source text into the report, so its spelling here must match
  // the text expected below.
  EXPECT_EQ(CHECK_CONDITION(value == 1), 1);
  EXPECT_EQ(CHECK_CONDITION(value == 0), 0);
  // Four reports: the plain text, the located one, the assertion message and the failed condition.
  // The condition that holds adds none.
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0], std::make_pair(4u, std::string("kept by the caller")));
  EXPECT_EQ(errors[1], std::make_pair(1u, std::string("located 3")));
  EXPECT_EQ(errors[2], std::make_pair(0u, std::string("assert message")));
  EXPECT_EQ(errors[3], std::make_pair(1u, std::string("Condition failed: value == 1")));

  slot_fn<void (*)(void)>(293)();
  EXPECT_EQ(error_handler, &p_catch);
}

// A null handler would make the next report jump to address 0: it installs
// the default handler instead, which prints a warning and returns.
TEST(Error, NullHandlerInstallsTheDefault) {
  capture_errors errors;
  slot_fn<void (*)(error_handler_fn)>(294)(nullptr);
  EXPECT_EQ(error_handler, &p_catch);
  testing::internal::CaptureStderr();
  // A warning is used because the default handler returns from it; code 0 or 2 would end the test
  // program.
  EXPECT_EQ(report_error_text(1, "still heard"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: still heard\n");
  set_error_handler(capture_errors::handler);
  EXPECT_EQ(report_error_text(4, "captured again"), 1);
  // The warning went to the default handler, so only the later message was collected.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(4u, std::string("captured again")));
}

// A handler receives every report without trailing line feeds, whichever
// reporter carried it; line feeds inside a text stay.
TEST(ErrorReporting, TextsArriveWithoutTrailingLineFeeds) {
  capture_errors errors;
  // 700 characters exceed the reporter's 512-byte local buffer, so trimming takes the path that
  // copies into a d_string.
  const std::string long_text = std::string(700, 'x');
  struct row {
    const char* name;
    // A std::function lets the rows hold lambdas of different types, one of which captures
    // long_text.
    std::function<void()> report;
    std::string expected;
  } rows[] = {
      {"text", [] { report_error_text(1, "Unable to open a.\n"); }, "Unable to open a."},
      {"several", [] { report_error_text(1, "two\n\n"); }, "two"},
      {"inner kept", [] { report_error_text(1, "a\nb\n"); }, "a\nb"},
      {"only a line feed", [] { report_error_text(1, "\n"); }, ""},
      {"none to strip", [] { report_error_text(1, "as it is"); }, "as it is"},
      {"longer than the copy buffer", [&] { report_error_text(1, (long_text + "\n").c_str()); }, long_text},
      {"formatted", [] { REPORT_ERROR(1, "%s: cannot open file\n", "p"); }, "p: cannot open file"},
      {"prefixed", [] { report_prefixed_error(1, "s.cpp", 3, "fn", "Unknown version.\n"); },
       "[s.cpp,3,fn] error 0.\nUnknown version."},
  };
  for (const row& r : rows) {
    // The collector is shared by all rows, so it is emptied to let each row expect exactly one
    // report.
    errors.clear();
    r.report();
    ASSERT_EQ(errors.size(), 1u) << r.name;
    EXPECT_EQ(errors[0], std::make_pair(1u, r.expected)) << r.name;
  }
  // The caller's text is left as it was.
  char text[] = "kept\n";
  // The reporter trims a copy, so the line feed in this writable array has to survive.
  report_error_text(1, text);
  EXPECT_STREQ(text, "kept\n");
}
