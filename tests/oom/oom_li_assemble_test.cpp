// Allocation failures while collections are imported and a builder is
// assembled into a rule set: at every failure point no crash and nothing left
// allocated. An assembly that met a failure may give a smaller rule set or none.
#include <gtest/gtest.h>

#include <string>

#include "oom_sweep.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_sets/eli.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_build/li_assemble.h"
#include "rules/rule_build/li_builder.h"
#include "rules/rule_build/li_repository.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/ptr_array.h"
#include "scratch_dir.h"

namespace {

// Builds two collections once and saves them to disk, then sweeps an assembly that loads both,
// imports them into a fresh builder, adds rules of its own and builds a rule set. A builder and
// its engine are made as a pair, both or neither, and callers free the engine before the builder.
// The loader gives an empty text for every rule set, so the sweep cannot compare contents, which
// may shrink after a failure.
li_builder* new_build(li_builder_engine** e) {
  li_builder* b = new_li_builder();
  *e = b ? new_li_builder_engine() : nullptr;
  if (!*e) {
    free_li_builder(b, 0);
    return nullptr;
  }
  set_tokenizer_li_classifier_builder(b->classifier_builder, new_charset_from_str_tokenizer_o("[^ \t\n]"));
  return b;
}

// A rule set from two stored collections and rules of its own; null when a
// step met no memory.
li* assemble(const std::string& first, const std::string& second, const std::string& rules) {
  li_builder_engine* e;
  li_builder* b = new_build(&e);
  if (!b) return nullptr;
  eli* c1 = load_eli(first.c_str());
  eli* c2 = load_eli(second.c_str());
  // Once stored in the list, a collection is left to the builder; one that could not be stored is
  // freed here. The count grows only after a successful store, so if the first load fails the
  // second collection takes slot 0 and the count ends at 1.
  if (c1 && set_ptr_array(b->elis, b->eli_count, c1)) b->eli_count++;
  else free_eli(c1, 0);
  if (c2 && set_ptr_array(b->elis, b->eli_count, c2)) b->eli_count++;
  else free_eli(c2, 0);
  // A count of 2 proves that c1 and c2 were both loaded and stored, so neither is null here. With
  // fewer, the import is skipped, but the rules below are still added and the build still runs.
  if (b->eli_count == 2) {
    restore_eli_li_builder(b, c1, e);
    merge_eli_li_builder(b, c2, e);
  }
  // The body uses A, a concept that both stored collections define.
  add_concept_rule_li_builder(b, "C", "A c", "", 0);
  add_concept_rule_li_builder(b, "U", "(UNLESS, \"u\", \"v\")", "", 2);
  add_concept_rule_li_builder(b, "R", "(ALIGNED, \"R\", \"z\")", "", 3);
  add_field_based_classfiers_li_builder(b, rules.c_str(), "title", "CLASSIFIER:T:t1", e);
  add_plio_exec_li_builder(b, "p", "print(1)");
  enable_concept_li_builder(b, "C", 1);
  li* r = build_li_from_li_builder(b, e);
  // The rule set is returned after its engine and builder are gone, so it must not depend on
  // either.
  free_li_builder_engine(e, 0);
  free_li_builder(b, 0);
  return r;
}

std::string stored(const std::string& path, const char* body, const char* field, const std::string& rules) {
  li_builder_engine* e;
  li_builder* b = new_build(&e);
  // The result of new_build is used unchecked because this helper runs before the sweep, with no
  // allocation made to fail.
  b->record_pairs = 1;
  add_concept_rule_li_builder(b, "A", body, "", 0);
  add_concept_rule_li_builder(b, "B", "A b", "", 0);
  add_field_based_classfiers_li_builder(b, rules.c_str(), field, "CLASSIFIER:F:f1", e);
  add_fullpath_li_builder(b, "A:Top/A");
  add_concept_template_li_builder(b, "T:{p,q}");
  eli* c = build_eli_from_li_builder(b, e);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(save_eli(path.c_str(), c), 1);
  free_eli(c, 0);
  free_li_builder_engine(e, 0);
  free_li_builder(b, 0);
  return path;
}

}  // namespace

TEST(OutOfMemory, CollectionImportAndRuleSetAssembly) {
  if (!get_parse_repository()) init_parse_repository();
  init_li_repository();
  scratch_dir dir;
  // Both collections define A and B, but A has the body a in one and d in the other, and the
  // classifier fields differ, so the merge meets repeated names with unlike contents.
  std::string first = stored(dir.path + "/one.eli", "a", "title", dir.path + "/one");
  std::string second = stored(dir.path + "/two.eli", "d", "body", dir.path + "/two");
  std::string rules = dir.path + "/own";
  oom::loader l = {[&]() -> void* { return assemble(first, second, rules); }, [](void*) { return std::string(); },
                   [](void* r) { free_li((li*)r, 0); }};
  EXPECT_GT(oom::sweep("li_assemble", l), 100u);
  release_li_repository();
}
