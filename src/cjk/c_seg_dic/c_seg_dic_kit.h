// A small Chinese segmentation dictionary compiled from sources written into
// a directory, for the tests, the fuzz target and the allocation sweep: the
// words 中国 and 人民 (tags "n,v"), 中华人民 (compound "2/2|n/v"), 中华 ("Wx",
// a punctuation tag), the expression [0-9]+ (NUM) and a grammar sub-tokenizer.
#pragma once
#include <stdio.h>

#include <string>

#include "cjk/c_seg_dic/c_seg_dic.h"
#include "cjk/c_seg_dic/c_seg_dic_build.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "automata/at_l13/at_l13_list.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace c_seg_dic_kit {

inline void put(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// The sample compiled in dir (its sources and work files left there); split as given.
inline c_seg_dic* sample(const std::string& dir, uint32_t split = 0) {
  put(dir + "/words.txt", "中国,n\n中国,v\n人民,n\n人民,v\n中华人民,2/2|n/v\n中华,Wx\n");
  put(dir + "/regexes.txt", "[0-9]+,NUM\n");
  tokenizer_o* g = c_mdic_kit::gram_sub_tokenizer();
  save_tokenizer_o((dir + "/ascii.tok").c_str(), g);
  free_tokenizer_o(g, 0);
  set_quiet_builders(1);
  c_seg_dic* d = build_c_seg_dic((dir + "/words.txt").c_str(), nullptr, (dir + "/regexes.txt").c_str(),
                                 (dir + "/ascii.tok").c_str(), dir.c_str(), (dir + "/sorted.txt").c_str());
  set_quiet_builders(1);
  if (d) d->split = split;
  return d;
}

// The body write_c_seg_dic writes.
inline std::string body_of(c_seg_dic* d) {
  FILE* f = tmpfile();
  write_c_seg_dic(f, d);
  std::string s;
  long n = ftell(f);
  rewind(f);
  s.resize(n > 0 ? (size_t)n : 0);
  if (n > 0 && fread(&s[0], 1, (size_t)n, f) != (size_t)n) s.clear();
  close_file_cookies(f);
  return s;
}

// The body of a new sample, which is released again.
inline std::string sample_body(const std::string& dir, uint32_t split = 0) {
  c_seg_dic* d = sample(dir, split);
  std::string s = d ? body_of(d) : std::string();
  free_c_seg_dic(d, 0);
  return s;
}

}  // namespace c_seg_dic_kit
