// Ruxo rule text through the rule text validator: the plain form (selector
// bit 0 clear) and the named form (set). The rest of the input is the text,
// cut at its first NUL. Whatever the text, every node goes back to the pool
// and the count matches the reports.
#include <string.h>

#include "harness.h"
#include "parsekit/repository/parse_repository.h"
#include "rules/rule_sets/li_validator.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "tokenizers/loader/tokenizer_o_2.h"

namespace {

struct validator {
  li_rule_validator* v;
  li_validation_context* c;
};

validator& shared() {
  static validator made = [] {
    fuzz::quiet_errors();
    // Held for the whole run: a REGEX: line then only counts a use of it
    // instead of building the toolkit's languages for each input.
    init_parse_repository();
    validator m = {new_li_rule_validator(), new_li_validation_context()};
    if (!m.v || !m.c) abort();
    set_tokenizer_li_rule_validator(m.v, new_charset_from_str_tokenizer_o("[^ \t\n]"));
    return m;
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  validator& s = shared();
  std::string text = fuzz::text_of(data + 1, size - 1);
  if (data[0] & 1) validate_named_text_li_rule_validator(s.v, text.c_str(), s.c);
  else validate_text_li_rule_validator(s.v, text.c_str(), s.c);
  if (s.c->nb_used != 0) abort();
  // Every report ends its message with "\n"; a count without them is lost text.
  const char* m = get_messages_li_rule_validator(s.v);
  uint32_t newlines = 0;
  for (const char* p = m; *p; p++) newlines += *p == '\n';
  if (newlines < get_nb_errors_li_rule_validator(s.v)) abort();
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  const char* const plain[] = {
      "CONCEPT_RULE:(AND, \"_c{ a }\", (UNLESS, \"b\", (OR, \"c\", \"d\")))\nconcept:x\n# note",
      "PREDICATE_RULE:(x, y):PRIORITY=2:(DIST_3, \"_x{ a }\", _title:\"_y{ b }\", (NOT, \"c\"))",
      "REMOVE_ITEM:(ALIGNED, \"_c{ a }\", \"b\")\r\nREGEX:_f:a(?:b)[(]\\(,INFO,x\nCLASSIFIER:a [coref=b],c",
      "SEQUENCE:(x):_x{ a }_P b }\nC_CONCEPT[o]:_/a/b:_c{ x } }>\nNO_BREAK:_c{ a\nPRIORITY:1x\nACTIVATE:",
  };
  const char* const named[] = {
      "CONCEPT:two words:a b # (AND,\nPREDICATE_RULE:P(x):(AND, \"_x{ a \\# }\", \"b\")\nEXPORT_TOKEN_TYPE:3:A",
  };
  for (const char* t : plain) out.push_back(std::string(1, 0) + t);
  for (const char* t : named) out.push_back(std::string(1, 1) + t);
}
