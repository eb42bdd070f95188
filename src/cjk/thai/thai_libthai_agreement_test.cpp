// The Thai tokenizer made by rvqb_thaidic from libthai's word trie
// (libthai-data's thbrk.tri), against libthai's own word breaker with the
// same trie: word boundaries inside runs of Thai script over a fixed sample
// of the Thai message catalogues of a Debian machine (text nobody here
// wrote), scored as F1.
//
// The sample: the runs of Thai script, at least two characters long, of the
// translated lines of every catalogue under /usr/share/locale/th, distinct
// and in sorted order, spread evenly down to at most 2,000 runs. Each run is
// segmented alone by both.
//
// Skipped, saying why, without the trie, libthai (libthai0, opened at run
// time), the tool or the catalogues.
#include <dlfcn.h>
#include <glob.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <wchar.h>

#include <set>
#include <string>
#include <vector>

#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "scratch_dir.h"
#include "mo_catalog.h"
#include "test_support.h"

namespace {

// Boundary F1 below which the test fails.
constexpr double FLOOR = 0.90;
constexpr size_t MOST_RUNS = 2000;
const char* const TRIE = "/usr/share/libthai/thbrk.tri";
const char* const CATALOGUES = "/usr/share/locale/th/LC_MESSAGES";

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool is_thai(uint32_t c) { return c >= 0x0E01 && c <= 0x0E5B; }

// The runs of Thai script in UTF-8 text, as code points.
void thai_runs(const std::string& s, std::set<std::u32string>* runs) {
  std::u32string run;
  for (size_t i = 0; i <= s.size();) {
    uint32_t c = 0, n = 1;
    if (i < s.size()) {
      const uint8_t b = (uint8_t)s[i];
      if ((b & 0xF0) == 0xE0 && i + 2 < s.size()) {
        c = ((b & 0x0F) << 12) | (((uint8_t)s[i + 1] & 0x3F) << 6) | ((uint8_t)s[i + 2] & 0x3F);
        n = 3;
      }
    }
    if (i < s.size() && is_thai(c)) {
      run += (char32_t)c;
    } else {
      if (run.size() >= 2) runs->insert(run);
      run.clear();
    }
    i += n;
  }
}

struct libthai {
  void* lib = nullptr;
  void* brk = nullptr;
  void* (*brk_new)(const char*) = nullptr;
  void (*brk_delete)(void*) = nullptr;
  int (*find_breaks)(void*, const wchar_t*, int*, size_t) = nullptr;
  libthai() {
    lib = dlopen("libthai.so.0", RTLD_NOW);
    if (!lib) return;
    brk_new = (void* (*)(const char*))dlsym(lib, "th_brk_new");
    brk_delete = (void (*)(void*))dlsym(lib, "th_brk_delete");
    find_breaks = (int (*)(void*, const wchar_t*, int*, size_t))dlsym(lib, "th_brk_wc_find_breaks");
    if (brk_new && brk_delete && find_breaks) brk = brk_new(TRIE);
  }
  ~libthai() {
    if (brk) brk_delete(brk);
    if (lib) dlclose(lib);
  }
  std::set<uint32_t> breaks(const std::u32string& run) {
    std::wstring w(run.begin(), run.end());
    std::vector<int> pos(run.size() + 1);
    const int n = find_breaks(brk, w.c_str(), pos.data(), pos.size());
    std::set<uint32_t> out;
    for (int i = 0; i < n; i++)
      if (pos[i] > 0 && (size_t)pos[i] < run.size()) out.insert((uint32_t)pos[i]);
    return out;
  }
};

// The boundaries inside run of the engine's tokenizer.
std::set<uint32_t> our_breaks(u_tokenizer_o* t, u_tkzo_state* state, const std::u32string& run) {
  std::vector<uint16_t> units(run.begin(), run.end());
  units.push_back(0);
  std::set<uint32_t> out;
  for (u_tkzo_state* s = t->first_token(t, state, units.data()); s; s = t->next_token(t, state, units.data()))
    if (s->end + 1 < run.size()) out.insert(s->end + 1);
  return out;
}

TEST(ThaiAgreement, TokenizerFromLibthaisTrieAgreesWithLibthai) {
  if (!exists(TRIE)) GTEST_SKIP() << "no " << TRIE << " (package libthai-data)";
  libthai lt;
  if (!lt.brk) GTEST_SKIP() << "libthai.so.0 does not open with its word breaker (package libthai0)";
  std::string tool = RVQB_SO_PATH;
  tool = tool.substr(0, tool.rfind('/') + 1) + "rvqb_thaidic";
  if (!exists(tool)) GTEST_SKIP() << "no " << tool << " (build the rvqb_thaidic target)";
  std::set<std::u32string> all;
  glob_t found;
  if (glob((std::string(CATALOGUES) + "/*.mo").c_str(), 0, nullptr, &found) == 0) {
    for (size_t k = 0; k < found.gl_pathc; k++) thai_runs(mo_translations(found.gl_pathv[k]), &all);
    globfree(&found);
  }
  if (all.size() < 200) GTEST_SKIP() << "too few Thai translations under " << CATALOGUES;
  std::vector<std::u32string> sample;
  const size_t step = (all.size() + MOST_RUNS - 1) / MOST_RUNS;
  size_t i = 0;
  for (const std::u32string& run : all)
    if (i++ % step == 0) sample.push_back(run);

  scratch_dir d;
  const std::string out = d.file("thai.utk");
  ASSERT_EQ(system(("'" + tool + "' " + TRIE + " '" + out + "' 2>/dev/null").c_str()), 0);
  capture_errors errors;
  u_tokenizer_o* t = load_u_tokenizer_o(out.c_str());
  ASSERT_NE(t, nullptr);
  u_tkzo_state* state = t->new_state(t);
  ASSERT_NE(state, nullptr);
  uint64_t ours = 0, theirs = 0, both = 0;
  for (const std::u32string& run : sample) {
    const std::set<uint32_t> a = our_breaks(t, state, run), b = lt.breaks(run);
    ours += a.size();
    theirs += b.size();
    for (uint32_t p : a) both += b.count(p);
  }
  t->free_state(t, state, 0);
  t->free(t, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  const double f1 = ours + theirs ? 2.0 * both / (double)(ours + theirs) : 0;
  printf("boundary F1 %.4f over %zu Thai runs: ours %llu, libthai's %llu, shared %llu\n", f1, sample.size(),
         (unsigned long long)ours, (unsigned long long)theirs, (unsigned long long)both);
  EXPECT_GE(f1, FLOOR);
}

}  // namespace
