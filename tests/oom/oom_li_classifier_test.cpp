// Allocation failures while rule classifiers are read: a clean failure or a
// complete classifier at every failure point.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "oom_sweep.h"
#include "qbruxo/li_classifier/li_classifier.h"
#include "qbruxo/li_classifier/li_classifier_test_util.h"

namespace {

using oom::stream_loader;
using oom::sweep;

std::string form_of(li_classifier* c) {
  FILE* f = tmpfile();
  write_li_classifier(f, c);
  release_file_cookies(f);
  std::string s = (fflush(f), rewind(f), read_rest(f));
  fclose(f);
  return s;
}

TEST(OutOfMemory, RuleClassifierReader) {
  li_classifier* c = li_classifier_test::full_sample();
  // The case mapping's own reader has its own sweep; its 70000-entry tables would make this one slow.
  release_case_mapping(c->case_mapping, 0);
  c->case_mapping = nullptr;
  sweep("read_li_classifier",
        stream_loader<li_classifier>(form_of(c), read_li_classifier,
                                     [](FILE* f, li_classifier* x) { write_li_classifier(f, x); },
                                     [](li_classifier* x) { free_li_classifier(x, 0); }));
  free_li_classifier(c, 0);
}

}  // namespace
