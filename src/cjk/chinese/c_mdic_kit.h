// A small Chinese multi-dictionary made in code, for the tests, the fuzz
// target and the allocation sweep: the words 中国, 中国人, 人民, 民 and 国,
// the info strings "12n,3v", "" and "7n", a frequency classifier and a
// grammar sub-tokenizer over letters, digits and punctuation.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/cjk_seg_workspace.h"
#include "cjk/chinese/classifier_holder.h"
#include "termlookup/classifier/classifier.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "base/dstrings/d_ustring.h"
#include "base/stream/stream.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace c_mdic_kit {

inline std::vector<uint16_t> units(const std::u16string& s) {
  std::vector<uint16_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

// A word automaton over 16-bit units: each word's final state carries its number.
inline fsobject* words_fso(const std::vector<std::pair<std::u16string, uint32_t>>& words) {
  fsobject* f = new_lattice_fso();
  f->addState(f);
  for (const auto& [w, v] : words) {
    std::vector<uint32_t> path(w.begin(), w.end());
    path.push_back(QB_LIST_END);
    add_path_fso(f, 0, path.data(), v);
  }
  return f;
}

// A grammar tokenizer with dashes, commas and stops as punctuation.
inline tokenizer_o* gram_sub_tokenizer() {
  std::string config = "ALPHABETIC=[A-Za-z]\nSEPERATOR=[.,\\-'?!]\nDIGIT=[0-9]\n";
  FILE* f = fmemopen((void*)config.data(), config.size(), "r");
  gram_tokenizer* g = build_from_config_gram_tokenizer(f);
  fclose(f);
  return g ? new_gram_tokenizer_o(g) : nullptr;
}

// A classifier of "term,info" lines.
inline classifier* classifier_of(const std::string& lines) {
  char path[] = "/tmp/rvqb_c_mdic_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "w");
  fputs(lines.c_str(), f);
  fclose(f);
  classifier* c = scan_info_in_filename_for_string(path, '/', ',', 0);
  unlink(path);
  return c;
}

inline const char* FREQUENCIES =
    "\xE4\xB8\xAD\xE5\x9B\xBD,500\n"              // 中国
    "\xE4\xB8\xAD\xE5\x9B\xBD\xE4\xBA\xBA,300\n"  // 中国人
    "\xE4\xBA\xBA\xE6\xB0\x91,800\n"              // 人民
    "\xE6\xB0\x91,50\n"                           // 民
    "\xE5\x9B\xBD,100\n";                         // 国

// The sample dictionary; with_parts adds the frequency classifier and the sub-tokenizer.
inline c_mdic* sample(bool with_parts = true) {
  fsobject* words = words_fso({{u"中国", 2}, {u"中国人", 4}, {u"人民", 4}, {u"民", 4}, {u"国", 2}});
  d_ustring* infos[3];
  const char* texts[3] = {"12n,3v", "", "7n"};
  for (int i = 0; i < 3; i++) {
    infos[i] = new_d_ustring(10);
    append_chars_d_ustring(infos[i], texts[i]);
  }
  c_mdic* d = new_c_mdic(words, infos, 3);
  for (d_ustring* s : infos) free_d_ustring(s);
  if (with_parts) {
    d->frequency = new_classifier_holder(classifier_of(FREQUENCIES));
    if (d->frequency) d->frequency->ref_count++;
    tokenizer_o* sub = gram_sub_tokenizer();
    set_tokenizer_o_c_mdic(d, sub);
  }
  return d;
}

// What the write slot writes: the kind word, then the body.
inline std::string stream_form(c_mdic* d) {
  FILE* f = tmpfile();
  write_uint32_stream(f, C_MDIC_KIND);
  write_c_mdic(f, d);
  std::string s;
  long n = ftell(f);
  rewind(f);
  s.resize(n > 0 ? (size_t)n : 0);
  if (n > 0 && fread(&s[0], 1, (size_t)n, f) != (size_t)n) s.clear();
  // Through the shared-object registry: the automaton writes its alphabet under a cookie.
  close_file_cookies(f);
  return s;
}

// The stream form of a new sample, which is released again.
inline std::string sample_stream_form(bool with_parts = true) {
  c_mdic* d = sample(with_parts);
  std::string s = stream_form(d);
  release_c_mdic(d, 0);
  return s;
}

}  // namespace c_mdic_kit
