// rvqb_speller WORDS DIR: makes a query speller from a word list, the files
// an index's -speller_config option names: DIR/speller.cfg (the
// configuration), DIR/base.qs (the stored query speller) and DIR/en.tsb (the
// speller of the words). WORDS holds one word a line, or "word<TAB>count"
// lines of which the word is taken. The configuration is loaded back before
// the tool says it is done, so files it reports are files the engine reads.
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "speller_stored.h"
#include "../common/tool_run.h"

namespace {

void print_usage(FILE* to) {
  fprintf(to,
          "usage: rvqb_speller WORDS DIR\n"
          "\n"
          "Makes a query speller from the word list WORDS (such as /usr/share/dict/words\n"
          "from the package wamerican): one word a line, or \"word<TAB>count\" lines of\n"
          "which the word is taken. Words are kept when made of the letters a-z, A-Z\n"
          "and ' - . only; the others are counted and skipped.\n"
          "\n"
          "Writes into the directory DIR (made when missing):\n"
          "  speller.cfg  the configuration to give an index as -speller_config\n"
          "  base.qs      the stored query speller it names\n"
          "  en.tsb       the speller of the words (suggestions within one edit of\n"
          "               the best)\n");
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// The words of the list at path, sorted and without repeats; false when it
// does not open or cannot be read.
bool read_words(const char* path, std::vector<std::string>& words, long& skipped) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  char* line = nullptr;
  size_t cap = 0;
  ssize_t n;
  while ((n = getline(&line, &cap, f)) >= 0) {
    std::string w(line, (size_t)n);
    size_t end = w.find_first_of("\t\r\n");
    if (end != std::string::npos) w.resize(end);
    if (w.empty()) continue;
    if (speller_files::spellable(w))
      words.push_back(w);
    else
      skipped++;
  }
  free(line);
  bool ok = !ferror(f);
  fclose(f);
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (tool_run::start("rvqb_speller", argc, argv, print_usage)) return 0;
  if (argc != 3) {
    print_usage(stderr);
    return 2;
  }
  const char* list = argv[1];
  const std::string dir = argv[2];
  tool_run::take_reports();

  std::vector<std::string> words;
  long skipped = 0;
  if (!read_words(list, words, skipped)) {
    fprintf(stderr, "rvqb_speller: %s: %s\n", list, strerror(errno ? errno : EIO));
    return 1;
  }
  if (words.empty()) {
    fprintf(stderr, "rvqb_speller: %s: no word made of the letters a-z, A-Z, ' - .\n", list);
    return 1;
  }
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    fprintf(stderr, "rvqb_speller: cannot make %s: %s\n", dir.c_str(), strerror(errno));
    return 1;
  }
  const std::string cfg = dir + "/speller.cfg", base = dir + "/base.qs", bundle = dir + "/en.tsb";
  speller_files::query_speller_files files;
  if (!speller_files::word_list_query_speller(words, files) || tool_run::errors) {
    fprintf(stderr, "rvqb_speller: no speller made\n");
    return 1;
  }
  if (!write_file(base, files.base) || !write_file(bundle, files.bundle) ||
      !write_file(cfg, std::vector<uint8_t>(files.config.begin(), files.config.end()))) {
    fprintf(stderr, "rvqb_speller: cannot write into %s: %s\n", dir.c_str(), strerror(errno));
    for (const std::string& p : {cfg, base, bundle}) unlink(p.c_str());
    return 1;
  }
  query_speller* qs = load_txt_query_speller(cfg.c_str());
  if (!qs || tool_run::errors) {
    fprintf(stderr, "rvqb_speller: %s does not load back\n", cfg.c_str());
    if (qs) free_query_speller(qs, (int32_t)qs->owner);
    return 1;
  }
  free_query_speller(qs, (int32_t)qs->owner);
  fprintf(stderr, "rvqb_speller: %zu words (%ld skipped) from %s; wrote %s\n", words.size(), skipped, list,
          cfg.c_str());
  return 0;
}
