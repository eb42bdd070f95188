// Generated XML documents for the reader's tests and benchmark: nested
// elements (to a given depth) with names [A-Za-z][A-Za-z0-9._-]*, distinct
// quoted attributes, text, CDATA with "]" runs, comments and processing
// instructions. No references, no CR, no white space right after an end
// tag, an empty tag or a comment (the reader drops it there), and no CDATA
// next to another CDATA with only comments between (the reader joins them).
#pragma once
#include <stdint.h>
#include <string.h>

#include <random>
#include <string>

namespace nxml_docs {

struct generator {
  std::mt19937 rng;
  uint32_t max_depth = 12;
  uint32_t max_children = 5;
  explicit generator(uint32_t seed) : rng(seed) {}

  uint32_t below(uint32_t n) { return (uint32_t)(rng() % n); }

  std::string name() {
    static const char first[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const char rest[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";
    // Names from a small set so that queries find repeats.
    std::string s(1, first[below(6)]);
    uint32_t n = below(3);
    for (uint32_t i = 0; i < n; i++) s += rest[below(below(4) ? 10 : sizeof rest - 1)];
    return s;
  }

  std::string chars(const char* set, uint32_t min, uint32_t max) {
    std::string s;
    uint32_t n = min + below(max - min + 1);
    size_t k = strlen(set);
    for (uint32_t i = 0; i < n; i++) s += set[below((uint32_t)k)];
    return s;
  }

  // Text that does not start with white space.
  std::string text() {
    std::string s = chars("abcdefghijklmnopqrstuvwxyz0123456789", 1, 1);
    return s + chars("abcdefgh ijklmn\nopq\trs>=\"'/.,;:!?()0123456789", 0, 30);
  }

  std::string cdata() {
    std::string s;
    uint32_t parts = 1 + below(4);
    for (uint32_t i = 0; i < parts; i++) {
      if (below(2)) s += chars("]", 1, 3);
      s += chars("abcxyz <&\"'\n01", 1, 6);
    }
    if (below(3) == 0) s += chars("]", 1, 2);
    return "<![CDATA[" + s + "]]>";
  }

  std::string comment() { return "<!--" + chars("abc xyz<>&'\"", 0, 12) + "x-->"; }
  std::string pi() { return "<?pi" + chars("abc", 1, 3) + " " + chars("abc xyz=\"'<>", 0, 10) + "?>"; }

  std::string element(uint32_t depth) {
    std::string n = name();
    std::string s = "<" + n;
    uint32_t attributes = below(4);
    std::string used;
    for (uint32_t i = 0; i < attributes; i++) {
      std::string a = name();
      if (used.find("|" + a + "|") != std::string::npos) continue;
      used += "|" + a + "|";
      char q = below(2) ? '"' : '\'';
      std::string v = below(5) ? chars("abcxyz0123-_.:", 1, 6) : chars("abc xyz", 0, 5);
      s += (below(2) ? " " : "\n ") + a + "=" + q + v + q;
    }
    if (depth >= max_depth || below(5) == 0) return s + (below(2) ? "/>" : " />");
    s += ">";
    // What the last item was: 0 start tag, 1 text, 2 element or comment,
    // 3 CDATA, 4 processing instruction.
    int last = 0;
    uint32_t items = below(max_children + 1);
    for (uint32_t i = 0; i < items; i++) {
      switch (below(6)) {
        case 0:
        case 1:
          if (last == 1) break;
          s += text();
          last = 1;
          break;
        case 2:
        case 3:
          s += element(depth + 1);
          last = 2;
          break;
        case 4:
          if (last == 3) break;
          s += cdata();
          last = 3;
          break;
        default:
          if (last == 3) break;
          s += below(2) ? comment() : pi();
          last = s.back() == '>' && s[s.size() - 2] == '-' ? 2 : 4;
          break;
      }
    }
    return s + "</" + n + ">";
  }

  std::string document() {
    std::string s;
    if (below(2)) s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (below(3) == 0) s += "<!-- head -->\n";
    return s + element(0);
  }
};

}  // namespace nxml_docs
