// Writes the public C header of the entry table from the slot list and the
// engine's own declarations, read as text: for every slot operation its
// RVQB_SLOT_<op> constant, the comment of its declaration and a
// function-pointer typedef with the declaration's parameter names; the
// engine constants that constants.list names; and the slots that hold no
// operation. The C spelling of each type is worked out here from the
// headers' struct, enum and typedef declarations; rvqb_header_check then
// compiles every typedef against the engine's declaration, so a spelling
// this reader gets wrong stops the build there.
//
//   gen_header [-strict] [-comments[=PENDING] | -write-pending=PENDING]
//              SRC_DIR PROLOGUE CONSTANTS_LIST OUT [CHECK_INC] [DEPFILE]
//
// -comments checks that every published comment stands alone (exit status 4
// listing the faults that PENDING does not list); -write-pending writes the
// faults found as PENDING.
// CHECK_INC receives a static_assert per published constant for the check;
// DEPFILE lists every file read. Operations whose declaration has no comment
// are counted on standard error; with -strict they are listed and the exit
// status is 3 (the header is written all the same).
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- reading files

bool read_whole(const std::string& path, std::string* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  out->clear();
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  fclose(f);
  return true;
}

std::vector<std::string> g_errors;

void fail(const std::string& where, const std::string& what) { g_errors.push_back(where + ": " + what); }

// ---- tokens

enum tok_kind { T_IDENT, T_NUMBER, T_STRING, T_PUNCT };

struct token {
  tok_kind kind;
  std::string text;
  int line;
};

using tokens = std::vector<token>;

bool is(const token& t, const char* text) { return t.text == text; }

struct header_text {
  std::string path;  // relative to SRC_DIR
  tokens toks;
  std::map<int, std::string> comment_only;  // line -> text of a line holding only a comment
  std::map<int, std::string> trailing;      // line -> comment after code on that line
  std::set<int> code_lines;
};

// Comment text without its markers and surrounding blanks.
std::string comment_body(const std::string& raw) {
  std::string s = raw;
  size_t a = s.find_first_not_of(" \t/*!");
  if (a == std::string::npos) return "";
  s = s.substr(a);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '*' || s.back() == '/')) s.pop_back();
  return s;
}

void lex(const std::string& src, header_text* h) {
  size_t i = 0, n = src.size();
  int line = 1;
  bool line_start = true;  // only blanks so far on this line
  std::map<int, std::string> comments;
  auto add_comment = [&](int at, const std::string& text) {
    std::string& c = comments[at];
    if (!c.empty()) c += " ";
    c += text;
  };
  while (i < n) {
    char c = src[i];
    if (c == '\n') {
      line++, i++, line_start = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      i++;
      continue;
    }
    if (c == '#' && line_start) {  // a preprocessor line, with its continuations
      while (i < n && src[i] != '\n') {
        if (src[i] == '\\' && i + 1 < n && src[i + 1] == '\n') line++, i++;
        i++;
      }
      continue;
    }
    line_start = false;
    if (c == '/' && i + 1 < n && src[i + 1] == '/') {
      size_t e = src.find('\n', i);
      if (e == std::string::npos) e = n;
      add_comment(line, comment_body(src.substr(i + 2, e - i - 2)));
      i = e;
      continue;
    }
    if (c == '/' && i + 1 < n && src[i + 1] == '*') {
      size_t e = src.find("*/", i + 2);
      if (e == std::string::npos) e = n;
      size_t from = i + 2;
      for (size_t k = from; k < e; k++) {
        if (src[k] == '\n') {
          add_comment(line, comment_body(src.substr(from, k - from)));
          line++;
          from = k + 1;
        }
      }
      add_comment(line, comment_body(src.substr(from, e - from)));
      i = e + 2;
      continue;
    }
    token t{T_PUNCT, "", line};
    if (isalpha((unsigned char)c) || c == '_') {
      size_t s = i;
      while (i < n && (isalnum((unsigned char)src[i]) || src[i] == '_')) i++;
      t.kind = T_IDENT;
      t.text = src.substr(s, i - s);
      // Raw strings: R"delim( ... )delim".
      if (i < n && src[i] == '"' && (t.text == "R" || t.text == "u8R" || t.text == "LR")) {
        size_t open = src.find('(', i);
        std::string delim = src.substr(i + 1, open - i - 1);
        size_t close = src.find(")" + delim + "\"", open);
        for (size_t k = i; k < close && k < n; k++) line += src[k] == '\n';
        i = close == std::string::npos ? n : close + delim.size() + 2;
        t.kind = T_STRING;
        t.text = "\"\"";
      }
    } else if (isdigit((unsigned char)c) || (c == '.' && i + 1 < n && isdigit((unsigned char)src[i + 1]))) {
      size_t s = i;
      while (i < n && (isalnum((unsigned char)src[i]) || src[i] == '.' || src[i] == '\'' ||
                       ((src[i] == '+' || src[i] == '-') && (src[i - 1] == 'e' || src[i - 1] == 'E'))))
        i++;
      t.kind = T_NUMBER;
      t.text = src.substr(s, i - s);
    } else if (c == '"' || c == '\'') {
      size_t s = i++;
      while (i < n && src[i] != c) {
        if (src[i] == '\\') i++;
        i++;
      }
      i++;
      t.kind = T_STRING;
      t.text = src.substr(s, i - s);
    } else if (src.compare(i, 3, "...") == 0) {
      t.text = "...", i += 3;
    } else if (src.compare(i, 2, "::") == 0) {
      t.text = "::", i += 2;
    } else if (src.compare(i, 2, "<<") == 0 || src.compare(i, 2, ">>") == 0) {
      t.text = src.substr(i, 2), i += 2;
    } else {
      t.text = std::string(1, c), i++;
    }
    h->code_lines.insert(t.line);
    h->toks.push_back(t);
  }
  for (auto& [at, text] : comments) {
    if (h->code_lines.count(at))
      h->trailing[at] = text;
    else
      h->comment_only[at] = text;
  }
}

// ---- what the headers declare

struct func_decl {
  std::string name;
  tokens ret;                  // return type, specifiers dropped
  std::vector<tokens> params;  // each parameter's tokens, default values dropped
  bool variadic = false;
  std::string comment;
  std::string where;  // path:line
};

enum type_kind { K_STRUCT, K_UNION, K_ENUM, K_ALIAS };

struct type_decl {
  type_kind kind;
  tokens def;       // enum: the underlying type; alias: the declaration with the name
  size_t name_at;   // alias: index of the declared name in def
  std::string where;
};

struct constant_decl {
  std::string name;
  long long value;
  int group;    // the enumeration it belongs to
  int ordinal;  // order of declaration
  std::string comment;
  std::string where;
};

std::map<std::string, func_decl> g_funcs;
std::map<std::string, type_decl> g_types;
std::map<std::string, constant_decl> g_constants;

const std::set<std::string> k_skip_words = {"inline", "static", "extern", "constexpr", "consteval", "constinit",
                                             "noexcept", "explicit", "virtual", "__inline", "__restrict",
                                             "__restrict__", "restrict", "register", "thread_local"};

std::string join_comment(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& l : lines) {
    if (l.empty()) continue;
    if (!out.empty()) out += " ";
    out += l;
  }
  return out;
}

struct header_scan {
  header_text* h;
  // A declaration ending on a line: the name its group's comment was written
  // for, its own name, and that comment.
  struct group_entry {
    std::string head, last, comment;
  };
  std::map<int, group_entry> group_by_end_line;

  // The comment block right above line `first` (comment-only lines), else the
  // trailing comment of line `last`, else the comment of a declaration that
  // ends on the line above, when both have the same verb or work on the same
  // thing: a group such as
  //   // The stored paths ("" when unset).
  //   const char* get_tokenizer_qix_index_config(qix_index_config* config);
  //   const char* get_sentence_tokenizer_qix_index_config(qix_index_config* config);
  // or a setter with its getter shares its first member's comment; a release
  // after a constructor does not.
  std::string comment_for(int first, int last, const std::string& name) {
    std::vector<std::string> block;
    for (int l = first - 1; h->comment_only.count(l); l--) {
      // A section heading ("---- name") says nothing of the declaration below it.
      if (h->comment_only[l].compare(0, 4, "----") == 0) break;
      block.insert(block.begin(), h->comment_only[l]);
    }
    std::string c = join_comment(block);
    if (c.empty() && h->trailing.count(last)) c = h->trailing[last];
    if (c.empty() && h->trailing.count(first) && first != last) c = h->trailing[first];
    auto above = group_by_end_line.find(first - 1);
    if (c.empty() && above != group_by_end_line.end() &&
        (related(above->second.head, name) || related(above->second.last, name)))
      c = above->second.comment;
    return c;
  }

  static bool related(const std::string& a, const std::string& b) {
    return verb(a) == verb(b) || (accessor(a) && accessor(b) && object(a) == object(b));
  }

  // Setters, getters, counters and first/next walks of one thing may share a
  // comment; a constructor and a release never do.
  static bool accessor(const std::string& name) {
    static const char* const verbs[] = {"get", "set", "add", "count", "is", "has", "find", "first", "next"};
    for (const char* v : verbs)
      if (verb(name) == v) return true;
    return false;
  }

  static std::string verb(const std::string& name) { return name.substr(0, name.find('_')); }
  // What follows the verb, each word without a plural ending: add_rule_x,
  // count_rules_x and get_rule_x work on one thing.
  static std::string object(const std::string& name) {
    size_t at = name.find('_');
    if (at == std::string::npos) return "";
    std::string out, word;
    for (size_t i = at + 1; i <= name.size(); i++) {
      if (i < name.size() && name[i] != '_') {
        word += name[i];
        continue;
      }
      if (word.size() > 3 && word.compare(word.size() - 2, 2, "es") == 0) word.resize(word.size() - 2);
      else if (word.size() > 2 && word.back() == 's') word.pop_back();
      out += "_" + word;
      word.clear();
    }
    return out;
  }

  // Index after the token that closes the bracket opened at i.
  size_t skip_balanced(size_t i) {
    const tokens& t = h->toks;
    int depth = 0;
    for (; i < t.size(); i++) {
      const std::string& s = t[i].text;
      if (s == "{" || s == "(" || s == "[") depth++;
      if (s == "}" || s == ")" || s == "]") {
        if (--depth == 0) return i + 1;
      }
    }
    return t.size();
  }

  void enum_body(const tokens& stmt, size_t open, size_t close, const std::string& where) {
    // Enumerators: NAME [= value] separated by commas; values are integer
    // literals, earlier enumerators, and + - | << of them.
    const tokens& t = h->toks;
    long long next = 0;
    size_t i = open + 1;
    static int groups = 0;
    int group = ++groups;
    while (i < close) {
      if (t[i].kind != T_IDENT) {
        i++;
        continue;
      }
      const token& name = t[i];
      size_t j = i + 1;
      long long value = next;
      bool known = true;
      if (j < close && is(t[j], "=")) {
        size_t e = j + 1;
        int depth = 0;
        while (e < close && !(depth == 0 && is(t[e], ","))) {
          if (is(t[e], "(")) depth++;
          if (is(t[e], ")")) depth--;
          e++;
        }
        known = evaluate(j + 1, e, &value);
        j = e;
      }
      if (known) {
        std::string c = h->trailing.count(name.line) ? h->trailing[name.line] : comment_for(name.line, name.line, "");
        g_constants[name.text] = {name.text, value, group, (int)g_constants.size(), c, where};
        next = value + 1;
      }
      i = j;
      while (i < close && !is(t[i], ",")) i++;
      i++;
    }
    (void)stmt;
  }

  bool evaluate(size_t from, size_t to, long long* out) {
    const tokens& t = h->toks;
    long long acc = 0;
    std::string op = "+";
    bool negate = false;
    for (size_t i = from; i < to; i++) {
      long long v;
      if (is(t[i], "(") || is(t[i], ")")) continue;
      if (is(t[i], "-") && (i == from || t[i - 1].kind == T_PUNCT) && !is(t[i - 1], ")")) {
        negate = !negate;
        continue;
      }
      if (t[i].kind == T_NUMBER) {
        std::string s;
        for (char c : t[i].text)
          if (c != '\'') s += c;
        char* end = nullptr;
        v = strtoll(s.c_str(), &end, 0);
        while (end && (*end == 'u' || *end == 'U' || *end == 'l' || *end == 'L')) end++;
        if (!end || *end) return false;
      } else if (t[i].kind == T_IDENT && g_constants.count(t[i].text)) {
        v = g_constants[t[i].text].value;
      } else if (t[i].kind == T_PUNCT && (is(t[i], "+") || is(t[i], "|") || is(t[i], "<<") || is(t[i], "-"))) {
        op = t[i].text;
        continue;
      } else {
        return false;
      }
      if (negate) v = -v, negate = false;
      if (op == "+") acc += v;
      else if (op == "-") acc -= v;
      else if (op == "|") acc |= v;
      else if (op == "<<") acc <<= v;
    }
    *out = acc;
    return true;
  }

  // Reads declarations from token i until the closing brace of the scope (or
  // the end). Only the global scope and extern "C" blocks declare functions a
  // slot can hold; types are taken from every scope but class bodies.
  size_t scope(size_t i, bool global) {
    const tokens& t = h->toks;
    while (i < t.size()) {
      if (is(t[i], "}")) return i + 1;
      if (is(t[i], ";")) {
        i++;
        continue;
      }
      tokens stmt;
      size_t start = i;
      int paren = 0;
      bool done = false;
      while (i < t.size() && !done) {
        const token& k = t[i];
        if (is(k, "(") || is(k, "[")) paren++;
        if (is(k, ")") || is(k, "]")) paren--;
        if (paren == 0 && is(k, ";")) {
          i++;
          done = true;
          break;
        }
        if (paren == 0 && is(k, "}")) break;  // the scope ends without a ';'
        if (paren == 0 && is(k, "{")) {
          size_t close = skip_balanced(i);
          if (!stmt.empty() && is(stmt[0], "namespace")) {
            i = scope(i + 1, false);
            stmt.clear();
            done = true;
            break;
          }
          if (stmt.size() >= 2 && is(stmt[0], "extern") && stmt[1].kind == T_STRING) {
            i = scope(i + 1, global);
            stmt.clear();
            done = true;
            break;
          }
          if (!stmt.empty() && is(stmt[0], "template")) {  // a template's body: nothing a slot holds
            i = close;
            stmt.clear();
            done = true;
            break;
          }
          bool has_paren = false, is_type = false, has_assign = false;
          for (auto& s : stmt) {
            if (is(s, "(")) has_paren = true;
            if (is(s, "=")) has_assign = true;
            if (!has_paren && (is(s, "struct") || is(s, "class") || is(s, "union") || is(s, "enum"))) is_type = true;
          }
          if (is_type && !has_assign) {
            type_body(stmt, i, close - 1);
            i = close;
            continue;  // the statement goes on: "} name;" of a typedef
          }
          if (has_paren && !has_assign && !is_type) {  // a function body
            i = close;
            statement(stmt, t[start].line, t[close - 1].line, global, true);
            stmt.clear();
            done = true;
            break;
          }
          i = close;  // an initializer
          continue;
        }
        stmt.push_back(k);
        i++;
      }
      if (!stmt.empty()) statement(stmt, t[start].line, stmt.back().line, global, false);
    }
    return i;
  }

  void type_body(const tokens& stmt, size_t open, size_t close) {
    // struct/union/enum [attributes] NAME [: underlying] {
    std::string where = h->path + ":" + std::to_string(h->toks[open].line);
    for (size_t k = 0; k < stmt.size(); k++) {
      const std::string& s = stmt[k].text;
      if (s != "struct" && s != "class" && s != "union" && s != "enum") continue;
      size_t n = k + 1;
      if (s == "enum" && n < stmt.size() && (is(stmt[n], "class") || is(stmt[n], "struct"))) n++;
      while (n < stmt.size() && (is(stmt[n], "alignas") || is(stmt[n], "__attribute__") || is(stmt[n], "["))) {
        // skip the attribute's bracketed part
        size_t m = n + 1;
        if (is(stmt[n], "[")) m = n;
        int depth = 0;
        for (; m < stmt.size(); m++) {
          if (is(stmt[m], "(") || is(stmt[m], "[")) depth++;
          if (is(stmt[m], ")") || is(stmt[m], "]")) {
            if (--depth == 0) break;
          }
        }
        n = m + 1;
      }
      std::string name = n < stmt.size() && stmt[n].kind == T_IDENT ? stmt[n].text : "";
      if (s == "enum") {
        tokens under;
        size_t colon = n < stmt.size() && stmt[n].kind == T_IDENT ? n + 1 : n;
        if (colon < stmt.size() && is(stmt[colon], ":"))
          for (size_t m = colon + 1; m < stmt.size(); m++) under.push_back(stmt[m]);
        enum_body(stmt, open, close, where);
        if (!name.empty()) g_types[name] = {K_ENUM, under, 0, where};
      } else if (!name.empty()) {
        g_types[name] = {s == "union" ? K_UNION : K_STRUCT, {}, 0, where};
      }
      break;
    }
  }

  void statement(tokens stmt, int first_line, int last_line, bool global, bool has_body) {
    if (stmt.empty()) return;
    if (is(stmt[0], "template") || is(stmt[0], "static_assert") || is(stmt[0], "friend")) return;
    std::string where = h->path + ":" + std::to_string(first_line);
    // Attributes go first: [[...]] and __attribute__((...)).
    tokens clean;
    for (size_t k = 0; k < stmt.size(); k++) {
      if (is(stmt[k], "[") && k + 1 < stmt.size() && is(stmt[k + 1], "[")) {
        int depth = 0;
        for (; k < stmt.size(); k++) {
          if (is(stmt[k], "[")) depth++;
          if (is(stmt[k], "]") && --depth == 0) break;
        }
        continue;
      }
      if (is(stmt[k], "__attribute__") || is(stmt[k], "alignas") || is(stmt[k], "__declspec")) {
        int depth = 0;
        for (k++; k < stmt.size(); k++) {
          if (is(stmt[k], "(")) depth++;
          if (is(stmt[k], ")") && --depth == 0) break;
        }
        continue;
      }
      clean.push_back(stmt[k]);
    }
    stmt = clean;
    if (stmt.empty()) return;
    if (is(stmt[0], "typedef")) {
      typedef_decl(tokens(stmt.begin() + 1, stmt.end()), where);
      return;
    }
    if (is(stmt[0], "using") && stmt.size() > 3 && stmt[1].kind == T_IDENT && is(stmt[2], "=")) {
      tokens def = {stmt[1]};
      def.insert(def.end(), stmt.begin() + 3, stmt.end());
      // using N = T: as "typedef T N" with the name moved last.
      tokens as_typedef(stmt.begin() + 3, stmt.end());
      alias_from_using(stmt[1], as_typedef, where);
      return;
    }
    if ((is(stmt[0], "struct") || is(stmt[0], "class") || is(stmt[0], "union")) && stmt.size() == 2) {
      if (!g_types.count(stmt[1].text)) g_types[stmt[1].text] = {is(stmt[0], "union") ? K_UNION : K_STRUCT, {}, 0, where};
      return;
    }
    if (is(stmt[0], "enum")) {
      size_t n = 1;
      if (n < stmt.size() && (is(stmt[n], "class") || is(stmt[n], "struct"))) n++;
      if (n + 2 < stmt.size() && stmt[n].kind == T_IDENT && is(stmt[n + 1], ":"))
        g_types[stmt[n].text] = {K_ENUM, tokens(stmt.begin() + n + 2, stmt.end()), 0, where};
      return;
    }
    if (!global) return;
    // A function: the first identifier at depth 0 followed by '('.
    size_t name_at = 0;
    bool found = false;
    for (size_t k = 0; k + 1 < stmt.size(); k++) {
      if (is(stmt[k], "(")) break;
      if (stmt[k].kind == T_IDENT && is(stmt[k + 1], "(") && !is(stmt[k], "operator") && !is(stmt[k], "decltype")) {
        name_at = k;
        found = true;
        break;
      }
    }
    if (!found || name_at == 0) return;
    for (size_t k = 0; k < name_at; k++)
      if (is(stmt[k], "operator") || is(stmt[k], "::") || is(stmt[k], "=")) return;
    func_decl f;
    f.name = stmt[name_at].text;
    f.where = h->path + ":" + std::to_string(stmt[name_at].line);
    for (size_t k = 0; k < name_at; k++) {
      if (k_skip_words.count(stmt[k].text)) continue;
      if (is(stmt[k], "extern") || stmt[k].kind == T_STRING) continue;
      f.ret.push_back(stmt[k]);
    }
    size_t close = name_at + 1;
    int depth = 0;
    for (; close < stmt.size(); close++) {
      if (is(stmt[close], "(")) depth++;
      if (is(stmt[close], ")") && --depth == 0) break;
    }
    if (close >= stmt.size()) return;
    // Parameters split at depth-0 commas; "= default" parts dropped.
    tokens cur;
    depth = 0;
    auto flush = [&]() {
      tokens p;
      for (auto& x : cur) {
        if (is(x, "=")) break;
        p.push_back(x);
      }
      if (p.size() == 1 && is(p[0], "...")) f.variadic = true;
      else if (!(p.size() == 1 && is(p[0], "void")) && !p.empty()) f.params.push_back(p);
      cur.clear();
    };
    for (size_t k = name_at + 2; k < close; k++) {
      if (is(stmt[k], "(") || is(stmt[k], "[") || is(stmt[k], "<")) depth++;
      if (is(stmt[k], ")") || is(stmt[k], "]") || is(stmt[k], ">")) depth--;
      if (depth == 0 && is(stmt[k], ",")) {
        flush();
        continue;
      }
      cur.push_back(stmt[k]);
    }
    flush();
    // What follows the parameter list: qualifiers only, else it is no plain function.
    for (size_t k = close + 1; k < stmt.size(); k++)
      if (!k_skip_words.count(stmt[k].text) && !is(stmt[k], "const")) return;
    f.comment = comment_for(first_line, last_line, f.name);
    auto above = group_by_end_line.find(first_line - 1);
    bool joins = above != group_by_end_line.end() && above->second.comment == f.comment && !f.comment.empty();
    group_by_end_line[last_line] = {joins ? above->second.head : f.name, f.name, f.comment};
    (void)has_body;
    // The first declaration with a comment wins; a later one only fills a gap.
    auto it = g_funcs.find(f.name);
    if (it == g_funcs.end()) g_funcs[f.name] = f;
    else if (it->second.comment.empty() && !f.comment.empty()) it->second.comment = f.comment;
  }

  void alias_from_using(const token& name, const tokens& type, const std::string& where) {
    // using N = R (*)(P): the name goes where the declarator's '*' group is empty.
    tokens def;
    size_t name_at = std::string::npos;
    for (size_t k = 0; k < type.size(); k++) {
      def.push_back(type[k]);
      if (name_at == std::string::npos && is(type[k], "*") && k > 0 && is(type[k - 1], "(") && k + 1 < type.size() &&
          is(type[k + 1], ")")) {
        name_at = def.size();
        def.push_back(name);
      }
    }
    if (name_at == std::string::npos) {
      name_at = def.size();
      def.push_back(name);
    }
    record_alias(name.text, def, name_at, where);
  }

  void typedef_decl(const tokens& d, const std::string& where) {
    // The declared name: inside "(*NAME)" for pointers to functions, else
    // the last identifier before any '[' or '('.
    size_t name_at = std::string::npos;
    for (size_t k = 0; k + 2 < d.size(); k++)
      if (is(d[k], "(") && is(d[k + 1], "*")) {
        size_t m = k + 2;
        while (m < d.size() && (is(d[m], "const") || is(d[m], "*"))) m++;
        if (m < d.size() && d[m].kind == T_IDENT) name_at = m;
        break;
      }
    if (name_at == std::string::npos) {
      for (size_t k = 0; k < d.size(); k++) {
        if (is(d[k], "[") || is(d[k], "(")) break;
        if (d[k].kind == T_IDENT) name_at = k;
      }
    }
    if (name_at == std::string::npos) return;
    // typedef struct X X: the tag, nothing more.
    if (name_at == 2 && (is(d[0], "struct") || is(d[0], "union")) && d[1].text == d[2].text) {
      if (!g_types.count(d[1].text)) g_types[d[1].text] = {is(d[0], "union") ? K_UNION : K_STRUCT, {}, 0, where};
      return;
    }
    record_alias(d[name_at].text, d, name_at, where);
  }

  void record_alias(const std::string& name, const tokens& def, size_t name_at, const std::string& where) {
    auto it = g_types.find(name);
    if (it != g_types.end() && it->second.kind != K_ALIAS) return;  // the record itself is known
    g_types[name] = {K_ALIAS, def, name_at, where};
  }
};

// ---- C spelling

const std::set<std::string> k_c_words = {"void", "char", "short", "int", "long", "float", "double", "signed",
                                          "unsigned", "bool", "const", "volatile", "struct", "union"};
// Names the prologue's includes declare.
const std::set<std::string> k_system_names = {
    "int8_t",  "uint8_t",  "int16_t",  "uint16_t",  "int32_t",  "uint32_t",        "int64_t",          "uint64_t",
    "size_t",  "intptr_t", "uintptr_t", "ptrdiff_t", "FILE",     "va_list",         "pthread_mutex_t",  "pthread_t",
    "pthread_cond_t", "time_t", "ssize_t", "off_t", "pid_t"};
// Parameter names that a host's macros may hold (the GNU dialects define
// linux and unix; <sys/sysmacros.h> defines major and minor): published with
// a trailing underscore.
const std::set<std::string> k_macro_names = {"linux", "unix", "i386", "major", "minor", "makedev", "stdin",
                                              "stdout", "stderr", "errno", "assert", "offsetof", "NULL", "EOF",
                                              "BUFSIZ", "FILENAME_MAX", "bool", "true", "false", "complex", "I"};

std::set<std::string> g_structs_used;  // engine records named in a signature
std::set<std::string> g_unions_used;

bool is_type_word(const token& t) {
  if (t.kind != T_IDENT) return false;
  if (k_c_words.count(t.text) || k_system_names.count(t.text) || t.text == "char16_t" || t.text == "enum") return true;
  return g_types.count(t.text) > 0;
}

// Index of a parameter's declared name in p, or -1 when it has none.
int param_name_at(const tokens& p) {
  // A declarator group "( * ... NAME )": the name inside.
  for (size_t k = 0; k + 1 < p.size(); k++)
    if (is(p[k], "(") && (is(p[k + 1], "*") || is(p[k + 1], "&"))) {
      int name = -1;
      for (size_t m = k + 1; m < p.size() && !is(p[m], ")"); m++)
        if (p[m].kind == T_IDENT && !is(p[m], "const")) name = (int)m;
      return name;
    }
  size_t end = p.size();
  for (size_t k = 0; k < p.size(); k++)
    if (is(p[k], "[")) {
      end = k;
      break;
    }
  if (end < 2) return -1;
  const token& last = p[end - 1];
  if (last.kind != T_IDENT || k_c_words.count(last.text)) return -1;
  // "T name" or "T* name": a type word or '*' before it; "unsigned x"-like
  // pairs of type words name nothing.
  const token& before = p[end - 2];
  if (is(before, "*") || is(before, "&")) return (int)end - 1;
  if (before.kind == T_IDENT && (is_type_word(before) || !is_type_word(last))) {
    if (is_type_word(last) && !g_types.count(last.text) && !k_system_names.count(last.text)) return -1;
    if (is_type_word(last) && is_type_word(before) && !is(before, "const") && !is(before, "struct") &&
        !is(before, "union") && !is(before, "enum"))
      return -1;
    return (int)end - 1;
  }
  return -1;
}

std::string spell_tokens(const std::vector<std::string>& parts) {
  // Word-word gets a blank; '*' sticks to its left; ',' is followed by a blank;
  // a '(' that opens a declarator group after a word gets a blank.
  std::string out;
  auto word = [](const std::string& s) { return !s.empty() && (isalnum((unsigned char)s[0]) || s[0] == '_' || s[0] == '.'); };
  for (size_t k = 0; k < parts.size(); k++) {
    const std::string& s = parts[k];
    if (s.empty()) continue;
    if (!out.empty()) {
      char prev = out.back();
      bool prev_word = isalnum((unsigned char)prev) || prev == '_';
      size_t stars = out.find_last_not_of('*');
      bool after_group = prev == '*' && stars != std::string::npos && out[stars] == '(';
      if (word(s) && (prev_word || (prev == '*' && !after_group) || prev == ',' || prev == ']')) out += ' ';
      else if (s == "(" && (prev_word || prev == '*') && k + 1 < parts.size() && (parts[k + 1] == "*" || parts[k + 1] == "^"))
        out += ' ';
      else if (s == "..." && prev == ',') out += ' ';
      else if (s == "(" && prev == ',') out += ' ';
    }
    out += s;
  }
  return out;
}

struct speller {
  std::string where;  // for messages

  // The C spelling of one declaration: specifier tokens around a declarator
  // string (the declared name with its '*', '(' and '[' parts, already spelled).
  std::string declaration(const tokens& spec_and_ptrs, const std::string& declarator) {
    tokens t = spec_and_ptrs;
    // A typedef that has declarator parts of its own (a pointer to a function,
    // an array) takes the rest as its declarator.
    for (size_t k = 0; k < t.size(); k++) {
      if (t[k].kind != T_IDENT) continue;
      auto it = g_types.find(t[k].text);
      if (it == g_types.end() || it->second.kind != K_ALIAS || !alias_has_declarator(it->second)) continue;
      std::vector<std::string> rest;
      for (size_t m = 0; m < k; m++) {
        if (is(t[m], "const") || is(t[m], "volatile")) rest.push_back(t[m].text);
        else {
          fail(where, "cannot spell '" + t[m].text + "' before the type " + t[k].text);
          return "?";
        }
      }
      std::vector<std::string> after;
      for (size_t m = k + 1; m < t.size(); m++) after.push_back(t[m].text);
      std::string inner = spell_tokens(rest);
      std::string tail = spell_tokens(after);
      std::string d = inner;
      if (!tail.empty()) d += (d.empty() ? "" : " ") + tail;
      if (!declarator.empty()) d += (d.empty() || d.back() == '*' ? "" : " ") + declarator;
      return substitute(it->second, d);
    }
    std::vector<std::string> parts;
    if (!spec_parts(t, &parts)) return "?";
    std::string s = spell_tokens(parts);
    if (!declarator.empty()) {
      if (!s.empty() && declarator[0] != '*' && s.back() != '*') s += ' ';
      else if (!s.empty() && declarator[0] == '(' ) s += ' ';
      s += declarator;
    }
    return s;
  }

  static bool alias_has_declarator(const type_decl& d) {
    for (size_t k = 0; k < d.def.size(); k++)
      if (k != d.name_at && (is(d.def[k], "*") || is(d.def[k], "(") || is(d.def[k], "[") || is(d.def[k], "&")))
        return true;
    return false;
  }

  // The alias's declaration with its name replaced by declarator d.
  std::string substitute(const type_decl& a, const std::string& d) {
    const tokens& def = a.def;
    bool wrap = !d.empty() && (d[0] == '*' || d.find(' ') != std::string::npos) && a.name_at + 1 < def.size() &&
                (is(def[a.name_at + 1], "(") || is(def[a.name_at + 1], "["));
    std::string inner = wrap ? "(" + d + ")" : d;
    // Split the alias into specifiers (before the first declarator token) and
    // the declarator itself; spell the specifiers, and the parameter lists
    // inside the declarator parameter by parameter.
    size_t first_decl = a.name_at;
    for (size_t k = 0; k < a.name_at; k++)
      if (is(def[k], "(") || is(def[k], "*")) {
        first_decl = k;
        break;
      }
    tokens spec(def.begin(), def.begin() + first_decl);
    std::string out_decl;
    std::vector<std::string> parts;
    size_t k = first_decl;
    while (k < def.size()) {
      if (k == a.name_at) {
        parts.push_back(inner);
        k++;
        continue;
      }
      if (is(def[k], "(") && k > 0 && (is(def[k - 1], ")") || k - 1 == a.name_at)) {
        size_t close = k;
        parts.push_back("(" + parameter_list(def, k, &close) + ")");
        k = close + 1;
        continue;
      }
      parts.push_back(def[k].text);
      k++;
    }
    out_decl = spell_tokens(parts);
    return declaration(spec, out_decl);
  }

  // The parameters of the list opened at def[open], spelled with their names;
  // close receives the index of its ')'.
  std::string parameter_list(const tokens& def, size_t open, size_t* close) {
    std::vector<tokens> ps;
    tokens cur;
    int depth = 0;
    size_t k = open + 1;
    bool variadic = false;
    for (; k < def.size(); k++) {
      if (is(def[k], "(") || is(def[k], "[")) depth++;
      if (is(def[k], ")") || is(def[k], "]")) {
        if (depth == 0) break;
        depth--;
      }
      if (depth == 0 && is(def[k], ",")) {
        ps.push_back(cur);
        cur.clear();
        continue;
      }
      cur.push_back(def[k]);
    }
    if (!cur.empty()) ps.push_back(cur);
    *close = k;
    std::vector<std::string> out;
    for (auto& p : ps) {
      tokens q;
      for (auto& x : p) {
        if (is(x, "=")) break;
        q.push_back(x);
      }
      if (q.size() == 1 && is(q[0], "...")) {
        variadic = true;
        continue;
      }
      if (q.size() == 1 && is(q[0], "void")) continue;
      out.push_back(parameter(q, nullptr));
    }
    std::string s;
    for (size_t i = 0; i < out.size(); i++) s += (i ? ", " : "") + out[i];
    if (variadic) s += s.empty() ? "..." : ", ...";
    if (s.empty()) s = "void";
    return s;
  }

  // One parameter in C, with its name (when it has one) as declared.
  std::string parameter(const tokens& p, std::string* name_out) {
    int name = param_name_at(p);
    std::string n = name >= 0 ? p[name].text : "";
    if (k_macro_names.count(n)) n += "_";
    if (name_out) *name_out = n;
    // Specifiers: the tokens before the first declarator token ('*', '(' or the name).
    size_t first_decl = name >= 0 ? (size_t)name : p.size();
    for (size_t k = 0; k < first_decl; k++)
      if (is(p[k], "*") || is(p[k], "(") || is(p[k], "&") || is(p[k], "[")) {
        first_decl = k;
        break;
      }
    // A declarator-typedef among the specifiers takes the whole rest.
    tokens spec(p.begin(), p.begin() + first_decl);
    std::vector<std::string> parts;
    for (size_t k = first_decl; k < p.size(); k++) {
      if ((int)k == name) {
        parts.push_back(n);
        continue;
      }
      if (is(p[k], "&")) {
        fail(where, "a reference has no C spelling");
        return "?";
      }
      if (is(p[k], "(") && k > 0 && is(p[k - 1], ")")) {
        size_t close = k;
        parts.push_back("(" + parameter_list(p, k, &close) + ")");
        k = close;
        continue;
      }
      if (p[k].kind == T_IDENT && !is(p[k], "const") && !is(p[k], "volatile")) {
        fail(where, "cannot spell '" + p[k].text + "' in a declarator");
        return "?";
      }
      parts.push_back(p[k].text);
    }
    return declaration(spec, spell_tokens(parts));
  }

  // Specifier tokens (with any '*' after them) in C.
  bool spec_parts(const tokens& t, std::vector<std::string>* parts) {
    for (size_t k = 0; k < t.size(); k++) {
      const token& x = t[k];
      if (x.kind != T_IDENT) {
        if (is(x, "*")) {
          parts->push_back("*");
          continue;
        }
        fail(where, "cannot spell '" + x.text + "'");
        return false;
      }
      if (is(x, "struct") || is(x, "union") || is(x, "class")) {
        if (k + 1 < t.size()) {
          (is(x, "union") ? g_unions_used : g_structs_used).insert(t[k + 1].text);
          parts->push_back(is(x, "union") ? "union" : "struct");
          parts->push_back(t[k + 1].text);
          k++;
        }
        continue;
      }
      if (is(x, "enum")) continue;  // the enum's name follows
      if (k_c_words.count(x.text) || k_system_names.count(x.text)) {
        parts->push_back(x.text);
        continue;
      }
      if (is(x, "char16_t")) {
        parts->push_back("rvqb_char16");
        continue;
      }
      if (k_skip_words.count(x.text)) continue;
      auto it = g_types.find(x.text);
      if (it == g_types.end()) {
        fail(where, "no declaration of the type '" + x.text + "' in the headers read");
        return false;
      }
      const type_decl& d = it->second;
      if (d.kind == K_STRUCT || d.kind == K_UNION) {
        (d.kind == K_UNION ? g_unions_used : g_structs_used).insert(x.text);
        parts->push_back(d.kind == K_UNION ? "union" : "struct");
        parts->push_back(x.text);
      } else if (d.kind == K_ENUM) {
        if (d.def.empty()) {
          fail(where, "the enumeration " + x.text + " (" + d.where + ") has no fixed underlying type");
          return false;
        }
        if (!spec_parts(d.def, parts)) return false;
      } else {
        // A plain alias: its specifiers in place.
        tokens inner;
        for (size_t m = 0; m < d.def.size(); m++)
          if (m != d.name_at) inner.push_back(d.def[m]);
        if (!spec_parts(inner, parts)) return false;
      }
    }
    return true;
  }
};

// ---- the slot list

struct slot_row {
  unsigned slot;
  std::string name;  // the name hosts know
  std::string body;  // the engine function in the slot; "" for another name of a slot
  std::string section;
};

// ---- output

std::string wrap_comment(const std::string& text, const std::string& indent = "") {
  // A C comment of lines up to 100 columns; "*/", "/*" and "??" cannot end or
  // open it early.
  std::string s;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') s += "* ";
    else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') s += "/ ";
    else if (text[i] == '?' && i + 1 < text.size() && text[i + 1] == '?') s += "? ";
    else s += text[i];
  }
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    if (j > i) words.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  std::string out = indent + "/*", line = out;
  for (auto& w : words) {
    if (line.size() + 1 + w.size() > 97 && line.size() > indent.size() + 3) {
      out += "\n" + indent + " *";
      line = indent + " *";
    }
    out += " " + w;
    line += " " + w;
  }
  return out + " */\n";
}

// A declaration in lines of at most 100 columns where it can be, continued
// with four blanks: broken after a ", " that fits, the least nested one
// first, else after the "(" that opens the parameters.
std::string wrap_declaration(const std::string& d) {
  std::string out, rest = d;
  bool first = true;
  while (rest.size() + (first ? 0 : 4) > 100) {
    size_t limit = first ? 100 : 96, cut = std::string::npos, len = 0;
    int depth = 0, best = 1 << 30;
    for (size_t k = 0; k < rest.size() && k < limit; k++) {
      if (rest[k] == '(') depth++;
      if (rest[k] == ')') depth--;
      if (rest[k] == ',' && k + 1 < rest.size() && rest[k + 1] == ' ' && depth <= best) best = depth, cut = k, len = 2;
    }
    if (cut == std::string::npos) {
      size_t open = rest.find(")(");
      if (open == std::string::npos || open + 2 >= limit) break;
      cut = open + 1, len = 0;
    }
    out += (first ? "" : "    ") + rest.substr(0, cut + 1) + "\n";
    rest = rest.substr(cut + len > rest.size() ? rest.size() : cut + (len ? len : 1));
    first = false;
  }
  return out + (first ? "" : "    ") + rest;
}

std::string sentence(std::string c) {
  if (!c.empty() && c.back() != '.' && c.back() != ':' && c.back() != ')' && c.back() != '"') c += ".";
  else if (!c.empty() && c.back() == ')' && c.find('.') == std::string::npos) c += ".";
  return c;
}

}  // namespace

namespace {

std::vector<std::string> quoted_includes(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = text.find("#include \"", at)) != std::string::npos) {
    size_t s = at + 10, e = text.find('"', s);
    if (e == std::string::npos) break;
    out.push_back(text.substr(s, e - s));
    at = e;
  }
  return out;
}

struct include_walk {
  std::string src;
  std::set<std::string> seen;
  std::vector<std::string> order;  // a header after the headers it includes
  std::map<std::string, std::string> texts;

  void visit(const std::string& inc) {
    if (!seen.insert(inc).second) return;
    std::string text;
    if (!read_whole(src + "/" + inc, &text)) return;  // not the engine's
    texts[inc] = text;
    for (auto& sub : quoted_includes(text)) visit(sub);
    order.push_back(inc);
  }
};

// The lines of text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t e = text.find('\n', at);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(at, e - at));
    at = e + 1;
  }
  return out;
}

bool read_slots(const std::string& path, std::vector<slot_row>* rows) {
  std::string text;
  if (!read_whole(path, &text)) return false;
  std::string section;
  for (std::string line : lines_of(text)) {
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    line = line.substr(b);
    if (line.compare(0, 8, "// ---- ") == 0) {
      section = line.substr(8);
      continue;
    }
    bool as = line.compare(0, 8, "SLOT_AS(") == 0;
    bool alias = line.compare(0, 11, "SLOT_ALIAS(") == 0;
    if (!as && !alias && line.compare(0, 5, "SLOT(") != 0) continue;
    std::string args = line.substr(as ? 8 : alias ? 11 : 5);
    args = args.substr(0, args.find(')'));
    std::vector<std::string> parts;
    size_t p = 0;
    while (p <= args.size()) {
      size_t c = args.find(',', p);
      if (c == std::string::npos) c = args.size();
      std::string part = args.substr(p, c - p);
      size_t s = part.find_first_not_of(' '), t = part.find_last_not_of(' ');
      parts.push_back(s == std::string::npos ? "" : part.substr(s, t - s + 1));
      p = c + 1;
    }
    if (parts.size() != (as ? 3u : 2u)) {
      fprintf(stderr, "gen_header: %s: cannot read \"%s\"\n", path.c_str(), line.c_str());
      return false;
    }
    rows->push_back({(unsigned)strtoul(parts[0].c_str(), nullptr, 10), parts[1],
                     as ? parts[2] : alias ? "" : parts[1], section});
  }
  return true;
}

// Writes bytes to path unless it holds them already (its time then stays, and
// nothing that depends on it is rebuilt).
bool write_file(const std::string& path, const std::string& bytes) {
  std::string old;
  if (read_whole(path, &old) && old == bytes) return true;
  std::string tmp = path + ".tmp";
  FILE* o = fopen(tmp.c_str(), "wb");
  if (!o || fwrite(bytes.data(), 1, bytes.size(), o) != bytes.size() || fclose(o) != 0) return false;
  if (rename(tmp.c_str(), path.c_str()) != 0) return false;
  return true;
}

// A type's tokens without the declared name.
std::string type_text(const tokens& p) {
  int name = param_name_at(p);
  std::string out;
  for (size_t k = 0; k < p.size(); k++)
    if ((int)k != name) out += p[k].text + " ";
  return out;
}

// The accessor's declaration can be published for a slot its shared body
// serves when each part is the body's own type or one the body holds untyped
// in a machine word (void*, a 64-bit integer): a count, a record, a text.
bool same_shape(const func_decl& own, const func_decl& body) {
  auto word = [](const std::string& t) { return t == "void * " || t == "uint64_t " || t == "int64_t "; };
  if (own.variadic || body.variadic || own.params.size() != body.params.size()) return false;
  std::string ro = type_text(own.ret), rb = type_text(body.ret);
  if (ro != rb && !word(rb)) return false;
  for (size_t k = 0; k < own.params.size(); k++) {
    std::string po = type_text(own.params[k]), pb = type_text(body.params[k]);
    if (po != pb && pb != "void * ") return false;
  }
  return true;
}

// ---- the comments' check: each published comment stands alone

std::string lower(std::string s) {
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

// The words of text: runs of letters, digits and '_'.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  for (size_t i = 0; i <= text.size(); i++) {
    char c = i < text.size() ? text[i] : ' ';
    if (isalnum((unsigned char)c) || c == '_') {
      w += c;
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  return out;
}

// Why a comment does not stand alone in the header, or "" when it does. A
// comment is read in the header's order, away from the engine header it was
// written in: "above", "below", "the same", "same as" and "as NAME" point at
// a neighbour the reader no longer sees, and a name the header does not
// publish is one the host cannot look up.
std::string comment_fault(const std::string& comment, const std::set<std::string>& published) {
  // Quoted text (a report's message, a setting's value) is the system's own
  // wording, not a pointer to a neighbour.
  std::string own;
  bool quoted = false;
  for (char c : comment) {
    if (c == '"') quoted = !quoted;
    else if (!quoted) own += c;
  }
  std::vector<std::string> w = words_of(own);
  for (size_t k = 0; k < w.size(); k++) {
    std::string a = lower(w[k]);
    if (a == "above" || a == "below") return "says \"" + w[k] + "\"";
    if (a == "same" && k > 0 && lower(w[k - 1]) == "the") return "says \"the same\"";
    if (a == "same" && k + 1 < w.size() && lower(w[k + 1]) == "as") return "says \"same as\"";
    if ((a == "as" || a == "like") && k + 1 < w.size() && w[k + 1].find('_') != std::string::npos &&
        (g_funcs.count(w[k + 1]) || published.count(w[k + 1])))
      return "points at " + w[k + 1] + " (\"" + w[k] + " " + w[k + 1] + "\")";
    if (w[k].find('_') != std::string::npos && g_funcs.count(w[k]) && !published.count(w[k]))
      return "names " + w[k] + ", which the header does not publish";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  bool strict = false, check_comments = false;
  std::string pending_path;  // -comments=FILE: the faults still to mend, one "name: why" a line
  std::string write_pending;  // -write-pending=FILE: writes the faults found as that list
  for (; argc > 1 && argv[1][0] == '-'; argc--, argv++) {
    if (strcmp(argv[1], "-strict") == 0) strict = true;
    else if (strcmp(argv[1], "-comments") == 0) check_comments = true;
    else if (strncmp(argv[1], "-comments=", 10) == 0) check_comments = true, pending_path = argv[1] + 10;
    else if (strncmp(argv[1], "-write-pending=", 15) == 0) check_comments = true, write_pending = argv[1] + 15;
    else break;
  }
  if (argc < 5 || argc > 7) {
    fprintf(stderr, "usage: gen_header [-strict] [-comments[=PENDING] | -write-pending=PENDING] SRC_DIR PROLOGUE "
                    "CONSTANTS_LIST OUT [CHECK_INC] [DEPFILE]\n");
    return 2;
  }
  std::string src = argv[1];
  std::string slots_path = src + "/api/slots.def";
  std::string table_path = src + "/api/entry_table.cpp";
  std::vector<std::string> read_paths = {slots_path, table_path, argv[2], argv[3]};

  std::string table, prologue, constants_list;
  if (!read_whole(table_path, &table) || !read_whole(argv[2], &prologue) || !read_whole(argv[3], &constants_list)) {
    fprintf(stderr, "gen_header: cannot read %s, %s or %s\n", table_path.c_str(), argv[2], argv[3]);
    return 1;
  }
  std::vector<slot_row> rows;
  if (!read_slots(slots_path, &rows)) return 1;

  // The engine headers: every quoted include of the entry table's source, and theirs.
  include_walk walk{src, {}, {}, {}};
  for (auto& inc : quoted_includes(table))
    if (inc != "api/slots.def") walk.visit(inc);
  std::vector<header_text> headers(walk.order.size());
  for (size_t k = 0; k < walk.order.size(); k++) {
    headers[k].path = walk.order[k];
    lex(walk.texts[walk.order[k]], &headers[k]);
    read_paths.push_back(src + "/" + walk.order[k]);
  }
  for (auto& h : headers) {
    header_scan s{&h, {}};
    s.scope(0, true);
  }

  // One block per operation, in the slot list's order and sections.
  std::string body;
  std::map<std::string, std::vector<unsigned>> slots_of;  // host name -> slots, in row order
  std::vector<std::string> names_in_order;
  std::map<std::string, const slot_row*> first_row;
  std::set<unsigned> built;
  std::map<unsigned, std::vector<std::string>> aliases;  // slot -> its other names
  for (auto& r : rows) {
    if (r.body.empty()) {
      aliases[r.slot].push_back(r.name);
      continue;
    }
    if (!slots_of.count(r.name)) names_in_order.push_back(r.name), first_row[r.name] = &r;
    slots_of[r.name].push_back(r.slot);
    built.insert(r.slot);
  }
  std::vector<std::string> undocumented;
  std::vector<std::pair<std::string, std::string>> published_comments;  // name, comment
  std::set<std::string> published(names_in_order.begin(), names_in_order.end());
  std::string own_typed;  // OWN_TYPED(name) per accessor published with its own declaration's types
  std::string section;
  std::set<std::string> constant_names;  // RVQB_SLOT_ names given so far
  for (auto& name : names_in_order) {
    const slot_row& r = *first_row[name];
    auto f = g_funcs.find(r.body);
    if (f == g_funcs.end()) {
      fail("slot " + std::to_string(r.slot), "no declaration of " + r.body + " in the entry table's headers");
      continue;
    }
    if (r.section != section) {
      section = r.section;
      body += "\n/* ---- " + section + " */\n";
    }
    // The comment: the accessor's own declaration when the slot is served by a
    // shared body and the accessor is declared, else the body's.
    std::string comment = f->second.comment;
    const func_decl* typed = &f->second;
    if (r.name != r.body) {
      auto own = g_funcs.find(r.name);
      if (own != g_funcs.end() && !own->second.comment.empty()) comment = own->second.comment;
      // An accessor declared with its own types (a count read by a shared
      // pointer-sized body) is published with them: the host reads what the
      // accessor gives, not the body's untyped word. The body must take as many
      // arguments; rvqb_header_check compares the two.
      if (own != g_funcs.end() && same_shape(own->second, f->second)) typed = &own->second;
    }
    published_comments.push_back({r.name, comment});
    if (comment.empty()) undocumented.push_back(r.name + " (" + f->second.where + ")");
    const std::vector<unsigned>& ss = slots_of[name];
    std::string head = ss.size() > 1 ? "Slots " : "Slot ";
    for (size_t k = 0; k < ss.size(); k++)
      head += (k ? (k + 1 == ss.size() ? " and " : ", ") : "") + std::to_string(ss[k]);
    if (r.name != r.body) head += " (served by " + r.body + ")";
    body += "\n" + wrap_comment(head + ". " + sentence(comment));
    // A name served by several slots gets a constant per slot: _2, _3, ...
    for (unsigned s : ss) {
      std::string key = "RVQB_SLOT_" + name;
      if (!constant_names.insert(key).second)
        for (int k = 2;; k++)
          if (constant_names.insert(key + "_" + std::to_string(k)).second) {
            key += "_" + std::to_string(k);
            break;
          }
      body += "#define " + key + " " + std::to_string(s) + "\n";
    }
    speller sp{typed->where};
    std::string params;
    for (size_t k = 0; k < typed->params.size(); k++) params += (k ? ", " : "") + sp.parameter(typed->params[k], nullptr);
    if (typed->variadic) params += params.empty() ? "..." : ", ...";
    if (params.empty()) params = "void";
    std::string decl = sp.declaration(typed->ret, "(*rvqb_fn_" + name + ")(" + params + ")");
    if (typed != &f->second) own_typed += "OWN_TYPED(" + name + ")\n";
    body += wrap_declaration("typedef " + decl + ";") + "\n";
    // Other names of its slots: the same number and type under each.
    for (unsigned sl : ss)
      for (auto& other : aliases[sl]) {
        auto own = g_funcs.find(other);
        std::string what = own != g_funcs.end() && !own->second.comment.empty() ? " " + sentence(own->second.comment) : "";
        if (!what.empty()) published_comments.push_back({other, own->second.comment});
        published.insert(other);
        body += wrap_comment("Slot " + std::to_string(sl) + " is also " + other + "." + what);
        body += "#define RVQB_SLOT_" + other + " " + std::to_string(sl) + "\n";
        body += "typedef rvqb_fn_" + name + " rvqb_fn_" + other + ";\n";
        aliases[sl].clear();
      }
  }
  for (auto& [sl, names] : aliases)
    for (auto& other : names) fail("slot " + std::to_string(sl), "another name (" + other + ") of a slot with no row");

  // Constants: each line of the list names an engine constant or a prefix
  // ending in '_'; each is published as RVQB_<name>.
  std::string constants, check;
  {
    for (const std::string& line : lines_of(constants_list)) {
      if (line.empty() || line[0] == '#') continue;
      size_t sp = line.find_first_of(" \t");
      std::string key = line.substr(0, sp);
      std::string heading = sp == std::string::npos ? "" : line.substr(line.find_first_not_of(" \t", sp));
      // NAME_: every constant so named; NAME...: NAME's whole enumeration; NAME: itself.
      bool prefix = !key.empty() && key.back() == '_';
      bool whole = key.size() > 3 && key.compare(key.size() - 3, 3, "...") == 0;
      if (whole) key.resize(key.size() - 3);
      int group = whole && g_constants.count(key) ? g_constants[key].group : -1;
      std::vector<const constant_decl*> hits;
      for (auto& [n, c] : g_constants)
        if (whole ? c.group == group : prefix ? n.compare(0, key.size(), key) == 0 : n == key) hits.push_back(&c);
      if (hits.empty()) {
        fail(argv[3], "no engine constant named " + key + (prefix ? "..." : ""));
        continue;
      }
      std::sort(hits.begin(), hits.end(), [](auto* a, auto* b) { return a->ordinal < b->ordinal; });
      constants += "\n" + wrap_comment(sentence(heading.empty() ? hits[0]->comment : heading));
      for (auto* c : hits) {
        std::string line2 = "#define RVQB_" + c->name + " " + std::to_string(c->value);
        if (!c->comment.empty() && c->comment != hits[0]->comment) {
          std::string w = wrap_comment(c->comment);
          if (line2.size() + 1 + w.size() <= 101 && w.find('\n') == w.size() - 1) line2 += " " + w.substr(0, w.size() - 1);
          else line2 = w.substr(0, w.size() - 1) + "\n" + line2;
        }
        constants += line2 + "\n";
        check += "#ifdef RVQB_" + c->name + "\nstatic_assert(RVQB_" + c->name + " == " + c->name + ", \"RVQB_" + c->name +
                 " differs from the engine's " + c->name + ": regenerate include/rvqb/rvqb.h\");\n#endif\n";
      }
    }
  }

  if (!g_errors.empty()) {
    for (auto& e : g_errors) fprintf(stderr, "gen_header: %s\n", e.c_str());
    return 1;
  }

  // Slots with no operation: the placeholder's, and the ones never written.
  std::string unbuilt_list;
  unsigned unbuilt_count = 0, first_unbuilt = 0;
  for (unsigned s = 10; s < 3315; s++) {
    if (built.count(s)) continue;
    if (!unbuilt_count) first_unbuilt = s;
    unbuilt_list += (unbuilt_count ? (unbuilt_count % 12 == 0 ? ", \\\n  " : ", ") : "") + std::to_string(s);
    unbuilt_count++;
  }

  std::string out = prologue;
  out += "\n/* ---- Engine records: handed out and taken back behind pointers only. */\n";
  for (auto& s : g_structs_used) out += "struct " + s + ";\n";
  for (auto& s : g_unions_used) out += "union " + s + ";\n";
  out += "\n/* ---- Engine constants a host passes or reads. */\n" + constants;
  out += "\n/* ---- Slots whose operation is not built: each holds the same placeholder,\n"
         " * which reports \"operation not available\" (code 0) and returns 0. A slot s\n"
         " * of a table t is built when t[s] != t[RVQB_SLOT_PLACEHOLDER]; the list\n"
         " * initializes an array: static const unsigned unbuilt[] = {RVQB_UNBUILT_SLOTS}. */\n";
  out += "#define RVQB_UNBUILT_SLOT_COUNT " + std::to_string(unbuilt_count) + "\n";
  if (unbuilt_count) {
    out += "#define RVQB_SLOT_PLACEHOLDER " + std::to_string(first_unbuilt) + "\n";
    out += "#define RVQB_UNBUILT_SLOTS \\\n  " + unbuilt_list + "\n";
  }
  out += "\n/* ---- The operation in each slot: its number, what its declaration in the\n"
         " * engine says of it, and the pointer type to cast the slot to, with the\n"
         " * declaration's parameter names. */\n";
  out += body;
  out += "\nRVQB_END_DECLS\n\n#endif /* RVQB_RVQB_H */\n";

  if (!write_file(argv[4], out)) {
    fprintf(stderr, "gen_header: cannot write %s\n", argv[4]);
    return 1;
  }
  if (argc > 5 && !write_file(argv[5], "// Generated by gen_header: the published engine constants.\n" + check +
                                           "#ifdef OWN_TYPED\n" + own_typed + "#endif\n")) {
    fprintf(stderr, "gen_header: cannot write %s\n", argv[5]);
    return 1;
  }
  if (argc > 6) {
    std::string dep = std::string(argv[4]) + ":";
    for (auto& p : read_paths) dep += " \\\n  " + p;
    if (!write_file(argv[6], dep + "\n")) {
      fprintf(stderr, "gen_header: cannot write %s\n", argv[6]);
      return 1;
    }
  }
  if (check_comments) {
    // Each comment on its own, then comments shared word for word by two
    // operations (a slot's other names are its own operation).
    std::vector<std::string> faults;
    std::map<std::string, std::string> first_with;
    for (auto& [n, c] : published_comments) {
      if (c.empty()) continue;
      std::string why = comment_fault(c, published);
      if (!why.empty()) faults.push_back(n + ": " + why);
      auto [it, fresh] = first_with.insert({c, n});
      if (!fresh) faults.push_back(n + ": shares its comment with " + it->second);
    }
    if (!write_pending.empty()) {
      std::string list =
          "# Published comments that do not yet describe their own operation: each waits\n"
          "# for its rewrite. The header's comment check (rvqb_header_comments) fails on\n"
          "# any fault not listed here; mend a comment, then remove its line.\n";
      for (auto& f : faults) list += f + "\n";
      if (!write_file(write_pending, list)) {
        fprintf(stderr, "gen_header: cannot write %s\n", write_pending.c_str());
        return 1;
      }
      return 0;
    }
    // A fault listed as pending is known and waits for its rewrite; a new one
    // fails. A listed fault that is gone is reported so the list shrinks.
    std::set<std::string> pending;
    if (!pending_path.empty()) {
      std::string text;
      if (!read_whole(pending_path, &text)) {
        fprintf(stderr, "gen_header: cannot read %s\n", pending_path.c_str());
        return 1;
      }
      for (auto& l : lines_of(text))
        if (!l.empty() && l[0] != '#') pending.insert(l);
    }
    std::vector<std::string> fresh_faults;
    for (auto& f : faults)
      if (!pending.erase(f)) fresh_faults.push_back(f);
    for (auto& gone : pending)
      fprintf(stderr, "gen_header: mended, remove from %s: %s\n", pending_path.c_str(), gone.c_str());
    if (!fresh_faults.empty()) {
      fprintf(stderr,
              "gen_header: %zu published comments do not describe their own operation (each comment says what its "
              "operation does in words that stand alone in the header):\n",
              fresh_faults.size());
      for (auto& f : fresh_faults) {
        auto fn = g_funcs.find(f.substr(0, f.find(':')));
        fprintf(stderr, "  %s%s\n", f.c_str(), fn != g_funcs.end() ? ("   [" + fn->second.where + "]").c_str() : "");
      }
      return 4;
    }
  }
  if (!undocumented.empty()) {
    fprintf(stderr, "gen_header: %zu operations have no comment on their declaration%s\n", undocumented.size(),
            strict ? ":" : " (gen_header -strict lists them)");
    if (strict)
      for (auto& u : undocumented) fprintf(stderr, "  %s\n", u.c_str());
    return strict ? 3 : 0;
  }
  return 0;
}
