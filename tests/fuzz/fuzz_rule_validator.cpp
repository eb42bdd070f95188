// Categorization rule checks over arbitrary text: the rule-line scan, the full
// and the lenient validator, and the scan followed by the validator. The
// selector's low bit picks the validator for the combined check; the rest of
// the input is the text, cut at its first NUL.
#include <string.h>

#include "harness.h"
#include "base/dstring/d_string.h"
#include "categorize/categorizer/mcat_rule_line.h"
#include "categorize/rule_match/mcat_validator.h"

namespace {

struct validators {
  mcat_rule_validator* full;
  mcat_rule_validator* lenient;
  mcat_rule_validator_context* context;
  d_string* message;
};

validators& shared() {
  static validators v = [] {
    fuzz::quiet_errors();
    validators made = {new_mcat_rule_validator(), new_lenient_mcat_rule_validator(),
                       new_mcat_rule_validator_context(), new_d_string(100)};
    if (!made.full || !made.lenient || !made.context || !made.message) abort();
    return made;
  }();
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  validators& v = shared();
  std::string text = fuzz::text_of(data + 1, size - 1);
  const char* t = text.c_str();
  std::string before = text;
  uint32_t full = check_rule_mcat_rule_validator(v.full, v.context, t);
  uint32_t lenient = check_rule_mcat_rule_validator(v.lenient, v.context, t);
  // The lenient validator runs a subset of the checks.
  if (full && !lenient) abort();
  if (v.context->used_count != 0) abort();
  check_rule_line_mcatobj(v.message, t);
  check_rule_line_validated_mcatobj(v.message, t, (data[0] & 1) ? v.lenient : v.full, v.context);
  if (v.context->used_count != 0 || text != before) abort();
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  const char* const texts[] = {
      "(AND,\"a\",(NOT,\"b\"))",
      "(OR)",
      "( MIN_ 2 , \"a\" , _title:\"b\" )",
      "(SENT,(OR,\"a\",\"b\"),(DIST_3,_f:1,_p<10.5))",
      "(NOTINDIST_4,_/doc/a[@k='v']:\"x\",_para\\lang=\"en\":\"y\")",
      "(AND,\"a\\\"b\",\"caf\xc3\xa9\",_year>-3)",
      "12:Sports:(AND,\"a\",\"b\")",
      "7:x:(ORDDIST_2,_title\"x\",_ti/tle:\"y\",(FOO))",
      "3:y:(MAXSENT_1,\"@a\",_price>\"5\",_f:12",
  };
  for (const char* t : texts)
    for (char k = 0; k < 2; k++) out.push_back(std::string(1, k) + t);
}
