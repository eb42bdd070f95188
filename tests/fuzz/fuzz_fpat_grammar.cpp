// Pattern grammar files: parsed, expanded (markers, escapes, undefined and
// recursive nonterminals, the expansion bound) and compiled into a pattern
// dictionary, which then matches a short text.
#include <string.h>

#include "harness.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_grammar.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string path = std::string(fuzz::scratch_dir()) + "/grammar";
  if (!fuzz::write_file(path, data + 1, size - 1)) return 0;
  if (fpat* d = build_from_grammar_fpat(path.c_str(), 1)) {
    int_array* positions = new_int_array(8);
    int_array* values = new_int_array(4);
    if (positions && values) match_fpat(positions, nullptr, values, "abcab xyz AB", d, FPAT_MATCH_ALL);
    free_array(positions);
    free_array(values);
    free_fpat(d, 0);
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  const char* const grammars[] = {
      "ROOT=*S\n*S = a/1 b/2\n",
      "ROOT=*NAME/1\n*NAME = *FIRST *LAST\n*FIRST = a\n*FIRST = b\n*LAST = c/2 d\n*LAST =\n",
      "ROOT=*S\n*S = @X/7 c\n*X = a/1 bb\n*X = a/1\n",
      "ROOT=*S\n*S = \\41/4 \\2f/5 *U\n*S = x\n*U\n",
      "ROOT=*S\n*S = a *T\n*T = @S\n",
  };
  for (const char* g : grammars) fuzz::add_seed(out, 0, g);
}
