// The allocation-failure sweep (oom_sweep.h) over the language package reader,
// with a word tagger, both dictionaries, an automaton, case semantics and a
// user table.
#include "oom_sweep.h"
#include "extract/language_pkg/language_pkg.h"
#include "extract/language_pkg/language_pkg_test_util.h"

using namespace oom;

namespace {

// The package's members written back as a package file.
void write_package(FILE* out, language_pkg* p) {
  langpkg_test::parts parts;
  parts.version = p->version;
  parts.tagger = p->tagger;
  parts.generation = p->generation;
  parts.analysis = p->analysis;
  parts.language = p->language;
  parts.automaton = p->automaton1;
  parts.cases = p->cases;
  parts.users = p->users;
  std::vector<uint8_t> b = langpkg_test::package_file(parts);
  fwrite(b.data(), 1, b.size(), out);
}

}  // namespace

TEST(OutOfMemory, LanguagePackageReader) {
  std::vector<uint8_t> file = langpkg_test::full_package_file();
  std::string bytes(file.begin() + 8, file.end());
  sweep("read_language_pkg", stream_loader<language_pkg>(bytes, read_language_pkg, write_package,
                                                         [](language_pkg* p) { free_language_pkg(p, 0); }));
}
