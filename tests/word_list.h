// The lines of a word list file (Debian's wamerican for the dictionary tests
// and benchmarks), line ends removed and empty lines left out.
#pragma once
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

constexpr const char* WAMERICAN_WORD_LIST = "/usr/share/dict/american-english";

// Empty when the file cannot be opened.
inline std::vector<std::string> read_word_list(const char* path = WAMERICAN_WORD_LIST) {
  std::vector<std::string> words;
  FILE* f = fopen(path, "rb");
  if (!f) return words;
  char line[512];
  while (fgets(line, sizeof line, f)) {
    size_t n = strcspn(line, "\r\n");
    if (n) words.emplace_back(line, n);
  }
  fclose(f);
  return words;
}
