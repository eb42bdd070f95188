// The allocation-failure sweep (oom_sweep.h) over rule text validation: a
// fresh validation context takes a text with a line of every kind through a
// validator built once. A run that met a failure must leave nothing allocated;
// a run that met none must give the messages a run without failures gives.
#include <string>

#include "oom_sweep.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_sets/li_validator.h"

using namespace oom;

namespace {

const char* const RULES =
    "CONCEPT_RULE:(AND, \"_c{ a }\", (UNLESS, \"b\", (OR, \"c\", \"d\")), (NOT, \"e\"))\n"
    "PREDICATE_RULE:(x, y, z):(DIST_3, \"_x{ a }\", _title:\"_y{ b }\")\n"
    "REMOVE_ITEM:(ALIGNED, \"_c{ a }\", \"b\")\n"
    "REGEX:_f:a(?:b)\n"
    "SEQUENCE:(x):_x{ a } }\n"
    "CONCEPT:_a b:x\n"
    "C_CONCEPT:_/a/b:_c{ x } }y\n"
    "concept:x\n";

}  // namespace

TEST(OutOfMemory, RuleTextValidation) {
  capture_errors errors;
  // The parse repository a REGEX: line needs is held here, so that the runs
  // only count a use of it: its own build has a sweep of its own.
  ASSERT_EQ(init_parse_repository(), 1u);
  li_rule_validator* v = new_li_rule_validator();
  ASSERT_NE(v, nullptr);
  set_tokenizer_li_rule_validator(v, new_charset_from_str_tokenizer_o("[^ \t\n]"));
  // A first run sizes the validator's own buffers, which later runs reuse.
  li_validation_context* warm = new_li_validation_context();
  validate_named_text_li_rule_validator(v, RULES, warm);
  validate_text_li_rule_validator(v, RULES, warm);
  free_li_validation_context(warm, 0);
  std::string expected = get_messages_li_rule_validator(v);
  loader l = {[&]() -> void* {
                li_validation_context* c = new_li_validation_context();
                if (c) validate_text_li_rule_validator(v, RULES, c);
                free_li_validation_context(c, 0);
                if (!c || counting_hooks::refused > 0) return nullptr;
                return new_copy_d_string(get_messages_li_rule_validator(v));
              },
              [](void* p) { return std::string(((d_string*)p)->buf); },
              [](void* p) { free_d_string((d_string*)p); }};
  d_string* whole = (d_string*)l.load();
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(std::string(whole->buf), expected);
  EXPECT_EQ(get_nb_errors_li_rule_validator(v), 7u);
  free_d_string(whole);
  EXPECT_GT(sweep("rule text validation", l), 50u);
  free_li_rule_validator(v, 0);
  release_parse_repository();
}
