// Accuracy of the language and encoding identifier on held-out paragraphs of
// the language corpus, in UTF-8 and converted to the legacy character sets and
// UTF-16LE, with a model composed from the train halves. Languages are scored
// beside CLD2 on the UTF-8 originals, encodings beside uchardet on the same
// bytes, when those are installed. Skipped when the corpus has no texts.
#include <gtest/gtest.h>
#include <iconv.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "chlangid_corpus.h"
#include "scratch_dir.h"
#include "test_support.h"

#ifdef RVQB_HAVE_CLD2
#include <cld2/public/compact_lang_det.h>
#endif
#ifdef RVQB_HAVE_UCHARDET
#include <uchardet/uchardet.h>
#endif

namespace {

constexpr size_t PARAGRAPHS_PER_LANGUAGE = 300;
// The identifier may trail CLD2 by at most this many points on any language.
constexpr double MAX_POINTS_BELOW = 10.0;

// Converts text from UTF-8; false when some character has no form there.
bool convert(const std::string& text, const char* charset, std::string* out) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == (iconv_t)-1) return false;
  out->assign(text.size() * 4 + 8, '\0');
  char* in = (char*)text.data();
  size_t in_left = text.size(), out_left = out->size();
  char* o = &(*out)[0];
  size_t r = iconv(cd, &in, &in_left, &o, &out_left);
  iconv_close(cd);
  if (r == (size_t)-1 || in_left) return false;
  out->resize(out->size() - out_left);
  return true;
}

bool ascii_only(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// One character set a paragraph is scored in: the iconv name, the name the
// identifier gives it, the names uchardet may give it.
struct encoding {
  const char* iconv_name;
  const char* ours;
  std::vector<std::string> peer;
};

const encoding UTF8 = {"UTF-8", "UTF-8", {"UTF-8"}};
const encoding UTF16LE = {"UTF-16LE", "UTF-16LE", {"UTF-16LE", "UTF-16"}};

// The legacy character sets a language's paragraphs are converted to.
std::vector<encoding> legacy_encodings(const lid_corpus::language& l) {
  if (l.cjk) return {};
  std::string cs = l.charset;
  if (cs == "ISO-8859-1") return {{"ISO-8859-1", "Latin1", {"ISO-8859-1", "WINDOWS-1252", "ISO-8859-15"}}};
  if (cs == "ISO-8859-2") return {{"ISO-8859-2", "Latin2", {"ISO-8859-2"}}};
  if (cs == "CP1254") return {{"CP1254", "CP1254", {"WINDOWS-1254", "ISO-8859-9"}}};
  if (cs == "CP1251") return {{"CP1251", "CP1251", {"WINDOWS-1251"}}, {"KOI8-R", "KOI8R", {"KOI8-R"}}};
  return {};
}

// Whether the identifier's encoding name is right for bytes converted to e
// (the windows superset counts for Latin-1; plain ASCII bytes may be named so).
bool our_encoding_right(const std::string& name, const encoding& e, const std::string& bytes) {
  if (name == e.ours) return true;
  if (strcmp(e.ours, "Latin1") == 0 && name == "CP1252") return true;
  return name == "ASCII" && ascii_only(bytes);
}

struct tally {
  size_t paragraphs = 0, unconvertible = 0, language = 0, encoding = 0, peer_language = 0, peer_encoding = 0;
};

// The name the identifier gives a language's paragraphs.
std::string expected_name(const lid_corpus::language& l) {
  if (strcmp(l.dir, "ja") == 0) return "JAPANESE";
  if (strcmp(l.dir, "zh_CN") == 0) return "CHINESE (SIMPLIFIED)";
  if (strcmp(l.dir, "zh_TW") == 0) return "CHINESE (TRADITIONAL)";
  d_string* name = new_d_string(16);
  get_language_name_from_code(name, get_language_code_from_name(l.dir));
  std::string out = name->buf;
  free_d_string(name);
  return out;
}

#ifdef RVQB_HAVE_CLD2
// The code CLD2 gives a language's paragraphs.
std::string cld2_code(const lid_corpus::language& l) {
  if (strcmp(l.dir, "zh_CN") == 0) return "zh";
  if (strcmp(l.dir, "zh_TW") == 0) return "zh-Hant";
  return l.dir;
}
#endif

TEST(ChlangidCorpus, AccuracyBesideCld2AndUchardet) {
  const std::string dir = RVQB_LANGUAGE_CORPUS;
  std::vector<lid_corpus::language> langs = lid_corpus::present(dir, lid_corpus::identifier_languages());
  if (langs.size() < 2) GTEST_SKIP() << "no corpus texts under " << dir;
  capture_errors errors;
  std::vector<lid_corpus::language> word_langs;
  for (const lid_corpus::language& l : langs)
    if (!l.cjk) word_langs.push_back(l);
  scratch_dir scratch;
  std::string path = scratch.path + "/identifier.bin";
  ASSERT_TRUE(write_file_text(path, chl_corpus::compose_identifier(dir, word_langs)));
  chlangid* model = load_chlangid(path.c_str());
  ASSERT_NE(model, nullptr);
  chlangid_context* options = new_chlangid_context();
  chlangid_result* result = new_chlangid_result();
  d_string* enc = new_d_string(16);
  d_string* lang = new_d_string(16);
#ifdef RVQB_HAVE_UCHARDET
  uchardet_t detector = uchardet_new();
#endif

  printf("%-6s %-10s %6s %6s %8s %8s %8s %8s\n", "lang", "encoding", "paras", "unconv", "lang %", "CLD2 %",
         "enc %", "uchardet %");
  for (const lid_corpus::language& l : langs) {
    std::vector<std::string> ps = lid_corpus::paragraphs(dir, l, PARAGRAPHS_PER_LANGUAGE);
    if (ps.empty()) continue;
    const std::string want = expected_name(l);
    std::vector<encoding> encodings = {UTF8};
    for (const encoding& e : legacy_encodings(l)) encodings.push_back(e);
    encodings.push_back(UTF16LE);
    for (const encoding& e : encodings) {
      tally t;
      for (const std::string& p : ps) {
        std::string bytes;
        if (!convert(p, e.iconv_name, &bytes)) {
          t.unconvertible++;
          continue;
        }
        t.paragraphs++;
        // Four NUL bytes end every text, so that UTF-16 input ends with a NUL pair.
        std::string padded = bytes + std::string(4, '\0');
        set_d_string(enc, "");
        set_d_string(lang, "");
        if (&e == &encodings.back()) {
          identify_pair_chlangid(enc, lang, padded.data(), model, 1.0f);
        } else if (identify_chlangid(result, padded.data(), options, model) > 0) {
          get_chlangid_result(enc, lang, 0, result);
        }
        if (want == lang->buf) t.language++;
        if (our_encoding_right(enc->buf, e, bytes)) t.encoding++;
#ifdef RVQB_HAVE_CLD2
        if (&e == &encodings.front()) {
          bool reliable = false;
          CLD2::Language found = CLD2::DetectLanguage(p.data(), (int)p.size(), true, &reliable);
          if (cld2_code(l) == CLD2::LanguageCode(found)) t.peer_language++;
        }
#endif
#ifdef RVQB_HAVE_UCHARDET
        uchardet_reset(detector);
        uchardet_handle_data(detector, bytes.data(), bytes.size());
        uchardet_data_end(detector);
        std::string named = uchardet_get_charset(detector);
        bool right = named == "ASCII" && ascii_only(bytes);
        for (const std::string& n : e.peer) right = right || named == n;
        if (right) t.peer_encoding++;
#endif
      }
      if (t.paragraphs == 0) {
        printf("%-6s %-10s %6zu %6zu\n", l.dir, e.iconv_name, t.paragraphs, t.unconvertible);
        continue;
      }
      double n = (double)t.paragraphs;
      double lang_share = 100.0 * t.language / n, peer_lang_share = 100.0 * t.peer_language / n;
      printf("%-6s %-10s %6zu %6zu %8.1f ", l.dir, e.iconv_name, t.paragraphs, t.unconvertible, lang_share);
#ifdef RVQB_HAVE_CLD2
      if (&e == &encodings.front()) printf("%8.1f ", peer_lang_share);
      else printf("%8s ", "-");
#else
      printf("%8s ", "-");
#endif
      printf("%8.1f ", 100.0 * t.encoding / n);
#ifdef RVQB_HAVE_UCHARDET
      printf("%8.1f\n", 100.0 * t.peer_encoding / n);
#else
      printf("%8s\n", "-");
#endif
#ifdef RVQB_HAVE_CLD2
      if (&e == &encodings.front()) {
        EXPECT_GE(lang_share, peer_lang_share - MAX_POINTS_BELOW) << l.dir;
      }
#else
      (void)peer_lang_share;
#endif
    }
  }
#ifdef RVQB_HAVE_UCHARDET
  uchardet_delete(detector);
#endif
  free_d_string(enc);
  free_d_string(lang);
  free_chlangid_result(result, 0);
  free_chlangid_context(options, 0);
  free_chlangid(model, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
