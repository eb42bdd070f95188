// The language and encoding identifier's model file, as load_chlangid reads
// it: a word-list model, charset tokenizers, an optional empty character-map
// set, letter and blank tables and CJK tables whose every pair has class 7,
// laid out as the model file of the given version. The model tool writes its
// models with it; tests and fuzz seeds compose their fixtures with it too.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "word_list_file.h"
#include "encoding/chmap/chmap.h"
#include "langid/chlangid/chlangid.h"
#include "encoding/cjk_maps/cjk_dtcinfo.h"
#include "encoding/cjk_maps/cjk_langmap_tab.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace chl_model {

using lid_model::put_word;
using lid_model::written;

// A charset tokenizer's stream form inside a model (kind word and body).
inline std::string tokenizer_stream(const char* expression) {
  tokenizer_o* t = new_charset_from_str_tokenizer_o(expression);
  std::string file = written([&](FILE* f) { write_tokenizer_o(f, t); });
  free_tokenizer_o(t, 0);
  return file.size() >= 8 ? file.substr(8) : std::string();
}

// The class tables' file form: every pair of table 0 class `cls`, the rest 0.
inline std::string langmap_stream(uint32_t cls) {
  std::string out;
  put_word(out, CJK_LANGMAP_TYPE);
  put_word(out, 1);
  std::string row7, row0(1024, '\0');
  for (int i = 0; i < 256; i++) put_word(row7, cls);
  for (int i = 0; i < 256; i++) {
    out += row7;
    for (int j = 1; j < 5; j++) out += row0;
  }
  return out;
}

// The CJK tables' stored form with an empty escape hash (or the given keys),
// over the given class tables' file form (none: every pair of class 7).
inline std::string cjk_stream(uint32_t version = 1, const std::vector<std::pair<std::string, uint32_t>>& escapes = {},
                              const std::string& langmap = std::string()) {
  std::string out;
  put_word(out, CJK_DTCINFO_TYPE);
  put_word(out, version);
  out += langmap.empty() ? langmap_stream(7) : langmap;
  hash_string* h = new_hash_string(16, 0);
  for (const auto& e : escapes) set_hash_string(h, e.first.c_str(), e.second);
  static_hash_string* s = new_static_hash_string(h);
  out += written([&](FILE* f) { write_static_hash_string(f, s); });
  release_static_hash_string(s, 0);
  free_hash_string(h);
  return out;
}

inline std::string empty_chmap_stream() {
  chmap empty{};
  return written([&](FILE* f) { write_chmap(f, &empty); });
}

// Table of 256 bytes: ASCII letters, space and tab marked (letters); 160
// marked (blanks); the identity with 'A'-'Z' folded (byte map).
inline std::string letter_table() {
  std::string t(256, '\0');
  for (int c = 'A'; c <= 'Z'; c++) t[c] = t[c + 32] = 1;
  t[' '] = t['\t'] = 1;
  return t;
}

struct spec {
  uint32_t version = 4;
  lid_model::word_lists words{{"the", {3}}, {"le", {5}}, {"und", {4}}};
  bool tokenizer8 = true;
  bool tokenizer_utf8 = true;
  bool charmaps = true;
  bool cjk = true;
  uint32_t info = 7;
  // The two tokenizers' character classes and the letter table.
  const char* tokenizer8_class = "[A-Za-z0-9]";
  const char* tokenizer_utf8_class = "[A-Za-z0-9\\x80-\\xFF]";
  std::string letters = letter_table();
  // The CJK class tables' file form; empty: every pair of class 7.
  std::string cjk_langmap;
};
inline std::string blank_table() {
  std::string t(256, '\0');
  t[160] = 1;
  return t;
}
inline std::string byte_map_table() {
  std::string t(256, '\0');
  for (int c = 0; c < 256; c++) t[c] = (char)(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return t;
}

// The parts' offsets in the composed file, for cutting it in a given part.
struct layout {
  size_t letters = 0;
  size_t blanks = 0;
  size_t cjk = 0;
  size_t byte_map = 0;
};

inline std::string compose(const spec& s, layout* where = nullptr) {
  std::string out;
  put_word(out, 0x43484C31);  // first word: not checked
  put_word(out, CHLANGID_TYPE);
  put_word(out, CHLANGID_TYPE);
  put_word(out, s.version);
  put_word(out, s.info);
  out += lid_model::stored(lid_model::compose(s.words));
  if (s.version == 4) put_word(out, s.tokenizer8 ? 1 : CHLANGID_ABSENT);
  if (s.version != 4 || s.tokenizer8) out += tokenizer_stream(s.tokenizer8_class);
  if (s.version >= 3) {
    put_word(out, s.tokenizer_utf8 ? 1 : CHLANGID_ABSENT);
    if (s.tokenizer_utf8) out += tokenizer_stream(s.tokenizer_utf8_class);
    put_word(out, s.charmaps ? CHMAP_TAG : 0);
    if (s.charmaps) out += empty_chmap_stream();
  }
  layout l;
  l.letters = out.size();
  out += s.letters;
  l.blanks = out.size();
  out += blank_table();
  if (s.version == 4) put_word(out, s.cjk ? 1 : CHLANGID_ABSENT);
  l.cjk = out.size();
  if (s.version != 4 || s.cjk) out += cjk_stream(1, {}, s.cjk_langmap);
  l.byte_map = out.size();
  out += byte_map_table();
  if (where) *where = l;
  return out;
}

}  // namespace chl_model
