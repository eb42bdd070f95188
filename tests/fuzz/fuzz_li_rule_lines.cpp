// Rule-definition text: the configuration header and the rule lines read into
// a fresh builder (selector bit 0: with a header first), and for selector bit 1
// the filled builder assembled into a rule set. Lines may be of any length and
// any form; nothing may be read past a line's end.
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_build/li_assemble.h"
#include "rules/rule_build/li_build_config.h"
#include "rules/rule_build/li_builder.h"
#include "rules/rule_build/li_repository.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/dstring/d_string.h"

namespace {

void ignore(const char*) {}

const std::string& rule_path() {
  static const std::string path = [] {
    if (!get_parse_repository()) init_parse_repository();
    init_li_repository();
    fuzz::quiet_errors();
    return std::string(fuzz::scratch_dir()) + "/rules.lirdl";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string& path = rule_path();
  std::string text = fuzz::text_of(data + 1, size - 1);
  // Header keys name files the build opens: keep to files that answer at once.
  bool header = (data[0] & 1) && text.find("/dev") == std::string::npos && text.find("/proc") == std::string::npos &&
                text.find("/sys") == std::string::npos;
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (!f) return 0;
  li_builder* b = new_li_builder();
  li_builder_engine* e = new_li_builder_engine();
  if (b && e) {
    b->callback = ignore;
    set_tokenizer_li_classifier_builder(b->classifier_builder, new_charset_from_str_tokenizer_o("[^ \t\n]"));
    if (header) read_config_li_builder(f, b, e);
    read_rules_li_builder(f, path.c_str(), b, e);
    if (data[0] & 2) {
      li* r = build_li_from_li_builder(b, e);
      if (r) free_li(r, 0);
    }
  }
  if (e) free_li_builder_engine(e, 0);
  if (b) free_li_builder(b, 0);
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  const char* const texts[] = {
      "default_fields:title,body\nignore_fields:meta\nbuild-mode:debug=deep\nPARA:\\n\\n\n\n"
      "CLASSIFIER:Name:John\nREGEX:Num:[0-9]+\nCLASSIFIER:T:_title:word\n"
      "CONCEPT:A:a b # comment\nC_CONCEPT[export=text]:C:x _c{ a } b\n"
      "CONCEPT_RULE:B:(AND, \"a # b\", (NOT, \"c\"))\nREMOVE_ITEM:D:(AND, \"_c{A} z\")\n",
      "\nSEQUENCE:s():a\nPREDICATE_RULE:p(x, y):(DIST_2, \"_x{a}\", \"_y{b}\")\nSEQUENCE_UNIQ:u(x):_x{a}\n"
      "PREDICATE_RULE_UNIQ:q(x):(UNLESS, \"z\", \"_x{a}\")\nNO_BREAK: _c{ Mr . } Smith\nNO_BREAK:N:_c{ Dr . } X\n",
      "\nPLIO_EXEC:prog:print(1)\nPRIORITY:A:5\nENABLE:A\nCASE_INSENSITIVE_MATCH:K\nEXPORT_TOKEN_TYPE:3:NUM\n"
      "FULLPATH:A:top/A\nCONCEPT_TEMPLATE:T:{p}\nCONCEPT:T:p x\nACTIVATE:l:T{a}\n",
      "\nCONCEPT:[x\nC_CONCEPT[\nREMOVE_ITEM[x]\nPRIORITY:A\nEXPORT_TOKEN_TYPE:3\nNO_BREAK:bad\nSEQUENCE:p(x\n"
      "CONCEPT_RULE:A:\\\" # b\nCONCEPT:A:PRIORITY=3\n",
  };
  // Every seed is replayed cut at each length: the assembling selectors get
  // one short seed only.
  for (uint32_t k = 0; k < 2; k++)
    for (const char* t : texts) fuzz::add_seed(out, k, t);
  fuzz::add_seed(out, 3, "\nCONCEPT:A:a b\nCONCEPT_RULE:B:(OR, \"A\", \"c\")\n");
}
