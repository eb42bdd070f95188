// Japanese, Chinese and Korean text in their legacy double-byte encodings,
// identified with a model the model tool's composer makes from a small corpus
// of the machine's message catalogues: each encoding by its own name.
#include <gtest/gtest.h>
#include <iconv.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "chlangid_corpus.h"
#include "chlangid_model.h"
#include "langid/chlangid/chlangid.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "mo_catalog.h"
#include "test_support.h"

namespace {

const std::string LOCALES = "/usr/share/locale/";

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// text (UTF-8) in charset; "" when some character has no form there.
std::string converted(const std::string& text, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == (iconv_t)-1) return "";
  std::string out(text.size() * 2 + 8, '\0');
  char* in = (char*)text.data();
  char* o = &out[0];
  size_t in_left = text.size(), out_left = out.size();
  const size_t r = iconv(cd, &in, &in_left, &o, &out_left);
  iconv_close(cd);
  if (r == (size_t)-1 || in_left) return "";
  out.resize(out.size() - out_left);
  return out;
}

// The first translations of a catalogue that hold characters beyond ASCII
// and have a form in charset, joined by blanks up to about bytes bytes.
std::string sample(const std::string& catalogue, const char* charset, size_t bytes) {
  const std::string all = mo_translations(catalogue);
  std::string out;
  size_t p = 0;
  while (p < all.size() && out.size() < bytes) {
    size_t e = all.find('\n', p);
    if (e == std::string::npos) e = all.size();
    const std::string line = all.substr(p, e - p);
    p = e + 1;
    bool wide = false;
    for (unsigned char c : line) wide = wide || c >= 0x80;
    const std::string bytes_there = wide ? converted(line, charset) : "";
    if (!bytes_there.empty()) out += bytes_there + " ";
  }
  return out;
}

// "encoding/language" of text by the full identification and by the pair
// one ("" for none). The text goes with two NUL bytes at its end, as texts
// that may be UTF-16 must.
std::pair<std::string, std::string> names(chlangid* model, const std::string& bytes) {
  const std::string text = bytes + std::string(2, '\0');
  chlangid_context* options = new_chlangid_context();
  chlangid_result* result = new_chlangid_result();
  d_string* encoding = new_d_string(16);
  d_string* language = new_d_string(16);
  std::pair<std::string, std::string> out;
  if (identify_chlangid(result, text.c_str(), options, model) == 1) {
    get_chlangid_result(encoding, language, 0, result);
    out.first = std::string(encoding->buf) + "/" + language->buf;
  }
  if (identify_pair_chlangid(encoding, language, text.c_str(), model, 1.0f) == 1)
    out.second = std::string(encoding->buf) + "/" + language->buf;
  free_d_string(encoding);
  free_d_string(language);
  free_chlangid_result(result, 0);
  free_chlangid_context(options, 0);
  return out;
}

// The sample of each encoding is named so, through the full identification
// and the pair one, by the model the model tool composes from the corpus and
// by one with the same CJK tables and a letter table of ASCII letters only,
// where the Arabic byte step can take a CP1256 text. GB2312 text once came
// out Arabic: most of its bytes lie where CP1256 has Arabic letters, and the
// Arabic step ran before the double-byte tables were asked.
TEST(ChlangidCjk, LegacyEncodingsNamedByTheirOwnNames) {
  capture_errors errors;
  struct row {
    const char* catalogue;  // the sample's source under /usr/share/locale
    const char* charset;    // iconv's name
    const char* expected;   // encoding/language
  } rows[] = {
      {"ja/LC_MESSAGES/Linux-PAM.mo", "SHIFT_JIS", "SJS/JAPANESE"},
      {"ja/LC_MESSAGES/Linux-PAM.mo", "EUC-JP", "EUC-JP/JAPANESE"},
      {"zh_CN/LC_MESSAGES/Linux-PAM.mo", "GB2312", "GB/CHINESE"},
      {"zh_TW/LC_MESSAGES/Linux-PAM.mo", "BIG5", "BIG5/CHINESE"},
      // Hangul syllables of KS C 5601, the set EUC-KR encodes.
      {"ko/LC_MESSAGES/Linux-PAM.mo", "EUC-KR", "KSC/KOREAN"},
      {"ar/LC_MESSAGES/Linux-PAM.mo", "CP1256", "CP1256/ARABIC"},
  };
  // The corpus: the coreutils translations of Japanese and Chinese; the
  // samples come from another catalogue, which the models have not seen.
  const char* const corpus[] = {"ja", "zh_CN", "zh_TW"};
  for (const char* language : corpus)
    if (!exists(LOCALES + language + "/LC_MESSAGES/coreutils.mo"))
      GTEST_SKIP() << "no " << LOCALES << language << "/LC_MESSAGES/coreutils.mo";
  for (const row& r : rows)
    if (!exists(LOCALES + r.catalogue)) GTEST_SKIP() << "no " << LOCALES << r.catalogue;
  scratch_dir d;
  for (const char* language : corpus) {
    const std::string dir = d.path + "/corpus/" + language + "/train";
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    ASSERT_TRUE(write_file_text(dir + "/coreutils.txt",
                                mo_translations(LOCALES + language + "/LC_MESSAGES/coreutils.mo")));
  }
  chlangid* tool_model = load_chlangid(d.write("tool.model", chl_corpus::compose_identifier(d.path + "/corpus", {})).c_str());
  chl_model::spec ascii;
  ascii.cjk_langmap = chl_corpus::cjk_langmap(d.path + "/corpus", lid_corpus::train_half());
  chlangid* ascii_model = load_chlangid(d.write("ascii.model", chl_model::compose(ascii)).c_str());
  ASSERT_NE(tool_model, nullptr);
  ASSERT_NE(ascii_model, nullptr);
  for (const row& r : rows) {
    const std::string text = sample(LOCALES + r.catalogue, r.charset, 1500);
    ASSERT_GT(text.size(), 1000u) << r.charset;
    const bool arabic = strcmp(r.charset, "CP1256") == 0;
    // The tool's model lists the bytes from 0xC0 up as letters and holds no
    // Arabic words: it places no Arabic text.
    if (!arabic) {
      EXPECT_EQ(names(tool_model, text), std::make_pair(std::string(r.expected), std::string(r.expected)))
          << r.charset << " (the tool's model)";
    }
    EXPECT_EQ(names(ascii_model, text), std::make_pair(std::string(r.expected), std::string(r.expected)))
        << r.charset << " (ASCII letters)";
  }
  free_chlangid(tool_model, 0);
  free_chlangid(ascii_model, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

}  // namespace
