#include "automata/fsobject/fso_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fso_test_util.h"
#include "base/options/pparg.h"
#include "test_support.h"

using namespace fso_test;

namespace {

const char* const HEADER_4_2 =
    "FSOBJECT of dimension: 1\n\nNUMBER OF STATES  : 4.\nNUMBER OF TRANSITIONS : 2.\n";
const char* const DYNAMIC = "DYNAMIC OBJECT: The object is created while being displayed.\n";

// 0 -a-> 1 -b-> 2 (value 5), and a state 3 that nothing reaches.
fsobject* chain(alph_o* a, uint32_t first_label = 'a') {
  fsobject* f = new_fso_from_alphs(1, &a, 1);
  add_trans(f, 0, first_label, 1);
  add_trans(f, 1, 'b', 2);
  f->setStateType(f, 2, 5);
  f->addState(f);
  return f;
}

std::string sprint(fsobject* f) {
  d_string_holder out;
  set_d_string(out.s, "old text");
  EXPECT_EQ(sprint_fso(out.s, f), out.s->buf);
  return out.text();
}

}  // namespace

TEST(FsoListing, BreadthFirstFromState0) {
  letters l;
  fsobject* f = chain(l.a);
  EXPECT_EQ(sprint(f), std::string(HEADER_4_2) + DYNAMIC + "[0,0]:- a -> 1,\n[1,0]:- b -> 2,\n[2,5]:\n");
  // Arrivals are queued in the order met: 0, then 2 and 1, then 3.
  fsobject* g = new_fso_from_alphs(1, &l.a, 1);
  add_trans(g, 0, 'a', 2);
  add_trans(g, 0, 'b', 1);
  add_trans(g, 0, 'c', 2);
  add_trans(g, 2, 'd', 3);
  add_trans(g, 1, 'e', 0);
  std::string text = sprint(g);
  EXPECT_EQ(text.substr(text.find(DYNAMIC) + strlen(DYNAMIC)),
            "[0,0]:- a -> 2,- b -> 1,- c -> 2,\n[2,0]:- d -> 3,\n[1,0]:- e -> 0,\n[3,0]:\n");
  // An object whose states lack transitions shows state 0 alone.
  fsobject* empty = new_fso_from_alphs(1, &l.a, 1);
  empty->addState(empty);
  empty->addState(empty);
  EXPECT_EQ(sprint(empty), std::string("FSOBJECT of dimension: 1\n\nNUMBER OF STATES  : 2.\nNUMBER OF TRANSITIONS : 0.\n") +
                               DYNAMIC + "[0,0]:\n");
  for (fsobject* x : {f, g, empty}) release(x);
}

TEST(FsoListing, DisplayEscapesLabelsOfTheBreadthFirstListing) {
  letters l;
  fsobject* f = chain(l.a, '\t');
  testing::internal::CaptureStdout();
  display_fso(f);
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shown, std::string(HEADER_4_2) + DYNAMIC + "[0,0]:- \\t -> 1,\n[1,0]:- b -> 2,\n[2,5]:\n");
  EXPECT_NE(sprint(f).find("[0,0]:- \t -> 1,\n"), std::string::npos);
  release(f);
}

// Lists a chain through the handle slots alone and exits 0 when both listings
// cover every state unescaped. Run in a child: the deprecation warning it
// triggers is once per process.
[[noreturn]] static void list_by_handles() {
  alarm(60);  // the parent waits for this child: it ends by itself
  letters l;
  fsobject* f = chain(l.a, '\t');
  fsobject view = *f;
  view.firstTransX = nullptr;
  capture_errors errors;
  std::string want = std::string(HEADER_4_2) + "[0,0]:- \t -> 1,\n[1,0]:- b -> 2,\n[2,5]:\n[3,0]:\n";
  std::string printed = sprint(&view);
  testing::internal::CaptureStdout();
  display_fso(&view);
  std::string shown = testing::internal::GetCapturedStdout();
  // One deprecation warning for each of the two handle walks.
  bool warned = errors.size() == 2 && errors[0].first == ERR_WARNING && errors[1].first == ERR_WARNING;
  if (printed != want || shown != want || !warned) {
    fprintf(stderr, "%s|%s|%zu\n", printed.c_str(), shown.c_str(), errors.size());
    exit(1);
  }
  release(f);
  exit(0);
}

TEST(FsoListing, HandleOnlyObjectsListEveryStateUnescaped) {
  // The walk counts the two once-per-process deprecation warnings, whose flags a
  // forked child would inherit from the tests before this one: the child is a
  // fresh run of this program.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(list_by_handles(), testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
  letters l;
  fsobject* f = chain(l.a, '\t');
  // Neither walk: the header alone. Without alphabets: "(label)".
  fsobject view = *f;
  view.firstTransX = nullptr;
  view.firstTrans = nullptr;
  EXPECT_EQ(sprint(&view), HEADER_4_2);
  fsobject bare = *f;
  bare.getAlph = [](fsobject*, uint32_t) -> alph_o* { return nullptr; };
  EXPECT_EQ(sprint(&bare), std::string(HEADER_4_2) + DYNAMIC + "[0,0]:- (9) -> 1,\n[1,0]:- (98) -> 2,\n[2,5]:\n");
  release(f);
}

// Sets -log, lists, and ends the process.
[[noreturn]] static void list_with_log() {
  char cmd[] = "cmd", log[] = "-log";
  char* argv[] = {cmd, log, nullptr};
  pparg(2, argv);
  letters l;
  fsobject* f = chain(l.a);
  d_string_holder out;
  sprint_fso(out.s, f);
  fprintf(stderr, "--\n");
  testing::internal::CaptureStdout();
  display_fso(f);
  testing::internal::GetCapturedStdout();
  release(f);
  exit(0);
}

TEST(FsoListing, LogFlagTracesOnStandardError) {
  // The flag cannot be reset: set it in a child.
  EXPECT_EXIT(list_with_log(), testing::ExitedWithCode(0),
              "^sprint_fso\\(FILE,FSO,1\\)\n--\ndisplay_fso\\(FILE,FSO,1\\)\n$");
}
