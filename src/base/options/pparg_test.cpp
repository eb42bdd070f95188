/*
 * Exercises the engine option parser through its numbered table slots, both the form that removes
 * consumed options and the one that leaves the vector alone. argv_fixture supplies a vector that
 * can be rewritten, capture_errors collects the reports, and stdout is captured where options
 * print. Parsing changes the process-wide compatibility date and log flag: date_restore puts the
 * date back, while the log flag stays at 1 once a test has raised it, so later tests cannot expect
 * 0.
 */
#include "base/options/pparg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/stream/stream.h"
#include "test_support.h"

namespace {

using pparg_internal_fn = void (*)(int32_t*, char***);
using pparg_fn = void (*)(int32_t, char**);

// One string out of adjacent literals. It must equal the parser's help lines joined in order,
// character for character, so a change there needs the same change here.
const char* const kHelp =
    "-pph:\n"
    " Prints the list of available global options\n"
    "-version:\n"
    "  Prints the version of the current system on stdout\n"
    "-CL:\n"
    "  Prints the command line that launched the command\n"
    "-op:\n"
    "  the function don't check whether the function arguments are correct\n"
    "-secure_level N\n"
    "  N=0 : no argument checking\n"
    "  N=1 : simple argument checking\n"
    "  N=2 : more complexe argument checking\n"
    "  N=3 ...\n"
    "-secure_internal N\n"
    "-fd (full debug: secure_level=2 and secure_internal=2).\n"
    "-fd2 (full debug2: secure_level=10 and secure_internal=10).\n"
    "-log:\n"
    "  Prints a log of the function called\n"
    "-traceop OPERATION\n"
    "  traces operations in which operations can be one of\n"
    "   INTER\n"
    "   DET\n"
    "  SUPP_EPSI\n"
    "   MIN\n"
    "   PRUNE\n"
    "traceop_list : displays the list of traceable operations.\n"
    "-tracefunc functionname\n"
    "  traces within a function (if possible) in which functionname is the\n"
    "  name of a function.\n"
    "-tracefunc_list: displays the list of traceable functions.\n";

// An argument vector the parser may rewrite, with its texts kept alive.
struct argv_fixture {
  std::vector<std::string> texts;
  // Addresses inside texts, plus a final null. argv points into this vector in turn, so a copied
  // fixture would still refer to the original's storage.
  std::vector<char*> ptrs;
  int32_t argc;
  char** argv;
  explicit argv_fixture(std::vector<std::string> args) : texts(std::move(args)) {
    for (auto& t : texts) ptrs.push_back(t.data());
    ptrs.push_back(nullptr);
    argc = (int32_t)texts.size();
    argv = ptrs.data();
  }
  // Reads argc and argv as the parser left them; a hole that was not closed up would show as
  // "(null)".
  std::vector<std::string> now() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < argc; i++) out.push_back(argv[i] ? argv[i] : "(null)");
    return out;
  }
};

struct date_restore {
  // Read when the object is created, so the object must be declared before the first parse of the
  // test.
  int32_t saved = get_compatibility_date();
  ~date_restore() { set_compatibility_date(saved); }
};

using strings = std::vector<std::string>;

TEST(Pparg, RemovesConsumedOptionsThroughTheEntryTable) {
  date_restore keep;
  auto parse = slot_fn<pparg_internal_fn>(1176);
  struct row {
    strings in;
    strings out;
  };
  const row rows[] = {
      {{"cmd", "-compatibility_date", "20110101", "-x"}, {"cmd", "-x"}},
      {{"cmd", "-log", "-log"}, {"cmd"}},
      {{"cmd", "-op", "a", "-insecure", "-fd", "b", "-fd2", "-no_valgrind"}, {"cmd", "a", "b"}},
      {{"cmd", "-pph"}, {"cmd", "-pph"}},
      {{"cmd", "-secure_level", "2", "-LOG"}, {"cmd", "-secure_level", "2", "-LOG"}},
      {{"cmd"}, {"cmd"}},
      // A value is consumed whatever it holds, even an option name.
      {{"cmd", "-traceop", "-log", "z"}, {"cmd", "z"}},
  };
  // The -pph row prints the whole help text, which is captured and thrown away.
  testing::internal::CaptureStdout();
  for (const row& r : rows) {
    capture_errors errors;
    argv_fixture a(r.in);
    parse(&a.argc, &a.argv);
    EXPECT_EQ(a.now(), r.out) << r.in[1 < r.in.size() ? 1 : 0];
    // The vector must still end in a null at its new count, as in {cmd, -log, -log}, where argc
    // falls from 3 to 1.
    EXPECT_EQ(a.argv[a.argc], nullptr);
  }
  testing::internal::GetCapturedStdout();
  // Set by the first row; no later row names the option, so the value lasts through the loop.
  EXPECT_EQ(get_compatibility_date(), 20110101);
  EXPECT_EQ(get_log_flag_pparg(), 1);
  parse(nullptr, nullptr);  // nothing to do
}

TEST(Pparg, MissingValuesAndDeprecatedOptionsAreReported) {
  date_restore keep;
  auto parse = slot_fn<pparg_internal_fn>(1176);
  struct row {
    strings in;
    strings out;
    uint32_t code;
    const char* text;
  };
  // Code 0 is an error for a missing value, 1 a deprecation warning. The option is removed in both
  // cases, but -tracefunc_list takes no value, so its "y" stays.
  const row rows[] = {
      {{"cmd", "-tracefunc"}, {"cmd"}, 0, "The option -tracefunc should be followed by a function name"},
      {{"cmd", "-traceop"}, {"cmd"}, 0, "The option -traceop should be followed by an operation name"},
      {{"cmd", "-compatibility_date"}, {"cmd"}, 0, "Missing argument after the option -compatibility_date"},
      {{"cmd", "-tracefunc", "f"}, {"cmd"}, 1, "-tracefunc is deprecated"},
      {{"cmd", "-traceop", "DET"}, {"cmd"}, 1, "-traceop is deprecated"},
      {{"cmd", "-tracefunc_list", "y"}, {"cmd", "y"}, 1, "-tracefunc_list is deprecated"},
      {{"cmd", "-traceop_list"}, {"cmd"}, 1, "-traceop_list is deprecated"},
  };
  for (const row& r : rows) {
    capture_errors errors;
    argv_fixture a(r.in);
    parse(&a.argc, &a.argv);
    EXPECT_EQ(a.now(), r.out);
    ASSERT_EQ(errors.size(), 1u) << r.text;
    EXPECT_EQ(errors[0].first, r.code);
    EXPECT_EQ(errors[0].second, r.text);
  }
}

TEST(Pparg, PrintsVersionHelpAndCommandLine) {
  auto report = slot_fn<pparg_fn>(1175);
  argv_fixture version({"cmd", "-version"});
  testing::internal::CaptureStdout();
  report(version.argc, version.argv);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "pp version: v2.06\nPPVERSION ID: 106\nROZod version: 2015.04.03-0500\n");
  // This entry point acts on the options without consuming them, so count and entries are
  // unchanged.
  EXPECT_EQ(version.argc, 2);
  EXPECT_EQ(version.now(), (strings{"cmd", "-version"}));

  for (const char* help : {"-pph", "-hpup", "-puph"}) {
    argv_fixture a({"cmd", help});
    testing::internal::CaptureStdout();
    report(a.argc, a.argv);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kHelp) << help;
  }

  // -CL echoes what is left of the vector when it is met.
  auto parse = slot_fn<pparg_internal_fn>(1176);
  // When -CL is met, -op is already removed but -CL itself is not, and a space follows the last
  // entry as well.
  argv_fixture echo({"cmd", "-op", "-CL", "x"});
  testing::internal::CaptureStdout();
  parse(&echo.argc, &echo.argv);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "cmd -CL x \n");
  EXPECT_EQ(echo.now(), (strings{"cmd", "x"}));

  argv_fixture plain({"cmd", "-CL", "x"});
  testing::internal::CaptureStdout();
  report(plain.argc, plain.argv);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "cmd -CL x \n");

  argv_fixture alone({"cmd"});
  testing::internal::CaptureStdout();
  parse(&alone.argc, &alone.argv);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(alone.argc, 1);
}

TEST(Pparg, VersionAndTestControl) {
  EXPECT_STREQ(slot_fn<const char* (*)(void)>(1094)(), "2015.04.03-0500");
  capture_errors errors;
  EXPECT_EQ(slot_fn<int32_t (*)(int64_t, int64_t, int64_t)>(292)(1, 2, 3), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_EQ(errors[0].second, "not a debug build");
}

}  // namespace
