// Allocation failures while a rule builder is made and filled and rules are
// translated: at every failure point no crash and nothing left allocated.
// A build that met a failure may hold fewer programs; only the constructor
// promises a clean null.
#include <gtest/gtest.h>

#include <string>

#include "oom_sweep.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_build/li_builder.h"
#include "rules/rule_build/li_repository.h"
#include "rules/rule_build/li_translate.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace {

// Fills a new builder with concept, coreference, predicate, no-break and template rules, and
// translates rule texts of each kind through a temporary engine. Results of the single steps are
// ignored, so after a failure the later steps run on whatever the builder then holds. The engine
// is freed before the builder is handed back, and the builder is freed by the loader's last step.
// NONE goes where the predicate builds pass 12 and 13.
constexpr uint32_t NONE = 100000000;

void translate_rules(li_builder* b, li_builder_engine* e) {
  add_concept_rule_li_builder(b, "C", "a b", "[export=text]", 0);
  add_concept_rule_li_builder(b, "D", "x _c{ C } _ref{ y }_F", "", 1);
  add_concept_rule_li_builder(b, "R", "(ALIGNED, \"R\", \"a\")", "", 3);
  set_case_insensitive_li_builder(b, "C");
  build_from_concept_sequence_li_builder(b, "C", "Big run@V", 0, 0, NONE, e);
  build_from_coref_sequence_li_builder(b, "D", "x _c{ C } _ref{ y }_F", 0, NONE, e);
  d_strings* args = new_d_strings(2);
  // Without the argument list only the predicate steps are skipped; the rest of the translation
  // still runs. The list's single name, x, matches the label in _x{ a } and the count of 1 passed
  // with it.
  if (args) {
    append_d_strings(args, "x");
    add_predicate_rule_li_builder(b, "P", 1, args, "_x{ a }_L", 0, 0);
    // Tracing is on for the two predicate builds only, and is set back to 0 so that the later
    // steps run without it.
    b->tracing = 2;
    build_from_pred_sequence_li_builder(b, "P", "_x{ a }_L", 1, args, 0, 0, 12, e);
    build_from_pred_operator_li_builder(b, "P", "(UNLESS, \"a\", \"_x{ b }\")", 1, args, 0, 0, 13, e);
    b->tracing = 0;
    free_d_strings(args, 0);
  }
  // Nests SENT inside OR inside AND, so a failure can strike while outer operators are still half
  // translated.
  build_from_concept_operator_li_builder(b, "C", "(AND, \"x\", (OR, \"a\", \"b\", (SENT, \"c\", \"d\")))", 0, 0, NONE,
                                         e);
  build_from_concept_operator_li_builder(b, "R", "REMOVE_ITEM \"R\" (ALIGNED, \"R\", \"a\")", 0, 1, NONE, e);
  d_string* out = new_d_string(64);
  if (out) expand_not_li_builder(b, out, "CONCEPT_RULE:N:(AND, \"a\", (NOT, \"b c\"))", e);
  free_d_string(out);
  add_no_break_rule_li_builder(b, nullptr, "_c{ Mr . }");
  build_from_no_break_li_builder(b, "no_break_0", "_c{ Mr . }", e);
  // The order matters: the activation text l:C{z} names the template C added just before it, and
  // the triggers are instantiated last.
  add_concept_template_li_builder(b, "C:{a}");
  activate_template_li_builder(b, "l:C{z}", e);
  instantiate_template_triggers(b, e);
}

}  // namespace

TEST(OutOfMemory, RuleBuilderAndTranslation) {
  if (!get_parse_repository()) init_parse_repository();
  init_li_repository();
  oom::loader l = {[]() -> void* {
                     li_builder* b = new_li_builder();
                     if (!b) return nullptr;
                     set_tokenizer_li_classifier_builder(b->classifier_builder,
                                                         new_charset_from_str_tokenizer_o("[^ \t\n]"));
                     li_builder_engine* e = new_li_builder_engine();
                     // A missing engine does not count as a failed load: the builder is returned
                     // with no rules, and only a null builder reports failure.
                     if (e) translate_rules(b, e);
                     free_li_builder_engine(e, 0);
                     return b;
                   },
                   [](void*) { return std::string(); },
                   [](void* b) { free_li_builder((li_builder*)b, 0); }};
  EXPECT_GT(oom::sweep("li_builder", l), 100u);
  release_li_repository();
}
