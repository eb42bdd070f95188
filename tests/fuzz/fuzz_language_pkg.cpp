// Language packages: the package stream (read_language_pkg) and, over every
// package read, the expansion of a few terms.
#include <string>
#include <vector>

#include "harness.h"
#include "base/dstring/d_string.h"
#include "extract/language_pkg/language_pkg.h"
#include "extract/language_pkg/language_pkg_test_util.h"

namespace {

// Reads a language package from the fuzz bytes and expands a handful of terms with it. The package
// must outlive its workspace, which is created from it and freed with it as an argument. Seeds are
// package files cut to the part the reader is given, behind one selector byte.
void expand_some(language_pkg* p) {
  language_pkg_workspace* w = new_language_pkg_workspace(p);
  d_string* out = new_d_string(100);
  if (w && out) {
    // Set once on the package, ahead of the expansions.
    set_tag_classes_language_pkg(p, "Nouns,Verbs,Adjectives");
    for (const char* term : {"car", "Cars", "walks", "hausboot", ""}) expand_term_language_pkg(out, term, nullptr, p, w);
  }
  if (out) free_d_string(out);
  free_language_pkg_workspace(w, p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (language_pkg* p = read_language_pkg(f)) {
    expand_some(p);
    free_language_pkg(p, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  std::vector<uint8_t> full = langpkg_test::full_package_file();
  // The first 8 bytes are left out and a selector byte goes in front: a 100-byte file gives a
  // 93-byte seed.
  out.push_back(std::string(1, (char)0x80) + std::string(full.begin() + 8, full.end()));
  langpkg_test::parts p;
  p.version = 4;
  p.cases = langpkg_test::cases();
  p.generation = langpkg_test::generation();
  p.analysis = langpkg_test::compound_analysis();
  std::vector<uint8_t> v3 = langpkg_test::package_file(p);
  out.push_back(std::string(1, (char)0) + std::string(v3.begin() + 8, v3.end()));
  // The parts were only lent to package_file, so they are freed here.
  free_mdic(p.generation, 0);
  free_mdic(p.analysis, 0);
  free_case_semantic(p.cases, 0);
}
