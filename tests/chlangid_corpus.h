// The language and encoding identifier's model for the language corpus, shared
// by its accuracy test and its benchmark.
#pragma once
#include <string.h>

#include <string>
#include <vector>

#include "chlangid_model.h"
#include "language_corpus.h"

namespace chl_corpus {

// Russian words are also listed in KOI8-R, under its own code.
constexpr int32_t RUSSIAN_KOI8R = 142;

inline const char* koi8_for_russian(const lid_corpus::language& l) { return strcmp(l.dir, "ru") == 0 ? "KOI8-R" : nullptr; }
inline int32_t koi8_code(const lid_corpus::language&) { return RUSSIAN_KOI8R; }

// The model: word lists of the train halves (8-bit forms under the base code,
// UTF-8 forms under the UTF-8 code, Russian also in KOI8-R), both tokenizers
// taking every byte above 0x7F as a letter, bytes 0xC0-0xFF letters.
inline std::string compose_identifier(const std::string& dir, const std::vector<lid_corpus::language>& word_langs) {
  const char* letters = "[A-Za-z0-9\\x80-\\xFF]";
  tokenizer_o* t = new_charset_from_str_tokenizer_o(letters);
  chl_model::spec s;
  s.words = lid_corpus::compose_lists(dir, word_langs, t, koi8_for_russian, koi8_code);
  s.tokenizer8_class = letters;
  s.tokenizer_utf8_class = letters;
  for (int c = 0xC0; c <= 0xFF; c++) s.letters[c] = 1;
  free_tokenizer_o(t, 0);
  return chl_model::compose(s);
}

}  // namespace chl_corpus
