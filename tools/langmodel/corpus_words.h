// The word lists of the language model, composed from a corpus of texts laid
// out as scripts/language_corpus.sh renders them, <dir>/<lang>/<half>/*.txt:
// each language's frequent words, their 8-bit form under the base code and
// their UTF-8 form under the UTF-8 code, and the identifier's model file
// around them. The model tool composes its models with these; the accuracy
// tests and benchmarks compose theirs from the train half with the same code.
#pragma once
#include <dirent.h>
#include <iconv.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "identifier_file.h"
#include "base/language_codes/language_codes.h"
#include "langid/language_id/language_id.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "base/dstring/d_string.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace lid_corpus {

// A language of the corpus: its directory (the short code), the legacy
// character set of its 8-bit form, whether it is written in Cyrillic letters,
// whether in Han or kana (else Latin letters).
struct language {
  const char* dir;
  const char* charset;
  bool cyrillic = false;
  bool cjk = false;
};
inline const std::vector<language>& languages() {
  static const std::vector<language> all = {
      {"en", "ISO-8859-1"}, {"de", "ISO-8859-1"}, {"fr", "ISO-8859-1"}, {"es", "ISO-8859-1"},
      {"it", "ISO-8859-1"}, {"nl", "ISO-8859-1"}, {"pt", "ISO-8859-1"}, {"sv", "ISO-8859-1"},
      {"da", "ISO-8859-1"}, {"fi", "ISO-8859-1"}, {"pl", "ISO-8859-2"}, {"cs", "ISO-8859-2"},
      {"hu", "ISO-8859-2"}, {"ru", "CP1251", true},     {"tr", "CP1254"},
  };
  return all;
}

// The languages of the language and encoding identifier's accuracy test:
// those above and the ones it places by their script alone.
inline const std::vector<language>& identifier_languages() {
  static const std::vector<language> all = [] {
    std::vector<language> v = languages();
    v.push_back({"ja", "", false, true});
    v.push_back({"zh_CN", "", false, true});
    v.push_back({"zh_TW", "", false, true});
    return v;
  }();
  return all;
}

// Frequent words kept per language.
constexpr size_t WORDS_PER_LANGUAGE = 3000;
// ASCII capitals to small letters; every other byte unchanged.
inline const uint8_t* byte_map() {
  static uint8_t map[256];
  for (int i = 0; i < 256; i++) map[i] = (uint8_t)(i >= 'A' && i <= 'Z' ? i + 32 : i);
  return map;
}

inline std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::string read_file(const std::string& path) {
  std::string s;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
  }
  return s;
}

// The words of text as the scorer sees them: the tokenizer's tokens through the byte map.
inline void count_words(std::unordered_map<std::string, uint32_t>& counts, const std::string& text,
                        tokenizer_o* t) {
  tkzo_state* s = t->new_state(t);
  const uint8_t* map = byte_map();
  for (tkzo_state* r = t->first_token(t, s, text.c_str()); r; r = t->next_token(t, s, text.c_str())) {
    std::string w(s->text->buf);
    if (w.empty() || (w[0] >= '0' && w[0] <= '9') || w.size() > 40) continue;
    for (char& c : w) c = (char)map[(uint8_t)c];
    counts[w]++;
  }
  t->free_state(t, s, 0);
}

// The 8-bit form of a UTF-8 word; "" when it has none.
inline std::string legacy_form(const std::string& word, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == (iconv_t)-1) return "";
  std::string out(word.size() * 2 + 4, '\0');
  char* in = (char*)word.data();
  size_t in_left = word.size(), out_left = out.size();
  char* o = &out[0];
  size_t r = iconv(cd, &in, &in_left, &o, &out_left);
  iconv_close(cd);
  if (r == (size_t)-1 || in_left) return "";
  out.resize(out.size() - out_left);
  return out;
}

// The languages of list (by default the word-list ones) that have both halves.
inline std::vector<language> present(const std::string& dir, const std::vector<language>& list = languages()) {
  std::vector<language> out;
  for (const language& l : list)
    if (!files_in(dir + "/" + l.dir + "/train").empty() && !files_in(dir + "/" + l.dir + "/test").empty())
      out.push_back(l);
  return out;
}

// The halves a model is composed from by default: the held-out half stays out.
inline const std::vector<std::string>& train_half() {
  static const std::vector<std::string> train = {"train"};
  return train;
}

// The text files of a language in the given halves, in name order per half.
inline std::vector<std::string> texts_of(const std::string& dir, const language& l,
                                         const std::vector<std::string>& halves) {
  std::vector<std::string> out;
  for (const std::string& h : halves)
    for (const std::string& f : files_in(dir + "/" + l.dir + "/" + h)) out.push_back(f);
  return out;
}

// The word lists of the given halves of langs. A word is kept for a language
// among its most frequent words there, unless another language uses it twice
// as often (untranslated English in other languages' pages, say).
// extra_charset, when given for a language, adds each word's form in that
// character set under the code extra_code(language).
inline lid_model::word_lists compose_lists(const std::string& dir, const std::vector<language>& langs, tokenizer_o* t,
                                           const char* (*extra_charset)(const language&) = nullptr,
                                           int32_t (*extra_code)(const language&) = nullptr,
                                           const std::vector<std::string>& halves = train_half()) {
  std::vector<std::unordered_map<std::string, uint32_t>> counts(langs.size());
  std::vector<double> totals(langs.size(), 0);
  std::unordered_map<std::string, double> best_share;
  for (size_t i = 0; i < langs.size(); i++) {
    for (const std::string& f : texts_of(dir, langs[i], halves)) count_words(counts[i], read_file(f), t);
    for (auto& c : counts[i]) totals[i] += c.second;
    for (auto& c : counts[i]) {
      double share = c.second / totals[i];
      double& best = best_share[c.first];
      if (share > best) best = share;
    }
  }
  lid_model::word_lists lists;
  for (size_t i = 0; i < langs.size(); i++) {
    const language& l = langs[i];
    int32_t base = get_language_code_from_name(l.dir);
    std::vector<std::pair<uint32_t, std::string>> ranked;
    for (auto& c : counts[i]) ranked.push_back({c.second, c.first});
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    if (ranked.size() > WORDS_PER_LANGUAGE) ranked.resize(WORDS_PER_LANGUAGE);
    for (auto& r : ranked) {
      if (r.first / totals[i] * 2 < best_share[r.second]) continue;
      std::string legacy = legacy_form(r.second, l.charset);
      if (!legacy.empty()) lists[legacy].push_back((uint32_t)base);
      lists[r.second].push_back((uint32_t)base + 150);
      const char* extra = extra_charset ? extra_charset(l) : nullptr;
      std::string other = extra ? legacy_form(r.second, extra) : std::string();
      if (!other.empty()) lists[other].push_back((uint32_t)extra_code(l));
    }
  }
  return lists;
}

}  // namespace lid_corpus

// The language and encoding identifier's model composed from a corpus.
namespace chl_corpus {

// Russian words are also listed in KOI8-R, under its own code.
constexpr int32_t RUSSIAN_KOI8R = 142;

inline const char* koi8_for_russian(const lid_corpus::language& l) { return strcmp(l.dir, "ru") == 0 ? "KOI8-R" : nullptr; }
inline int32_t koi8_code(const lid_corpus::language&) { return RUSSIAN_KOI8R; }

// ---- the CJK byte-pair tables

// The bytes of one character (UTF-8) in charset through glibc's iconv; empty
// when the charset lacks it.
inline std::string encoded(iconv_t cd, const std::string& ch) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buf[16];
  char* in = (char*)ch.data();
  size_t in_left = ch.size();
  char* out = buf;
  size_t out_left = sizeof buf;
  if (iconv(cd, &in, &in_left, &out, &out_left) == (size_t)-1 || in_left) return std::string();
  return std::string(buf, sizeof buf - out_left);
}

// The characters of UTF-8 text above U+00FF with their counts.
inline void count_characters(std::map<std::string, double>& counts, const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = (uint8_t)text[i];
    const size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (n == 3 && i + 3 <= text.size()) counts[text.substr(i, 3)] += 1;
    i += n;
  }
}

// Characters kept as a language's frequent ones.
constexpr size_t FREQUENT_CHARACTERS = 60;
// Frequent Hangul syllables (particles and endings): Korean has no corpus.
inline const char* const KOREAN_FREQUENT[] = {"이", "의", "는", "을", "를", "다", "에", "가", "한", "하",
                                              "고", "지", "로", "서", "기", "수", "사", "자", "대", "은"};

// The CJK class tables' file form from the character frequencies of the
// Japanese, simplified and traditional Chinese texts of the given halves,
// each character placed by its bytes in that language's legacy encodings
// (EUC-JP and Shift_JIS, GB2312, Big5) through glibc's iconv, and Korean
// from every Hangul syllable of EUC-KR. A pair's class says which languages
// write it; its frequent-character entry names the language whose frequent
// character it is; its encoding entries the encoding that gives it the more
// weight. Empty when the corpus holds none of the three languages.
inline std::string cjk_langmap(const std::string& dir, const std::vector<std::string>& halves) {
  struct source {
    const char* lang;
    const char* charset;
    int table;     // encoding table: 2 Chinese, 3 Japanese
    int32_t code;  // its value there
    int language;  // 0 Chinese, 1 Japanese
  };
  const source sources[] = {{"zh_CN", "GB2312", 2, 5, 0},
                            {"zh_TW", "BIG5", 2, 4, 0},
                            {"ja", "EUC-JP", 3, 1, 1},
                            {"ja", "SHIFT_JIS", 3, 0, 1}};
  // Per pair: weight by language (0-2) and by encoding value of tables 2 and 3.
  std::vector<double> weight(65536 * 3, 0.0), enc2(65536 * 6, 0.0), enc3(65536 * 2, 0.0);
  std::vector<int32_t> frequent(65536, -1);
  std::vector<double> frequent_weight(65536, 0.0);
  bool any = false;
  std::map<std::string, std::map<std::string, double>> by_lang;
  for (const source& src : sources) {
    std::map<std::string, double>& counts = by_lang[src.lang];
    if (counts.empty()) {
      for (const std::string& h : halves)
        for (const std::string& f : lid_corpus::files_in(dir + "/" + src.lang + "/" + h))
          count_characters(counts, lid_corpus::read_file(f));
    }
    if (counts.empty()) continue;
    any = true;
    double total = 0;
    for (const auto& c : counts) total += c.second;
    std::vector<std::pair<double, std::string>> ranked;
    for (const auto& c : counts) ranked.push_back({c.second, c.first});
    std::sort(ranked.rbegin(), ranked.rend());
    iconv_t cd = iconv_open(src.charset, "UTF-8");
    if (cd == (iconv_t)-1) continue;
    for (size_t r = 0; r < ranked.size(); r++) {
      const std::string bytes = encoded(cd, ranked[r].second);
      if (bytes.size() != 2) continue;
      const uint32_t pair = ((uint32_t)(uint8_t)bytes[0] << 8) | (uint8_t)bytes[1];
      const double w = ranked[r].first / total;
      weight[pair * 3 + src.language] += w;
      if (src.table == 2) enc2[pair * 6 + src.code] += w;
      else enc3[pair * 2 + src.code] += w;
      if (r < FREQUENT_CHARACTERS && w > frequent_weight[pair]) {
        frequent[pair] = src.language;
        frequent_weight[pair] = w;
      }
    }
    iconv_close(cd);
  }
  if (!any) return std::string();
  std::vector<bool> korean(65536, false);
  if (iconv_t cd = iconv_open("EUC-KR", "UTF-8"); cd != (iconv_t)-1) {
    for (uint32_t c = 0xAC00; c <= 0xD7A3; c++) {
      std::string ch;
      ch += (char)(0xE0 | (c >> 12));
      ch += (char)(0x80 | ((c >> 6) & 0x3F));
      ch += (char)(0x80 | (c & 0x3F));
      const std::string bytes = encoded(cd, ch);
      if (bytes.size() == 2) korean[((uint32_t)(uint8_t)bytes[0] << 8) | (uint8_t)bytes[1]] = true;
    }
    for (const char* ch : KOREAN_FREQUENT) {
      const std::string bytes = encoded(cd, ch);
      if (bytes.size() == 2) frequent[((uint32_t)(uint8_t)bytes[0] << 8) | (uint8_t)bytes[1]] = 2;
    }
    iconv_close(cd);
  }
  // Class of the set of languages {C, J, K} that write a pair.
  const int32_t CLASS_OF[8] = {7, 0, 1, 3, 2, 4, 5, 6};
  std::string out;
  chl_model::put_word(out, CJK_LANGMAP_TYPE);
  chl_model::put_word(out, 1);
  for (uint32_t i = 0; i < 256; i++) {
    for (int table = 0; table < 5; table++) {
      for (uint32_t j = 0; j < 256; j++) {
        const uint32_t pair = (i << 8) | j;
        int32_t v = -1;
        if (table == 0) {
          const int set = (weight[pair * 3] > 0 ? 1 : 0) | (weight[pair * 3 + 1] > 0 ? 2 : 0) | (korean[pair] ? 4 : 0);
          v = CLASS_OF[set];
        } else if (table == 1) {
          v = frequent[pair];
        } else if (table == 2) {
          const double gb = enc2[pair * 6 + 5], big5 = enc2[pair * 6 + 4];
          v = gb > big5 ? 5 : big5 > 0 ? 4 : -1;
        } else if (table == 3) {
          const double euc = enc3[pair * 2 + 1], sjis = enc3[pair * 2];
          v = euc > sjis ? 1 : sjis > 0 ? 0 : -1;
        } else if (korean[pair]) {
          v = 9;
        }
        chl_model::put_word(out, (uint32_t)v);
      }
    }
  }
  return out;
}

// The identifier's model file: word lists of the given halves (8-bit forms
// under the base code, UTF-8 forms under the UTF-8 code, Russian also in
// KOI8-R), both tokenizers taking every byte above 0x7F as a letter, bytes
// 0xC0-0xFF letters.
inline std::string compose_identifier(const std::string& dir, const std::vector<lid_corpus::language>& word_langs,
                                      const std::vector<std::string>& halves = lid_corpus::train_half()) {
  const char* letters = "[A-Za-z0-9\\x80-\\xFF]";
  tokenizer_o* t = new_charset_from_str_tokenizer_o(letters);
  chl_model::spec s;
  s.words = lid_corpus::compose_lists(dir, word_langs, t, koi8_for_russian, koi8_code, halves);
  s.tokenizer8_class = letters;
  s.tokenizer_utf8_class = letters;
  for (int c = 0xC0; c <= 0xFF; c++) s.letters[c] = 1;
  s.cjk_langmap = cjk_langmap(dir, halves);
  free_tokenizer_o(t, 0);
  return chl_model::compose(s);
}

}  // namespace chl_corpus
