// A small Japanese multi-dictionary made in code, for the tests, the fuzz
// target and the allocation sweep: an EUC table of three pairs, the words
// 食べた, 食, 年 and 学校 over the entries "0;NP|ROOT" and "1る;VSN|ROOT",
// frequency, compound, filter and normalization classifiers and a grammar
// sub-tokenizer; and the writer of the older versions 1 and 2.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/euc_jp/euc_table.h"
#include "cjk/j_mdic/j_mdic.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_ustring.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace j_mdic_kit {

inline const char* EUC_TEXT =
    "0xA1A1\t0x2121\t0x3000\t# IDEOGRAPHIC SPACE\n"
    "0xBFA9\t0x3F29\t0x98DF\t# eat\n"
    "0xC7AF\t0x472F\t0x5E74\t# year\n"
    "EOF";

inline euc_table* euc_sample() {
  FILE* f = fmemopen((void*)EUC_TEXT, strlen(EUC_TEXT), "r");
  euc_table* t = read_text_euc_table(f);
  fclose(f);
  return t;
}

inline const char16_t* ENTRIES[] = {u"0;NP|ROOT", u"1る;VSN|ROOT"};

// A dictionary over words (number v names entry v - 2) and entry texts.
inline j_mdic* dictionary(const std::vector<std::pair<std::u16string, uint32_t>>& words,
                          const std::vector<std::u16string>& entries) {
  fsobject* fso = c_mdic_kit::words_fso(words);
  ptr_array* a = new_ptr_array(4);
  for (uint32_t i = 0; i < entries.size(); i++) {
    d_ustring* s = new_d_ustring(10);
    std::vector<uint16_t> u = c_mdic_kit::units(entries[i]);
    set_d_ustring(s, u.data());
    set_ptr_array(a, i, s);
  }
  euc_table* euc = euc_sample();
  j_mdic* d = new_j_mdic(fso, a, (uint32_t)entries.size(), euc);
  for (uint32_t i = 0; i < entries.size(); i++) free_d_ustring((d_ustring*)get_ptr_array(a, i));
  free_array(a);
  release_euc_table(euc);
  return d;
}

inline classifier_holder* holder(const std::string& lines) {
  classifier_holder* h = new_classifier_holder(c_mdic_kit::classifier_of(lines));
  if (h) h->ref_count++;
  return h;
}

// The sample; with_parts adds the four classifiers and the sub-tokenizer.
inline j_mdic* sample(bool with_parts = true) {
  j_mdic* d = dictionary({{u"食べた", 3}, {u"食", 2}, {u"年", 2}, {u"学校", 2}}, {ENTRIES[0], ENTRIES[1]});
  if (d && with_parts) {
    d->frequency = holder("\xE9\xA3\x9F\xE3\x81\xB9\xE3\x81\x9F,3500\n\xE5\xB9\xB4,20000\n");
    d->compound = holder("\xE5\xAD\xA6\xE6\xA0\xA1,school\n");
    d->filter = holder("\xE5\xB9\xB4,xxxxx2\n\xE5\xAD\xA6\xE6\xA0\xA1,ab\n");
    d->normalization = holder("\xE9\xA3\x9F\xE3\x81\xB9\xE3\x82\x8B,\xE9\xA3\x9F\xE3\x81\xB9\xE3\x81\x9F,"
                              "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x81\xA6\n");
    d->sub_tokenizer = c_mdic_kit::gram_sub_tokenizer();
    if (d->sub_tokenizer) d->sub_tokenizer->ref_count++;
  }
  return d;
}

inline std::string contents(FILE* f) {
  std::string s;
  long n = ftell(f);
  rewind(f);
  s.resize(n > 0 ? (size_t)n : 0);
  if (n > 0 && fread(&s[0], 1, (size_t)n, f) != (size_t)n) s.clear();
  return s;
}

// write_j_mdic's output.
inline std::string written(j_mdic* d) {
  FILE* f = tmpfile();
  write_j_mdic(f, d);
  std::string s = contents(f);
  close_file_cookies(f);
  return s;
}

// The form of version 1 (entries as big-endian lines, no positions; with
// flip, a 0xFFFE unit after the first entry turns the rest little-endian) or
// version 2 (lengths and units, then the frequency and compound positions).
inline std::string older_form(j_mdic* d, uint32_t version, bool flip = false) {
  FILE* f = tmpfile();
  write_uint32_stream(f, J_MDIC_TAG);
  write_uint32_stream(f, version);
  write_euc_table(f, d->euc);
  write_uint32_stream(f, J_MDIC_DICTIONARY_MARK);
  FSO_write(d->words, f);
  write_uint32_stream(f, d->entry_count);
  bool little = false;
  for (uint32_t i = 0; i < d->entry_count; i++) {
    const d_ustring* e = d->entries[i];
    if (version == 2) {
      write_uint32_stream(f, e->length);
      for (uint32_t k = 0; k < e->length; k++) write_uint16_stream(f, e->units[k]);
      continue;
    }
    auto unit = [&](uint16_t u) {
      if (little)
        write_uint16_stream(f, u);
      else {
        fputc(u >> 8, f);
        fputc(u & 0xFF, f);
      }
    };
    if (i == 0) unit(0xFEFF);
    for (uint32_t k = 0; k < e->length; k++) unit(e->units[k]);
    unit(i % 2 ? 0x000A : 0x000D);
    unit(0x000A);
    if (i == 0 && flip) {
      unit(0xFFFE);
      little = true;
    }
  }
  if (version == 2) {
    for (classifier_holder* h : {d->frequency, d->compound}) {
      if (!h) {
        write_uint32_stream(f, QB_ABSENT);
        continue;
      }
      write_uint32_stream(f, J_MDIC_CLASSIFIER_MARK);
      write_classifier_holder(f, h);
    }
  }
  std::string s = contents(f);
  close_file_cookies(f);
  return s;
}

}  // namespace j_mdic_kit
