// Japanese sentences for the CJK benchmarks: the lines of the manpages-ja
// sources that hold Japanese text, groff requests and font escapes left out,
// at most max_sentences of them.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

inline std::vector<std::string> manpage_sentences(size_t max_sentences = 20000) {
  std::vector<std::string> out;
  FILE* p = popen("find /usr/share/man/ja -name '*.gz' 2>/dev/null | sort | head -2000 | xargs -r zcat 2>/dev/null", "r");
  if (!p) return out;
  char line[8192];
  while (out.size() < max_sentences && fgets(line, sizeof line, p)) {
    if (line[0] == '.' || line[0] == '\'') continue;
    std::string s;
    bool japanese = false;
    for (const char* c = line; *c && *c != '\n'; c++) {
      if (*c == '\\' && c[1] == 'f' && c[2]) {
        c += 2;
        continue;
      }
      if (*c == '\\' && c[1]) {
        c++;
        continue;
      }
      if ((unsigned char)*c >= 0x80) japanese = true;
      s.push_back(*c);
    }
    if (japanese) out.push_back(s);
  }
  while (fgetc(p) != EOF) {
  }
  pclose(p);
  return out;
}
