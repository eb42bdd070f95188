// Allocation failures while a dependency table is read from a rule file: at
// every failure point no crash and nothing left allocated.
#include <gtest/gtest.h>

#include <string>

#include "oom_sweep.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_build/li_dependencies.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"

namespace {

// Passed to build_dependencies_from_config as its callback, so whatever text a build reports
// during the sweep is dropped.
void ignore(const char*) {}

}  // namespace

// Both input files are written once, before the sweep, so that the loads only read them. The
// loader describes a table as an empty string, so table contents are not compared here.
TEST(OutOfMemory, DependencyTableFromRuleFile) {
  scratch_dir dir;
  std::string tok = dir.file("rules.tok");
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-zA-Z_]");
  ASSERT_EQ(save_tokenizer_o(tok.c_str(), t), 1);
  // The rule file names the saved tokenizer by its path, so the object in memory is no longer
  // needed.
  free_tokenizer_o(t, t->owner);
  // The names refer to one another: A mentions B and C, B mentions C, p mentions A and B, s
  // mentions A and C. So A both depends on others and is depended on.
  std::string path = dir.write("rules.txt", "tokenizer:" + tok +
                                                "\n\n"
                                                "CONCEPT:A:B C\n"
                                                "CONCEPT_RULE:B:(AND, \"_c{C}\", \"x\")\n"
                                                "CLASSIFIER:C:c\n"
                                                "PREDICATE_RULE:p(x):(AND, \"_x{A}\", \"B\")\n"
                                                "SEQUENCE:s(y):PRIORITY=2:_y{A} C\n");
  oom::loader l = {[path]() -> void* {
                     li_dependencies* d = build_dependencies_from_config(path.c_str(), ignore);
                     if (d) {
                       // The listings allocate too.
                       d_string* out = new_d_string(16);
                       // This buffer can be refused too; the listings are then skipped and the
                       // table is still returned.
                       if (out) {
                         list_dependencies_li_dependencies(out, d);
                         list_dependents_li_dependencies(out, d);
                         get_dependencies_li_dependencies(out, "A", d);
                       }
                       free_d_string(out);
                     }
                     return d;
                   },
                   [](void*) { return std::string(); },
                   [](void* d) { free_li_dependencies((li_dependencies*)d, 0); }};
  EXPECT_GT(oom::sweep("li_dependencies", l), 20u);
}
