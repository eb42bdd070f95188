// Rules-file lines through the term expansion, with a small language package;
// the first byte chooses the target date.
#include <string>
#include <vector>

#include "harness.h"
#include "base/dstring/d_string.h"
#include "extract/language_pkg/language_pkg.h"
#include "extract/language_pkg/language_pkg_test_util.h"
#include "categorize/categorizer/mcatobj_expand.h"

namespace {

// Built on the first call and kept for the whole run, so the inputs share one package. If the
// allocation fails, the null is kept too and each later call returns it, which is why the caller
// tests p before making a workspace.
language_pkg* package() {
  static language_pkg* p = [] {
    language_pkg* made = new_language_pkg();
    if (!made) return made;
    made->analysis = langpkg_test::analysis();
    made->generation = langpkg_test::generation();
    made->cases = langpkg_test::cases();
    if (made->cases) made->cases->ref_count++;
    made->language = 2;
    set_tag_classes_language_pkg(made, "Nouns,Verbs");
    return made;
  }();
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The input has no terminating NUL, so it is copied into a string before c_str() is taken. The
  // length is not passed on.
  std::string line((const char*)data + 1, size - 1);
  language_pkg* p = package();
  language_pkg_context* c = new_language_pkg_context();
  language_pkg_workspace* w = p ? new_language_pkg_workspace(p) : nullptr;
  d_string* out = new_d_string(100);
  // An odd first byte gives the date 20140101, an even one gives 0; 0x03 selects the date, 0x02
  // does not.
  if (p && c && w && out) expand_terms_rule_line(out, line.c_str(), p, c, w, (data[0] & 1) ? 20140101 : 0);
  if (out) free_d_string(out);
  if (w) free_language_pkg_workspace(w, p);
  free_language_pkg_context(c, 0);
  return 0;
}

// Every seed starts with a zero byte, so all of them run with target date 0.
void fuzz_seeds(std::vector<std::string>& out) {
  for (const char* line : {"1:Run:_title:\"walks@V\"", "1:Run:(AND,_t:\"^the walks@N$\",\"x\")",
                           "2:Lang:_lang=\"en\"", "3:N:(OR,_f:1,_n>=5,_a\\b=\"c:d\":\"cars@\",_g=x)",
                           "4:U:_t:\"unclosed@V", "5:E:_a[x=1]:\"b\\\"@V\""})
    out.push_back(std::string(1, '\0') + line);
}
