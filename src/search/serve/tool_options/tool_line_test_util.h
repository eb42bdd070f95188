// A command line for the index tool's tests: the program name, then the
// given words, in an array of exactly argc pointers, so that AddressSanitizer
// catches any read past the last argument.
#pragma once
#include <stdint.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

struct tool_line {
  std::vector<std::string> words;
  std::unique_ptr<const char*[]> argv;
  int32_t argc = 0;

  tool_line(std::initializer_list<const char*> options)
      : tool_line(std::vector<std::string>(options.begin(), options.end())) {}
  explicit tool_line(const std::vector<std::string>& options) {
    words.push_back("index_tool");
    words.insert(words.end(), options.begin(), options.end());
    argc = (int32_t)words.size();
    argv.reset(new const char*[words.size()]);
    for (size_t i = 0; i < words.size(); i++) argv[i] = words[i].c_str();
  }
  tool_line(const tool_line& other)
      : tool_line(std::vector<std::string>(other.words.begin() + 1, other.words.end())) {}
  tool_line& operator=(const tool_line&) = delete;

  // The words after the program name, joined by blanks, for failure messages.
  std::string text() const {
    std::string t;
    for (size_t i = 1; i < words.size(); i++) t += (i > 1 ? " " : "") + words[i];
    return t;
  }
};
