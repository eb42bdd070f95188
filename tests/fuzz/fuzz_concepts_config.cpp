// Concepts configuration files and the grammars of grammar concepts: the
// configuration reader and the grammar level reader over the input as a file.
// The configuration opens the files its concepts name; inputs naming device,
// process or system files are skipped, since reading them could block.
#include <string.h>

#include <string>

#include "harness.h"
#include "containers/hash/hash_string.h"
#include "base/dstring/d_string.h"
#include "extract/concepts/concepts_config.h"

namespace {

enum reader : uint32_t { CONFIG, GRAMMAR, READERS };

bool names_special_files(const uint8_t* data, size_t size) {
  const std::string text((const char*)data, size);
  for (const char* bad : {"/dev", "/proc", "/sys"})
    if (text.find(bad) != std::string::npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  std::string dir = fuzz::scratch_dir();
  std::string in = dir + "/input";
  if (!fuzz::write_file(in, data + 1, size - 1)) return 0;
  switch (fuzz::pick(data[0], READERS)) {
    case CONFIG: {
      if (names_special_files(data + 1, size - 1)) break;
      free_config_concepts(parse_config_concepts(in.c_str()));
      break;
    }
    case GRAMMAR: {
      static hash_string* levels = [] {
        hash_string* h = new_hash_string(31, 0);
        set_hash_string(h, "a", 0);
        set_hash_string(h, "b", 2);
        return h;
      }();
      d_string* root = new_d_string(16);
      get_level_of_this_concept(root, in.c_str(), levels);
      free_d_string(root);
      break;
    }
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::add_seed(out, CONFIG,
                 "# resources\nTAGGER=t.bin\nLEXSYNTAX=l.fso\nINDIVIDUAL_ANCHORS\nDO_STEMMING=0\nSTKZO=s.bin\n"
                 "PRECOMPILED_DATA=p.cl\nPRECOMPILED_CONCEPTS=x/one, y/two,\nEMPTY_CONCEPT=Top/X\n"
                 "CONCEPT=Top/a:REGEX/I:r.txt\nCONCEPT=b:CLASSIFIER/I:c.txt\nCONCEPT=c:NORMALIZER:n.bin\n"
                 "CONCEPT=d:REGEX/X:z\nCONCEPT=e\nCONCEPT=f:WORDS:w\nRELATION=r:WORDS:g.txt: a , b\n"
                 "RELATION=lonely\nFULL_FPAT=99999999999\n");
  fuzz::add_seed(out, GRAMMAR,
                 "#ROOT *S\n# ROOT   *T rest\n#ROOT none\n*S = !a !{b} x!a !{b/c} !a}y\n# !zzz\n*T = !{a\n");
  fuzz::add_seed(out, GRAMMAR, "*S = !a !undefined\n");
}
