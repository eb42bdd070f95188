// The lattice Japanese tokenizer compiled from mecab-ipadic's word entries,
// against MeCab with the same dictionary (mecab-ipadic-utf8): word boundaries
// inside runs of Japanese script over a fixed sample of the Japanese message
// catalogues of a Debian machine (text nobody here wrote), scored as F1.
//
// The sample: the translated lines holding Japanese script of the catalogues
// of coreutils, dpkg, apt and bash (packages every Debian system has), in
// sorted order, every fifth. The dictionary keeps the entries whose forms
// occur in the sample, which segments it exactly as the whole dictionary does
// and compiles in seconds.
//
// Skipped, saying why, without the mecab command, its UTF-8 dictionary, the
// mecab-ipadic sources, python3 or the catalogues. With RVQB_MECAB_AGREEMENT
// set to "all" the test scores every catalogue under /usr/share/locale/ja
// instead and prints the commonest disagreements with examples (minutes under
// the sanitizers; the floor is not checked then).
#include <glob.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cjk/j_mdic/j_mdic_build_kit.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Boundary F1 below which the test fails; the sample gives 0.987 by either
// path (0.986 over every catalogue), 0.889 before the word list carried
// ipadic's costs.
constexpr double FLOOR = 0.98;
constexpr size_t SAMPLE_STEP = 5;
const char* const CATALOGUES = "/usr/share/locale/ja/LC_MESSAGES";
const char* const SAMPLE_CATALOGUES[] = {"coreutils", "dpkg", "apt", "bash"};
const char* const MECAB_DICTIONARY = "/var/lib/mecab/dic/ipadic-utf8";

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The translations of a .mo file (its plural forms apart), each split into lines.
std::vector<std::string> translated_lines(const std::string& path) {
  const std::string mo = file_text(path);
  std::vector<std::string> out;
  if (mo.size() < 20) return out;
  auto word = [&](size_t at, bool swap) -> uint32_t {
    if (at + 4 > mo.size()) return 0;
    uint32_t w;
    memcpy(&w, mo.data() + at, 4);
    return swap ? __builtin_bswap32(w) : w;
  };
  const bool swap = word(0, false) != 0x950412DEu;
  if (swap && word(0, true) != 0x950412DEu) return out;
  const uint32_t count = word(8, swap), table = word(16, swap);
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t length = word(table + 8 * (size_t)i, swap), offset = word(table + 8 * (size_t)i + 4, swap);
    if ((uint64_t)offset + length > mo.size()) continue;
    std::string text(mo, offset, length);
    for (char& c : text)
      if (c == '\0') c = '\n';
    size_t p = 0;
    while (p <= text.size()) {
      size_t e = text.find('\n', p);
      if (e == std::string::npos) e = text.size();
      out.push_back(text.substr(p, e - p));
      p = e + 1;
    }
  }
  return out;
}

// UTF-8 to 16-bit units (characters past the first plane as surrogate pairs);
// empty when the text is not UTF-8.
std::u16string u16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = (uint8_t)s[i];
    uint32_t c, n;
    if (b < 0x80) c = b, n = 1;
    else if ((b & 0xE0) == 0xC0) c = b & 0x1F, n = 2;
    else if ((b & 0xF0) == 0xE0) c = b & 0x0F, n = 3;
    else if ((b & 0xF8) == 0xF0) c = b & 0x07, n = 4;
    else return u"";
    if (i + n > s.size()) return u"";
    for (uint32_t k = 1; k < n; k++) {
      if (((uint8_t)s[i + k] & 0xC0) != 0x80) return u"";
      c = (c << 6) | ((uint8_t)s[i + k] & 0x3F);
    }
    if (c >= 0x10000) {
      out.push_back((char16_t)(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back((char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back((char16_t)c);
    }
    i += n;
  }
  return out;
}

std::string utf8(const std::u16string& s) {
  std::string out;
  for (char16_t u : s) {
    if (u < 0x80) {
      out += (char)u;
    } else if (u < 0x800) {
      out += (char)(0xC0 | (u >> 6));
      out += (char)(0x80 | (u & 0x3F));
    } else {
      out += (char)(0xE0 | (u >> 12));
      out += (char)(0x80 | ((u >> 6) & 0x3F));
      out += (char)(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// The script classes a boundary is judged between.
enum script { OTHER, HIRAGANA, KATAKANA, KANJI };
script script_of(char16_t u) {
  if (u >= 0x3041 && u <= 0x309F) return HIRAGANA;
  if ((u >= 0x30A1 && u <= 0x30FF && u != 0x30FB) || (u >= 0xFF66 && u <= 0xFF9F)) return KATAKANA;
  if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || u == 0x3005) return KANJI;
  return OTHER;
}
const char* const SCRIPT_NAMES[] = {"other", "hiragana", "katakana", "kanji"};

bool japanese(const std::u16string& s) {
  for (char16_t u : s)
    if (script_of(u) != OTHER) return true;
  return false;
}

// The boundaries of a segmentation (unit positions where a token ends and the
// next begins) that lie between two characters of Japanese script.
std::set<uint32_t> inner(const std::u16string& text, const std::vector<uint32_t>& ends) {
  std::set<uint32_t> out;
  for (uint32_t e : ends)
    if (e > 0 && e < text.size() && script_of(text[e - 1]) != OTHER && script_of(text[e]) != OTHER) out.insert(e);
  return out;
}

// The token ends MeCab's blank-separated surfaces give within text; empty when
// the surfaces do not follow the text.
std::vector<uint32_t> mecab_ends(const std::u16string& text, const std::string& wakati) {
  std::vector<uint32_t> ends;
  size_t at = 0, p = 0;
  while (p < wakati.size()) {
    size_t e = wakati.find(' ', p);
    if (e == std::string::npos) e = wakati.size();
    const std::u16string surface = u16(wakati.substr(p, e - p));
    p = e + 1;
    if (surface.empty()) continue;
    const size_t found = text.find(surface, at);
    if (found == std::u16string::npos) return {};
    at = found + surface.size();
    ends.push_back((uint32_t)at);
  }
  return ends;
}

// Counts and examples of one kind of disagreement.
struct kind {
  uint32_t count = 0;
  std::vector<std::string> examples;
};

struct score {
  uint64_t ours = 0, theirs = 0, both = 0;
  std::map<std::string, kind> kinds;
  double f1() const { return ours + theirs ? 2.0 * both / (double)(ours + theirs) : 0; }
  void add(const std::u16string& text, const std::set<uint32_t>& a, const std::set<uint32_t>& b) {
    ours += a.size();
    theirs += b.size();
    for (uint32_t p : a) both += b.count(p);
    for (int side = 0; side < 2; side++)
      for (uint32_t p : side ? b : a) {
        if ((side ? a : b).count(p)) continue;
        std::string name = std::string(side ? "joined " : "split ") + SCRIPT_NAMES[script_of(text[p - 1])] + "|" +
                           SCRIPT_NAMES[script_of(text[p])];
        kind& k = kinds[name];
        k.count++;
        if (k.examples.size() < 4) {
          const uint32_t from = p >= 4 ? p - 4 : 0;
          k.examples.push_back(utf8(text.substr(from, p - from)) + "|" + utf8(text.substr(p, 4)));
        }
      }
  }
};

// The token ends of the lattice tokenizer over text.
std::vector<uint32_t> our_ends(u_tokenizer_o* t, u_tkzo_state* state, const std::u16string& text) {
  std::vector<uint16_t> units(text.begin(), text.end());
  units.push_back(0);
  std::vector<uint32_t> ends;
  for (u_tkzo_state* s = t->first_token(t, state, units.data()); s; s = t->next_token(t, state, units.data()))
    ends.push_back(s->end + 1);
  return ends;
}

// The sample scored against MeCab with the tokenizer compiled from the
// entries the sample needs: by the kit, or (tool) by rvqb_jadic as a user
// runs it, given the sample as its -t text.
void agreement_with_mecab(bool tool) {
  const char* mode = tool ? nullptr : getenv("RVQB_MECAB_AGREEMENT");
  const bool all = mode && strcmp(mode, "all") == 0;
  if (system("command -v mecab >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mecab command (package mecab)";
  if (!exists(std::string(MECAB_DICTIONARY) + "/sys.dic")) GTEST_SKIP() << "no " << MECAB_DICTIONARY;
  std::vector<std::string> catalogues;
  if (all) {
    glob_t found;
    if (glob((std::string(CATALOGUES) + "/*.mo").c_str(), 0, nullptr, &found) == 0)
      for (size_t k = 0; k < found.gl_pathc; k++) catalogues.push_back(found.gl_pathv[k]);
    globfree(&found);
  } else {
    for (const char* name : SAMPLE_CATALOGUES) catalogues.push_back(std::string(CATALOGUES) + "/" + name + ".mo");
  }
  std::set<std::string> unique;
  for (const std::string& path : catalogues) {
    if (!exists(path)) GTEST_SKIP() << "no catalogue " << path;
    for (const std::string& line : translated_lines(path)) {
      const std::u16string u = u16(line);
      if (!u.empty() && japanese(u) && line.find('\t') == std::string::npos) unique.insert(line);
    }
  }
  std::vector<std::string> sample;
  size_t i = 0;
  for (const std::string& line : unique)
    if (all || i++ % SAMPLE_STEP == 0) sample.push_back(line);
  ASSERT_GT(sample.size(), 100u);

  scratch_dir d;
  std::string text;
  for (const std::string& line : sample) text += line + "\n";
  const std::string sample_path = d.write("sample.txt", text);
  j_mdic_build_kit::sources sources;
  std::string why;
  if (!j_mdic_build_kit::ipadic_sources(&sources, &why, d, RVQB_SOURCE_DIR, sample_path)) GTEST_SKIP() << why;
  const std::string wakati = d.file("wakati.txt");
  ASSERT_EQ(system(("mecab -d " + std::string(MECAB_DICTIONARY) + " -Owakati -b 1048576 < '" + sample_path +
                    "' > '" + wakati + "'")
                       .c_str()),
            0);

  capture_errors errors;
  const std::string compiled = d.file("japanese.utk");
  if (tool) {
    std::string path = RVQB_SO_PATH;
    path = path.substr(0, path.rfind('/') + 1) + "rvqb_jadic";
    if (!exists(path)) GTEST_SKIP() << "no " << path << " (build the rvqb_jadic target)";
    ASSERT_EQ(system(("'" + path + "' -t '" + sample_path + "' " + j_mdic_build_kit::IPADIC_DIR + " '" + compiled +
                      "' 2>/dev/null")
                         .c_str()),
              0);
  } else {
    sources.build(compiled);
  }
  u_tokenizer_o* t = load_u_tokenizer_o(compiled.c_str());
  ASSERT_NE(t, nullptr);
  u_tkzo_state* state = t->new_state(t);
  ASSERT_NE(state, nullptr);

  const std::vector<std::string> theirs = j_mdic_build_kit::lines(file_text(wakati));
  ASSERT_EQ(theirs.size(), sample.size());
  score s;
  uint32_t unmatched = 0;
  for (size_t k = 0; k < sample.size(); k++) {
    const std::u16string line = u16(sample[k]);
    const std::vector<uint32_t> mecab = mecab_ends(line, theirs[k]);
    if (mecab.empty()) {
      unmatched++;
      continue;
    }
    s.add(line, inner(line, our_ends(t, state, line)), inner(line, mecab));
  }
  t->free_state(t, state, 0);
  t->free(t, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;

  std::vector<std::pair<std::string, const kind*>> kinds;
  for (const auto& [name, k] : s.kinds) kinds.push_back({name, &k});
  std::sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.second->count > b.second->count; });
  printf("boundary F1 %.4f over %zu lines (%u unmatched): ours %llu, MeCab's %llu, shared %llu\n", s.f1(),
         sample.size() - unmatched, unmatched, (unsigned long long)s.ours, (unsigned long long)s.theirs,
         (unsigned long long)s.both);
  for (size_t k = 0; k < kinds.size() && k < (all ? 12u : 4u); k++) {
    printf("  %-22s %6u", kinds[k].first.c_str(), kinds[k].second->count);
    for (const std::string& e : kinds[k].second->examples) printf("  %s", e.c_str());
    printf("\n");
  }
  EXPECT_LE(unmatched, sample.size() / 100);
  if (!all) {
    EXPECT_GE(s.f1(), FLOOR);
  }
}

TEST(JapaneseAgreement, LatticeTokenizerAgreesWithMeCab) { agreement_with_mecab(false); }

// The tool's path: rvqb_jadic over the same sources (every entry gives 0.987 on
// this sample too, in about 30 s under the sanitizers: too slow for the test
// command).
TEST(JapaneseAgreement, TokenizerMadeByTheToolAgreesWithMeCab) { agreement_with_mecab(true); }

}  // namespace
