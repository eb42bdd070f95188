// Words for the speller benchmarks: the word list, the plain lower-case words
// worth misspelling, and a misspelling one edit away.
#pragma once

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

inline std::vector<std::string> word_list(const char* path = "/usr/share/dict/american-english") {
  std::vector<std::string> v;
  std::ifstream in(path);
  std::string w;
  while (std::getline(in, w))
    if (!w.empty()) v.push_back(w);
  return v;
}

inline bool lower_word(const std::string& w) {
  return w.size() >= 3 && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// A word one edit away from src (a deletion, insertion, substitution or
// transposition after the first letter).
inline std::string misspell(const std::string& src, std::mt19937& rng) {
  const char letters[] = "abcdefghijklmnopqrstuvwxyz";
  std::string w = src;
  size_t at = 1 + rng() % (w.size() - 1);
  switch (rng() % 4) {
    case 0: w.erase(at, 1); break;
    case 1: w.insert(at, 1, letters[rng() % 26]); break;
    case 2: w[at] = letters[rng() % 26]; break;
    default: std::swap(w[at - 1], w[at]); break;
  }
  return w;
}
