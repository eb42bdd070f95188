// The language-identification corpus of the accuracy test and the benchmark:
// texts rendered by scripts/language_corpus.sh into <dir>/<lang>/{train,test},
// a word-list model composed from the train half (each language's frequent
// words: their 8-bit form under the base code, their UTF-8 form under the
// UTF-8 code) and the paragraphs of the test half.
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

#include "language_id_model.h"
#include "qbltk/language_id/language_codes.h"
#include "qbltk/language_id/language_id.h"
#include "qbltk/tokenizer_o_2/tokenizer_o_2.h"
#include "qbtkzo/tokenizer_o/tkzo_state.h"
#include "qbtkzo/tokenizer_o/tokenizer_ops.h"
#include "qbstd/dstring/d_string.h"
#include "qbuni/u_tokenizer_o/tokenizer_o.h"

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
// A paragraph: consecutive lines of at least this many bytes.
constexpr size_t PARAGRAPH_BYTES = 250;
// Running text: at least this share of a paragraph's blank-separated pieces are words.
constexpr double WORD_SHARE = 2.0 / 3.0;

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

// The word lists of the train halves of langs. A word is kept for a language
// among its most frequent words there, unless another language uses it twice
// as often (untranslated English in other languages' pages, say).
// extra_charset, when given for a language, adds each word's form in that
// character set under the code extra_code(language).
inline lid_model::word_lists compose_lists(const std::string& dir, const std::vector<language>& langs, tokenizer_o* t,
                                           const char* (*extra_charset)(const language&) = nullptr,
                                           int32_t (*extra_code)(const language&) = nullptr) {
  std::vector<std::unordered_map<std::string, uint32_t>> counts(langs.size());
  std::vector<double> totals(langs.size(), 0);
  std::unordered_map<std::string, double> best_share;
  for (size_t i = 0; i < langs.size(); i++) {
    for (const std::string& f : files_in(dir + "/" + langs[i].dir + "/train")) count_words(counts[i], read_file(f), t);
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

// The word-list model of the train halves of langs.
inline language_id* compose_model(const std::string& dir, const std::vector<language>& langs, tokenizer_o* t) {
  return lid_model::model(compose_lists(dir, langs, t), true);
}

// A piece of text between blanks is a word when, its leading and trailing
// punctuation aside, it is letters (ASCII ones or any non-ASCII character)
// with at most inner hyphens and apostrophes: "--help", "/etc/passwd",
// "%P2", "[-mcpu=cpu]" and "i32*" are not.
inline bool is_word(const std::string& piece) {
  size_t b = 0, e = piece.size();
  while (b < e && strchr("([{\"'`<*", piece[b])) b++;
  while (e > b && strchr(")]}\"'.,;:!?>*", piece[e - 1])) e--;
  if (b == e) return false;
  for (size_t i = b; i < e; i++) {
    uint8_t c = (uint8_t)piece[i];
    bool letter = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool inner = (c == '-' || c == '\'') && i > b && i + 1 < e;
    if (!letter && !inner) return false;
  }
  return true;
}

// A printf conversion ("%s", "%5u", "%lu:") stands for a word a program fills
// in: message catalogues are full of them, and they count neither way.
inline bool is_placeholder(const std::string& piece) {
  size_t i = 0;
  while (i < piece.size() && strchr("([{\"'`", piece[i])) i++;
  if (i >= piece.size() || piece[i] != '%') return false;
  i++;
  while (i < piece.size() && strchr("0123456789.-+#lhzjt", piece[i])) i++;
  return i < piece.size() && strchr("sdiuxXcpfgeo", piece[i]);
}

// Whether p is running text in the script of l rather than option lists,
// code, addresses or tables (no language's text; peers tend to answer
// English for it), or text wholly in another script (a Latin-letter
// paragraph labelled Russian, say). One rule for every language.
inline bool is_running_text(const std::string& p, const language& l) {
  size_t pieces = 0, words = 0, own = 0;
  for (size_t at = 0; at < p.size();) {
    size_t b = p.find_first_not_of(" \t\n", at);
    if (b == std::string::npos) break;
    size_t e = p.find_first_of(" \t\n", b);
    if (e == std::string::npos) e = p.size();
    std::string piece = p.substr(b, e - b);
    if (!is_placeholder(piece)) {
      pieces++;
      if (is_word(piece)) words++;
    }
    at = e;
  }
  for (size_t i = 0; i < p.size(); i++) {
    uint8_t c = (uint8_t)p[i];
    // Cyrillic letters are the UTF-8 sequences led by D0-D3 (U+0400-U+04FF);
    // kana and Han the ones led by E3-E9 (U+3000-U+9FFF).
    if (l.cjk ? (c >= 0xE3 && c <= 0xE9)
              : l.cyrillic ? (c >= 0xD0 && c <= 0xD3) : ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
      own++;
  }
  return own > 0 && pieces > 0 && words >= WORD_SHARE * pieces;
}

// The paragraphs of the test half of lang: runs of lines of PARAGRAPH_BYTES or
// more that are running text in the script of lang.
// set_aside, when given, counts the paragraphs left out by that rule.
inline std::vector<std::string> paragraphs(const std::string& dir, const language& l, size_t most,
                                           size_t* set_aside = nullptr) {
  std::vector<std::string> out;
  for (const std::string& f : files_in(dir + "/" + l.dir + "/test")) {
    std::string text = read_file(f), p;
    size_t at = 0;
    while (at < text.size() && out.size() < most) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      p += line + "\n";
      if (p.size() >= PARAGRAPH_BYTES) {
        if (is_running_text(p, l)) out.push_back(p);
        else if (set_aside) (*set_aside)++;
        p.clear();
      }
    }
    if (out.size() >= most) break;
  }
  return out;
}

}  // namespace lid_corpus
