// parse_query_tree: simple-query text (the words and double-quoted phrases the
// search front-ends take) as a query tree, for the proximity searches that
// convert such trees into vterms.
#include <string.h>

#include "search/query/terms/query_terms.h"
#include "search/query/tree/query_tree.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The characters a backslash escapes in simple-query text.
bool escapable(char c) { return c && strchr("-\\\"+{}*", c); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// The term text of a plain word: escape pairs resolved, letters lowered
// outside "{...}", whose braces are dropped (a braced part stays as written).
void word_text(d_string* out, const char* s, size_t n) {
  reset_d_string(out);
  bool braced = false;
  for (size_t i = 0; i < n; i++) {
    char c = s[i];
    if (c == '\\' && i + 1 < n) {
      append_char_d_string(out, braced ? s[i + 1] : lower(s[i + 1]));
      i++;
    } else if (c == '{' || c == '}') {
      braced = c == '{';
    } else {
      append_char_d_string(out, braced ? c : lower(c));
    }
  }
}

// The node of one word of n bytes (escape pairs as written): a word, or for a
// word holding an unescaped "*", alternatives over its anchored pattern (the
// form in which a query tree carries a wildcard). Null when no memory.
query_tree* word_node(const char* s, size_t n, d_string* scratch) {
  reset_d_string(scratch);
  append_bytes_d_string(scratch, s, n);
  d_string* text = new_d_string(2 * n + 8);
  if (!text) return nullptr;
  query_tree* node = nullptr;
  if (has_unescaped_star_query_terms(scratch->buf)) {
    wildcard_pattern_query_terms(text, scratch->buf);
    node = new_query_tree(QUERY_TREE_ALTERNATIVES, nullptr);
    query_tree* pattern = node ? new_query_tree(QUERY_TREE_WILDCARD, text->buf) : nullptr;
    if (!pattern || !add_child_query_tree(node, pattern)) {
      free_query_tree(nullptr, pattern);
      free_query_tree(nullptr, node);
      node = nullptr;
    }
  } else {
    word_text(text, s, n);
    node = new_query_tree(QUERY_TREE_WORD, text->buf);
  }
  free_d_string(text);
  return node;
}

// The node of an item (escape pairs as written): one word gives its word
// node; several (a phrase) a phrase of words, or, when one is a wildcard, a
// sequence of the word nodes, whose order and adjacency make it the phrase.
// Null with *fault set for an item without a word; null alone when no memory.
query_tree* item_node(const d_string* item, d_string* scratch, const char** fault) {
  query_tree* words = new_query_tree(QUERY_TREE_PHRASE, nullptr);
  if (!words) return nullptr;
  const char* s = item->buf;
  size_t n = item->len;
  for (size_t i = 0; i < n;) {
    if (blank(s[i])) {
      i++;
      continue;
    }
    size_t start = i;
    while (i < n && !blank(s[i])) i += s[i] == '\\' && i + 1 < n ? 2 : 1;
    query_tree* w = word_node(s + start, i - start, scratch);
    if (!w || !add_child_query_tree(words, w)) {
      free_query_tree(nullptr, w);
      free_query_tree(nullptr, words);
      return nullptr;
    }
    if (w->type != QUERY_TREE_WORD) words->type = QUERY_TREE_SEQUENCE;
  }
  if (words->count == 0) {
    *fault = "a phrase without a word";
  } else if (words->count == 1) {
    // The single word stands for the item.
    query_tree* only = get_child_query_tree(words, 0);
    words->count = 0;
    free_query_tree(nullptr, words);
    return only;
  } else {
    return words;
  }
  free_query_tree(nullptr, words);
  return nullptr;
}

// Reads one item at *at into item (escape pairs kept, quotes dropped): a
// double-quoted phrase, or a word up to a blank or a double quote. Sets
// *quoted; *fault on a bad escape or a phrase left open or empty.
void read_item(const char** at, d_string* item, bool* quoted, const char** fault) {
  const char* p = *at;
  reset_d_string(item);
  *quoted = *p == '"';
  if (*quoted) p++;
  while (*p && !*fault) {
    if (*quoted ? *p == '"' : blank(*p) || *p == '"') break;
    if (*p == '\\') {
      if (!escapable(p[1])) {
        *fault = "a backslash that escapes nothing";
        break;
      }
      append_char_d_string(item, *p++);
    }
    append_char_d_string(item, *p++);
  }
  if (*quoted && !*fault) {
    if (*p != '"') *fault = "a phrase left open";
    else if (item->len == 0) *fault = "an empty phrase";
    else p++;
  }
  *at = p;
}

}  // namespace

query_tree* parse_query_tree(const char* text, const void*, scratch_pool*) {
  const char* fault = nullptr;
  query_tree* group = new_query_tree(QUERY_TREE_PROXIMITY, nullptr);
  d_string* item = new_d_string(64);
  d_string* scratch = new_d_string(64);
  bool memory = group && item && scratch;
  const char* p = text ? text : "";
  while (memory && !fault) {
    while (blank(*p)) p++;
    if (!*p) break;
    // "+" marks a required term, which every term of a proximity group is;
    // a tree has no node for an excluded one.
    char mark = *p == '+' || *p == '-' ? *p++ : 0;
    while (mark && blank(*p)) p++;
    if (mark && (!*p || *p == '+' || *p == '-')) {
      fault = "a \"+\" or \"-\" without a term";
      break;
    }
    bool quoted = false;
    read_item(&p, item, &quoted, &fault);
    if (!fault && mark == '-') fault = "an excluded term, which a proximity search cannot hold";
    if (fault) break;
    query_tree* node = item_node(item, scratch, &fault);
    if (!node || !add_child_query_tree(group, node)) {
      free_query_tree(nullptr, node);
      if (!fault) memory = false;
    }
  }
  if (memory && !fault && group->count == 0) fault = "no term";
  free_d_string(item);
  free_d_string(scratch);
  if (!memory || fault) {
    free_query_tree(nullptr, group);
    if (fault) REPORT_ERROR(ERR_WARNING, "The query text does not parse: %s.\n", fault);
    return nullptr;
  }
  if (group->count > 1) return group;
  // One term is the query.
  query_tree* only = get_child_query_tree(group, 0);
  group->count = 0;
  free_query_tree(nullptr, group);
  return only;
}
