// rvqb_chinesedic WORDS OUT: makes a Chinese segmentation dictionary file
// (kind 12354039, the file load_u_tokenizer_o reads) from a word list. WORDS
// holds one word a line, either "word,tag" or "word frequency tag" (the form
// of jieba's dict.txt, /usr/lib/python3/dist-packages/jieba/dict.txt from the
// package python3-jieba; the frequency is not used). Runs of ASCII letters,
// digits and their separators are cut by a small gram tokenizer the tool
// makes. The dictionary is loaded back before the tool says it is done.
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "automata/at_l13/at_l13_list.h"
#include "base/error/error.h"
#include "cjk/c_seg_dic/c_seg_dic.h"
#include "cjk/c_seg_dic/c_seg_dic_build.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "../common/tool_run.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

void print_usage(FILE* to) {
  fprintf(to,
          "usage: rvqb_chinesedic WORDS OUT\n"
          "\n"
          "Makes a Chinese segmentation dictionary OUT from the UTF-8 word list WORDS:\n"
          "one word a line, as \"word,tag\" or as \"word frequency tag\" (jieba's\n"
          "dict.txt, /usr/lib/python3/dist-packages/jieba/dict.txt from the package\n"
          "python3-jieba). A word without a tag gets the tag x.\n"
          "\n"
          "Load OUT with load_u_tokenizer_o and tokenize 16-bit text with the\n"
          "tokenizer's new state, first token and next token operations.\n");
}

// The ASCII sub-tokenizer: letters, digits and the separators inside words.
const char* const GRAM_CONFIG = "ALPHABETIC=[A-Za-z]\nSEPERATOR=[.,\\-'?!]\nDIGIT=[0-9]\n";

// WORDS as "word,tag" lines into out; the number of words, or -1 when WORDS
// does not open.
long convert(const char* words, FILE* out) {
  FILE* in = fopen(words, "rb");
  if (!in) return -1;
  char* line = nullptr;
  size_t room = 0;
  long count = 0;
  ssize_t n;
  while ((n = getline(&line, &room, in)) >= 0) {
    std::string l(line, (size_t)n);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    if (l.empty()) continue;
    std::string word, tag;
    const size_t comma = l.find(',');
    if (comma != std::string::npos) {
      word = l.substr(0, comma);
      tag = l.substr(comma + 1);
    } else {
      const size_t space = l.find(' ');
      word = l.substr(0, space);
      const size_t last = l.rfind(' ');
      if (space != std::string::npos && last != space) tag = l.substr(last + 1);
    }
    if (word.empty() || word.find(',') != std::string::npos) continue;
    // A word without a tag gets "x". (Printed, not assigned: g++ 12 warns on
    // assigning a literal to a string here, -Wrestrict, wrongly.)
    fprintf(out, "%s,%s\n", word.c_str(), tag.empty() ? "x" : tag.c_str());
    count++;
  }
  free(line);
  fclose(in);
  return count;
}

void remove_work(const std::string& dir) {
  for (const char* name : {"/words.txt", "/ascii.tok", "/sorted.txt", "/tmp.combined.txt", "/tmp.combined.sort.txt"})
    unlink((dir + name).c_str());
  rmdir(dir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (tool_run::start("rvqb_chinesedic", argc, argv, print_usage)) return 0;
  if (argc != 3) {
    print_usage(stderr);
    return 2;
  }
  tool_run::take_reports();
  set_quiet_builders(1);
  std::string dir;
  if (!tool_run::make_work_dir(&dir)) return 1;
  const std::string list = dir + "/words.txt", ascii = dir + "/ascii.tok";
  FILE* f = fopen(list.c_str(), "wb");
  const long n = f ? convert(argv[1], f) : -1;
  if (f && fclose(f) != 0) tool_run::errors++;
  if (n <= 0) {
    fprintf(stderr, "rvqb_chinesedic: %s: %s\n", argv[1], n < 0 ? strerror(errno) : "no word");
    remove_work(dir);
    return 1;
  }
  FILE* config = fmemopen((void*)GRAM_CONFIG, strlen(GRAM_CONFIG), "r");
  gram_tokenizer* g = config ? build_from_config_gram_tokenizer(config) : nullptr;
  if (config) fclose(config);
  tokenizer_o* sub = g ? new_gram_tokenizer_o(g) : nullptr;
  const bool saved = sub && save_tokenizer_o(ascii.c_str(), sub) == 1;
  if (sub) free_tokenizer_o(sub, 0);
  c_seg_dic* d = saved ? build_c_seg_dic(list.c_str(), nullptr, nullptr, ascii.c_str(), dir.c_str(),
                                         (dir + "/sorted.txt").c_str())
                       : nullptr;
  const bool written = d && save_c_seg_dic(argv[2], d) == 0;
  free_c_seg_dic(d, 0);
  remove_work(dir);
  return tool_run::finish_tokenizer_file(argv[2], written, "dictionary",
                                        std::to_string(n) + " words from " + argv[1] + "; ");
}
