// rvqb_thaidic [-p PUNCTUATION] WORDS OUT: makes a Thai tokenizer file (the
// file load_u_tokenizer_o reads) from a word list. WORDS is a UTF-8 text of
// one word a line, or a double-array trie as libdatrie writes it (a path
// ending in ".tri", such as libthai-data's /usr/share/libthai/thbrk.tri),
// whose keys are the words. The tokenizer is loaded back before the tool
// says it is done, so a file it reports is one the engine reads.
#include <datrie/trie.h>
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "automata/at_l13/at_l13_list.h"
#include "base/error/error.h"
#include "cjk/thai/thai_build.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "../common/tool_run.h"

namespace {

// The build reports every word whose lengths do not fit as a warning; those
// lines are left out.
bool length_mismatch(uint32_t code, const char* text) {
  return code == ERR_WARNING && text && strncmp(text, "length mismatch", 15) == 0;
}

void print_usage(FILE* to) {
  fprintf(to,
          "usage: rvqb_thaidic [-p PUNCTUATION] WORDS OUT\n"
          "\n"
          "Makes a Thai tokenizer file OUT from the word list WORDS: a UTF-8 text of\n"
          "one word a line (lines holding a comma are ignored), or a libdatrie trie\n"
          "(a path ending in .tri, such as /usr/share/libthai/thbrk.tri from the\n"
          "package libthai-data) whose keys are the words.\n"
          "\n"
          "  -p PUNCTUATION  a UTF-8 list of the sequences that end a piece of text,\n"
          "                  one a line; without it: . , ! ? ; : ( ) \" and U+0E2F.\n"
          "\n"
          "Load OUT with load_u_tokenizer_o and tokenize 16-bit text with the\n"
          "tokenizer's new state, first token and next token operations.\n");
}

bool ends_with(const std::string& s, const char* tail) {
  const size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += (char)c;
  } else if (c < 0x800) {
    out += (char)(0xC0 | (c >> 6));
    out += (char)(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += (char)(0xE0 | (c >> 12));
    out += (char)(0x80 | ((c >> 6) & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  } else {
    out += (char)(0xF0 | (c >> 18));
    out += (char)(0x80 | ((c >> 12) & 0x3F));
    out += (char)(0x80 | ((c >> 6) & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  }
}

// The keys of a libdatrie trie, one a line, into list; the number of words,
// or -1 when the trie does not open.
long trie_words(const char* path, FILE* list) {
  Trie* trie = trie_new_from_file(path);
  if (!trie) return -1;
  TrieState* root = trie_root(trie);
  TrieIterator* it = root ? trie_iterator_new(root) : nullptr;
  long count = 0;
  std::string line;
  while (it && trie_iterator_next(it)) {
    AlphaChar* key = trie_iterator_get_key(it);
    if (!key) continue;
    line.clear();
    for (const AlphaChar* k = key; *k; k++) append_utf8(line, *k);
    free(key);
    if (line.empty() || line.find(',') != std::string::npos) continue;
    line += '\n';
    fwrite(line.data(), 1, line.size(), list);
    count++;
  }
  if (it) trie_iterator_free(it);
  if (root) trie_state_free(root);
  trie_free(trie);
  return count;
}

bool write_text(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

// Removes the build's working files and the directory.
void remove_work(const std::string& dir) {
  for (const char* name : {"/words.txt", "/punctuation.txt", "/dic-templ.txt", "/dic-templ-sort.txt",
                           "/pre-dicnum.txt", "/dicnum.txt", "/punc-uni.txt"})
    unlink((dir + name).c_str());
  rmdir(dir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (tool_run::start("rvqb_thaidic", argc, argv, print_usage)) return 0;
  const char* punctuation = nullptr;
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "-p") == 0) {
    punctuation = argv[2];
    first = 3;
  }
  if (argc - first != 2) {
    print_usage(stderr);
    return 2;
  }
  const std::string words = argv[first], out = argv[first + 1];
  tool_run::skip_report = length_mismatch;
  tool_run::take_reports();
  set_quiet_builders(1);

  std::string dir;
  if (!tool_run::make_work_dir(&dir)) return 1;
  std::string list = words;
  if (ends_with(words, ".tri")) {
    list = dir + "/words.txt";
    FILE* f = fopen(list.c_str(), "wb");
    const long n = f ? trie_words(words.c_str(), f) : -1;
    if (f && fclose(f) != 0) tool_run::errors++;
    if (n <= 0) {
      fprintf(stderr, "rvqb_thaidic: %s: %s\n", words.c_str(), n < 0 ? "not a trie libdatrie reads" : "no word");
      remove_work(dir);
      return 1;
    }
    fprintf(stderr, "rvqb_thaidic: %ld words from %s\n", n, words.c_str());
  }
  std::string punct = punctuation ? punctuation : dir + "/punctuation.txt";
  if (!punctuation && !write_text(punct, ".\n,\n!\n?\n;\n:\n(\n)\n\"\n\u0E2F\n")) {
    fprintf(stderr, "rvqb_thaidic: cannot write %s\n", punct.c_str());
    remove_work(dir);
    return 1;
  }
  const int32_t r = build_thai_tokenizer(out.c_str(), list.c_str(), punct.c_str(), nullptr, dir.c_str(), nullptr);
  remove_work(dir);
  return tool_run::finish_tokenizer_file(out, r == 0, "tokenizer", "");
}
