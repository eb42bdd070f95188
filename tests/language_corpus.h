// The language-identification corpus of the accuracy test and the benchmark:
// texts rendered by scripts/language_corpus.sh into <dir>/<lang>/{train,test},
// a word-list model composed from the train half by the model tool's composer
// (tools/langmodel) and the paragraphs of the test half.
#pragma once
#include <string.h>

#include <string>
#include <vector>

#include "../tools/langmodel/corpus_words.h"
#include "language_id_model.h"

namespace lid_corpus {

// The word-list model of the train halves of langs.
inline language_id* compose_model(const std::string& dir, const std::vector<language>& langs, tokenizer_o* t) {
  return lid_model::model(compose_lists(dir, langs, t), true);
}

// A paragraph: consecutive lines of at least this many bytes.
constexpr size_t PARAGRAPH_BYTES = 250;
// Running text: at least this share of a paragraph's blank-separated pieces are words.
constexpr double WORD_SHARE = 2.0 / 3.0;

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
