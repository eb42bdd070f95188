// The Chinese segmentation dictionary made by rvqb_chinesedic from jieba's
// dictionary (python3-jieba's dict.txt), against jieba itself with the same
// dictionary (its dictionary-only cut, without its hidden Markov model for
// unknown words): word boundaries inside runs of Chinese characters over a
// fixed sample of the simplified Chinese message catalogues of a Debian
// machine (text nobody here wrote), scored as F1.
//
// The sample: the runs of Chinese characters, at least two long, of the
// translated lines of every catalogue under /usr/share/locale/zh_CN, distinct
// and in sorted order, spread evenly down to at most 2,000 runs. Each run is
// segmented alone by both.
//
// Skipped, saying why, without Debian's python3 and its jieba module, the
// tool or the catalogues.
#include <glob.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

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
constexpr double FLOOR = 0.93;
constexpr size_t MOST_RUNS = 2000;
const char* const JIEBA_DICTIONARY = "/usr/lib/python3/dist-packages/jieba/dict.txt";
const char* const CATALOGUES = "/usr/share/locale/zh_CN/LC_MESSAGES";

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool is_han(uint32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

// The runs of Chinese characters in UTF-8 text, as UTF-8.
void han_runs(const std::string& s, std::set<std::string>* runs) {
  std::string run;
  uint32_t chars = 0;
  for (size_t i = 0; i <= s.size();) {
    uint32_t c = 0, n = 1;
    if (i < s.size()) {
      const uint8_t b = (uint8_t)s[i];
      if ((b & 0xF0) == 0xE0 && i + 2 < s.size()) {
        c = ((b & 0x0F) << 12) | (((uint8_t)s[i + 1] & 0x3F) << 6) | ((uint8_t)s[i + 2] & 0x3F);
        n = 3;
      }
    }
    if (i < s.size() && is_han(c)) {
      run.append(s, i, n);
      chars++;
    } else {
      if (chars >= 2) runs->insert(run);
      run.clear();
      chars = 0;
    }
    i += n;
  }
}

// The characters of a UTF-8 run of three-byte characters, as 16-bit units.
std::vector<uint16_t> units_of(const std::string& run) {
  std::vector<uint16_t> u;
  for (size_t i = 0; i + 2 < run.size(); i += 3)
    u.push_back((uint16_t)((((uint8_t)run[i] & 0x0F) << 12) | (((uint8_t)run[i + 1] & 0x3F) << 6) |
                           ((uint8_t)run[i + 2] & 0x3F)));
  return u;
}

// The boundaries inside a run of jieba's blank-separated words.
std::set<uint32_t> jieba_breaks(const std::string& cut) {
  std::set<uint32_t> out;
  uint32_t at = 0;
  size_t p = 0;
  while (p < cut.size()) {
    size_t e = cut.find(' ', p);
    if (e == std::string::npos) e = cut.size();
    at += (uint32_t)((e - p) / 3);
    out.insert(at);
    p = e + 1;
  }
  if (!out.empty()) out.erase(std::prev(out.end()));
  return out;
}

// The boundaries inside a run of the engine's tokenizer.
std::set<uint32_t> our_breaks(u_tokenizer_o* t, u_tkzo_state* state, const std::string& run) {
  std::vector<uint16_t> units = units_of(run);
  const size_t n = units.size();
  units.push_back(0);
  std::set<uint32_t> out;
  for (u_tkzo_state* s = t->first_token(t, state, units.data()); s; s = t->next_token(t, state, units.data()))
    if (s->end + 1 < n) out.insert(s->end + 1);
  return out;
}

TEST(ChineseAgreement, DictionaryFromJiebasListAgreesWithJieba) {
  if (!exists(JIEBA_DICTIONARY)) GTEST_SKIP() << "no " << JIEBA_DICTIONARY << " (package python3-jieba)";
  if (system("/usr/bin/python3 -c 'import jieba' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Debian's /usr/bin/python3 has no jieba module (package python3-jieba)";
  std::string tool = RVQB_SO_PATH;
  tool = tool.substr(0, tool.rfind('/') + 1) + "rvqb_chinesedic";
  if (!exists(tool)) GTEST_SKIP() << "no " << tool << " (build the rvqb_chinesedic target)";
  std::set<std::string> all;
  glob_t found;
  if (glob((std::string(CATALOGUES) + "/*.mo").c_str(), 0, nullptr, &found) == 0) {
    for (size_t k = 0; k < found.gl_pathc; k++) han_runs(mo_translations(found.gl_pathv[k]), &all);
    globfree(&found);
  }
  if (all.size() < 200) GTEST_SKIP() << "too few Chinese translations under " << CATALOGUES;
  std::vector<std::string> sample;
  const size_t step = (all.size() + MOST_RUNS - 1) / MOST_RUNS;
  size_t i = 0;
  for (const std::string& run : all)
    if (i++ % step == 0) sample.push_back(run);

  scratch_dir d;
  std::string text;
  for (const std::string& run : sample) text += run + "\n";
  const std::string runs = d.write("runs.txt", text), cuts = d.file("cuts.txt");
  const std::string script =
      "import sys, logging, jieba\n"
      "jieba.setLogLevel(logging.ERROR)\n"
      "for line in sys.stdin:\n"
      "    print(' '.join(jieba.cut(line.rstrip('\\n'), HMM=False)))\n";
  const std::string script_path = d.write("cut.py", script);
  ASSERT_EQ(system(("/usr/bin/python3 '" + script_path + "' < '" + runs + "' > '" + cuts + "'").c_str()), 0);
  const std::string out = d.file("chinese.utk");
  ASSERT_EQ(system(("'" + tool + "' " + JIEBA_DICTIONARY + " '" + out + "' 2>/dev/null").c_str()), 0);

  capture_errors errors;
  u_tokenizer_o* t = load_u_tokenizer_o(out.c_str());
  ASSERT_NE(t, nullptr);
  u_tkzo_state* state = t->new_state(t);
  ASSERT_NE(state, nullptr);
  const std::string jieba_text = file_text(cuts);
  std::vector<std::string> theirs;
  for (size_t p = 0; p < jieba_text.size();) {
    size_t e = jieba_text.find('\n', p);
    if (e == std::string::npos) e = jieba_text.size();
    theirs.push_back(jieba_text.substr(p, e - p));
    p = e + 1;
  }
  ASSERT_EQ(theirs.size(), sample.size());
  uint64_t ours = 0, their_count = 0, both = 0;
  for (size_t k = 0; k < sample.size(); k++) {
    const std::set<uint32_t> a = our_breaks(t, state, sample[k]), b = jieba_breaks(theirs[k]);
    ours += a.size();
    their_count += b.size();
    for (uint32_t p : a) both += b.count(p);
  }
  t->free_state(t, state, 0);
  t->free(t, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  const double f1 = ours + their_count ? 2.0 * both / (double)(ours + their_count) : 0;
  printf("boundary F1 %.4f over %zu Chinese runs: ours %llu, jieba's %llu, shared %llu\n", f1, sample.size(),
         (unsigned long long)ours, (unsigned long long)their_count, (unsigned long long)both);
  EXPECT_GE(f1, FLOOR);
}

}  // namespace
