/*
 * Reads a grammar from a text file and turns it into a finite automaton, from which a pattern
 * dictionary can be made. parse_grammar_file_fpat numbers the symbols and stores each rule as a
 * run of (symbol, number) pairs, chained per left-hand symbol. build_grammar_fso_fpat first
 * refuses recursive rules, then starts from a single root edge and lets expand_pass replace
 * nonterminals and markers until terminals, brackets and empty edges are left. graph_automaton
 * removes the empty edges; the result is normalized and, when no marker was met, mapped to
 * letters. The build_from_ functions run this from a file path.
 */
#include "patterns/fpat/fpat_grammar.h"

#include <stdlib.h>
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/file/named_stream.h"

namespace {

constexpr uint32_t NONE = 100000000;
// Value of the final state of a grammar automaton.
constexpr uint32_t FINAL_TYPE = 5;
// Label of an empty transition in the work graph.
constexpr int32_t EMPTY = -1;
// Transitions the expansion may reach: nested rules multiply, and a short
// file can describe more paths than memory holds.
constexpr uint32_t EXPANSION_LIMIT = 1u << 22;

inline int32_t at(const int_array* a, uint32_t i) { return get_int_array(a, i); }

inline void release(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

inline bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline uint32_t hex_value(char c) {
  return c <= '9' ? (uint32_t)(c - '0') : (uint32_t)((c | 0x20) - 'a' + 10);
}
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

alph_o* new_symbol_alphabet() {
  hash_string* t = new_hash_string(64, 0);
  if (!t) return nullptr;
  enable_ids_hash_string(t);
  alph_o* a = new_alph_o_hash_string(t);
  if (!a) {
    free_hash_string(t);
    return nullptr;
  }
  // The grammar's own reference: the automata made over it take theirs.
  add_ref_alph_o(a);
  return a;
}

fpat_grammar* new_grammar() {
  fpat_grammar* g = (fpat_grammar*)alloc_zeroed_mem(sizeof(fpat_grammar));
  if (!g) return nullptr;
  g->symbols = new_symbol_alphabet();
  g->brackets = new_symbol_alphabet();
  g->numbers = new_alph_o_int();
  if (g->numbers) add_ref_alph_o(g->numbers);
  int_array** arrays[] = {&g->terminal,   &g->marker,      &g->marked,       &g->rule_count,    &g->first_rule,
                          &g->next_rule,  &g->rule_left,   &g->rule_start,   &g->rule_length,   &g->items,
                          &g->open_of,    &g->close_of,    &g->open_to_close, &g->close_to_open, &g->to_bracket,
                          &g->from_bracket};
  bool ok = g->symbols && g->brackets && g->numbers;
  for (int_array** a : arrays) {
    *a = new_int_array(16);
    ok = ok && *a;
  }
  if (!ok) {
    free_grammar_fpat(g, 0);
    return nullptr;
  }
  return g;
}

// Grows the per-symbol tables to hold symbol s (new entries: no rule, no bracket).
bool add_symbol_entry(fpat_grammar* g, uint32_t s) {
  bool ok = true;
  // Fills the tables up to s, so their length stays equal to nb_symbols; nothing happens when s
  // already has its entry. In the id tables -1 stands for none, because 0 is a valid symbol or
  // rule id.
  while (ok && g->nb_symbols <= s) {
    uint32_t i = g->nb_symbols++;
    ok = set_int_array(g->terminal, i, 0) && set_int_array(g->marker, i, 0) && set_int_array(g->marked, i, -1) &&
         set_int_array(g->rule_count, i, 0) && set_int_array(g->first_rule, i, -1) &&
         set_int_array(g->open_of, i, -1) && set_int_array(g->close_of, i, -1) &&
         set_int_array(g->to_bracket, i, -1) && set_int_array(g->open_to_close, i, -1) &&
         set_int_array(g->close_to_open, i, -1);
  }
  return ok;
}

// The id of a symbol text, added with its kind when new; NONE when no memory.
// Every "@" symbol met is counted.
uint32_t symbol_of(fpat_grammar* g, const char* text) {
  if (text[0] == '@') g->nb_markers++;
  uint32_t known = g->symbols->find(g->symbols, text, nullptr);
  if (known != NONE) return known;
  uint32_t s = g->symbols->add(g->symbols, text);
  if (s == NONE || !add_symbol_entry(g, s)) return NONE;
  if (text[0] == '@') {
    // A marker stands for the nonterminal of the same name: "@NP" gets "*NP" as its target, which
    // is added now if it has not been met yet. Its rules may follow later in the file.
    d_string* name = new_printf_d_string("*%s", text + 1);
    uint32_t target = name ? g->symbols->find(g->symbols, name->buf, nullptr) : NONE;
    if (name && target == NONE) {
      target = g->symbols->add(g->symbols, name->buf);
      if (target != NONE && !add_symbol_entry(g, target)) target = NONE;
    }
    free_d_string(name);
    if (target == NONE) return NONE;
    set_int_array(g->marker, s, 1);
    set_int_array(g->marked, s, (int32_t)target);
  } else if (text[0] != '*') {
    // Names starting with "*" keep terminal at 0 and are nonterminals; the first byte alone
    // decides the kind.
    set_int_array(g->terminal, s, 1);
  }
  return s;
}

// Decodes backslash-hex escapes of text[0, n) into out; a decoded NUL byte is dropped.
void decode_item(d_string* out, const char* text, size_t n) {
  reset_d_string(out);
  for (size_t i = 0; i < n; i++) {
    // All hex digits that follow are taken and the low eight bits kept: "\41" gives byte 0x41, and
    // so does "\141". A backslash with no hex digit after it stays as it is.
    if (text[i] == '\\' && i + 1 < n && is_hex(text[i + 1])) {
      uint32_t v = 0;
      while (i + 1 < n && is_hex(text[i + 1])) v = ((v << 4) | hex_value(text[++i])) & 0xFFu;
      if (v) append_char_d_string(out, (char)v);
      continue;
    }
    append_char_d_string(out, text[i]);
  }
}

// Splits an item at its number: the last "/" after the first byte followed by
// digits only (or nothing). Returns the symbol's byte count.
size_t split_number(const char* item, size_t n, uint32_t* number) {
  *number = 0;
  // k stops at 1, so a leading "/" is part of the symbol. "ab/12" returns 2 with number 12, "//3"
  // returns 1 with number 3, and "a/b" is kept whole with number 0.
  for (size_t k = n; k-- > 1;) {
    if (item[k] != '/') continue;
    size_t d = k + 1;
    while (d < n && item[d] >= '0' && item[d] <= '9') d++;
    if (d != n) return n;
    uint64_t v = 0;
    for (size_t i = k + 1; i < n; i++) {
      v = v * 10 + (uint32_t)(item[i] - '0');
      // Capped at each step so that long digit runs saturate at 4294967295 instead of wrapping.
      if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    }
    *number = (uint32_t)v;
    return k;
  }
  return n;
}

// Appends one rule line (it begins with "*"); false when no memory.
bool add_rule_line(fpat_grammar* g, const char* line, size_t len, d_string* work) {
  size_t e = 0;
  while (e < len && line[e] != '=' && !is_space(line[e])) e++;
  reset_d_string(work);
  append_n_d_string(work, line, e);
  uint32_t left = symbol_of(g, work->buf);
  if (left == NONE) return false;
  const char* eq = (const char*)memchr(line + e, '=', len - e);
  if (!eq) return true;  // a declaration only
  // r and start are the next free places; nb_rules and nb_items move forward only at the end, once
  // the rule is complete. nb_items counts pairs while start is an index into items, hence the
  // factor 2.
  uint32_t r = g->nb_rules;
  uint32_t start = 2 * g->nb_items;
  uint32_t length = 0;
  size_t i = (size_t)(eq - line) + 1;
  // For "*S=a/3 *N" the pairs are (a, 3) and (*N, 0), and length becomes 2. Nothing after "="
  // gives length 0, a rule that expand_pass turns into an empty transition.
  while (i < len) {
    while (i < len && is_space(line[i])) i++;
    size_t b = i;
    while (i < len && !is_space(line[i])) i++;
    if (i == b) break;
    uint32_t number;
    size_t n = split_number(line + b, i - b, &number);
    // Decoding comes after splitting on spaces and "/", so an escaped space or slash can be part
    // of a symbol: "\20" and "\2f" reach symbol_of as one-byte names.
    decode_item(work, line + b, n);
    if (work->len == 0) continue;
    uint32_t s = symbol_of(g, work->buf);
    if (s == NONE || !set_int_array(g->items, start + 2 * length, (int32_t)s) ||
        !set_int_array(g->items, start + 2 * length + 1, (int32_t)number))
      return false;
    length++;
  }
  if (!set_int_array(g->rule_left, r, (int32_t)left) || !set_int_array(g->rule_start, r, (int32_t)start) ||
      !set_int_array(g->rule_length, r, (int32_t)length) || !set_int_array(g->next_rule, r, -1))
    return false;
  // Rules of one symbol keep their file order.
  if (at(g->first_rule, left) < 0) {
    set_int_array(g->first_rule, left, (int32_t)r);
  } else {
    uint32_t k = (uint32_t)at(g->first_rule, left);
    while (at(g->next_rule, k) >= 0) k = (uint32_t)at(g->next_rule, k);
    set_int_array(g->next_rule, k, (int32_t)r);
  }
  set_int_array(g->rule_count, left, at(g->rule_count, left) + 1);
  g->nb_rules = r + 1;
  g->nb_items += length;
  return true;
}

}  // namespace

fpat_grammar* parse_grammar_file_fpat(named_stream* stream, d_string* message) {
  if (!stream) return nullptr;
  d_string* line = new_d_string(256);
  d_string* work = new_d_string(64);
  if (!line || !work) {
    free_d_string(line);
    free_d_string(work);
    return nullptr;
  }
  const char* root = read_line_named_stream(line, stream) ? strstr(line->buf, "ROOT=") : nullptr;
  if (!root) {
    if (message) set_d_string(message, "No root defined.\n");
    report_error_text(ERR_ERROR, "No root defined.\n");
    free_d_string(line);
    free_d_string(work);
    return nullptr;
  }
  root += 5;
  // The root's name ends at "/" and the digits after it are its number: "ROOT=*S/2" gives "*S" and
  // 2.
  size_t n = strcspn(root, "/\r");
  // The root has to be a nonterminal, as the build starts by replacing it with its rules. message
  // is not filled in this case; only a missing root sets it.
  if (root[0] != '*') {
    report_error_text(ERR_ERROR, "wrong format for root\n");
    free_d_string(line);
    free_d_string(work);
    return nullptr;
  }
  fpat_grammar* g = new_grammar();
  bool ok = g != nullptr;
  if (ok) {
    append_n_d_string(work, root, n);
    g->root = symbol_of(g, work->buf);
    g->root_number = root[n] == '/' ? (uint32_t)strtoul(root + n + 1, nullptr, 10) : 0;
    ok = g->root != NONE;
  }
  while (ok && read_line_named_stream(line, stream)) {
    size_t len = line->len;
    while (len && (line->buf[len - 1] == '\r' || line->buf[len - 1] == '\n')) len--;
    // Rule lines begin with "*"; blank lines and others are skipped, so they can hold free text.
    if (len == 0 || line->buf[0] != '*') continue;
    ok = add_rule_line(g, line->buf, len, work);
  }
  free_d_string(line);
  free_d_string(work);
  if (!ok) {
    free_grammar_fpat(g, 0);
    return nullptr;
  }
  return g;
}

void free_grammar_fpat(fpat_grammar* g, int32_t owner) {
  // A call with another owner value leaves the grammar alone.
  if (!g || owner != g->owner) return;
  // Counts 0 and 1 both mean the last holder; a new grammar starts at 0.
  if (g->ref_count >= 2) {
    g->ref_count--;
    return;
  }
  if (g->symbols) release_alph_o(g->symbols, 0);
  if (g->brackets) release_alph_o(g->brackets, 0);
  if (g->numbers) release_alph_o(g->numbers, 0);
  int_array* arrays[] = {g->terminal,   g->marker,      g->marked,        g->rule_count,    g->first_rule,
                         g->next_rule,  g->rule_left,   g->rule_start,    g->rule_length,   g->items,
                         g->open_of,    g->close_of,    g->open_to_close, g->close_to_open, g->to_bracket,
                         g->from_bracket};
  for (int_array* a : arrays) free_array(a);
  release(g->result);
  free_mem(g);
}

int32_t is_marker_grammar_fpat(fpat_grammar* g, uint32_t symbol) {
  return g && symbol < g->nb_symbols && at(g->marker, symbol) ? 1 : 0;
}

// Tests the terminal flag alone, so markers count as nonterminals here, unlike in expands().
int32_t is_nonterminal_grammar_fpat(fpat_grammar* g, uint32_t symbol) {
  return g && symbol < g->nb_symbols && !at(g->terminal, symbol) ? 1 : 0;
}

uint32_t rule_count_grammar_fpat(fpat_grammar* g, uint32_t symbol) {
  return g && symbol < g->nb_symbols ? (uint32_t)at(g->rule_count, symbol) : 0;
}

// Copies rule k of symbol, counted from 0 in file order, into pairs as symbol, number, symbol,
// number and so on, and returns the number of pairs. An empty rule returns 0; a missing rule, an
// unknown symbol or null pairs return NONE and leave pairs untouched.
uint32_t rule_grammar_fpat(fpat_grammar* g, uint32_t symbol, uint32_t k, int_array* pairs) {
  if (!g || symbol >= g->nb_symbols || !pairs) return NONE;
  int32_t r = at(g->first_rule, symbol);
  for (; r >= 0 && k > 0; k--) r = at(g->next_rule, (uint32_t)r);
  if (r < 0) return NONE;
  clear_int_array(pairs);
  uint32_t start = (uint32_t)at(g->rule_start, (uint32_t)r);
  uint32_t length = (uint32_t)at(g->rule_length, (uint32_t)r);
  for (uint32_t i = 0; i < 2 * length; i++) set_int_array(pairs, i, at(g->items, start + i));
  return length;
}

// ---- expansion

namespace {

// A nonterminal that is not a marker: what a pass replaces by its rules.
inline bool expands(fpat_grammar* g, uint32_t s) { return !at(g->terminal, s) && !at(g->marker, s); }

// The nonterminal a symbol leads the check to, or -1.
inline int32_t leads_to(fpat_grammar* g, uint32_t s) {
  // expand_pass puts the marked nonterminal between a marker's brackets, so a marker can close a
  // cycle just as the nonterminal itself can.
  if (at(g->marker, s)) return at(g->marked, s);
  return expands(g, s) ? (int32_t)s : -1;
}

// Reports the first nonterminal found that reaches itself; true when none does.
bool check_not_recursive(fpat_grammar* g) {
  // Depth-first walk with its own stack, so deep nesting takes no call stack. Colors: 0 not seen,
  // 1 on the stack, 2 finished. A symbol is pushed only at color 0, so the stack holds at most n
  // entries.
  uint32_t n = g->nb_symbols;
  int_array* color = new_int_array(n + 1);
  int_array* rule = new_int_array(n + 1);  // per symbol on the stack: rule being walked
  int_array* item = new_int_array(n + 1);  // and the next item in it
  int_array* stack = new_int_array(n + 1);
  bool ok = color && rule && item && stack;
  int32_t cycle = -1;
  // Each nonterminal is tried as a start, so recursion is refused even in rules the root does not
  // reach.
  for (uint32_t root = 0; ok && cycle < 0 && root < n; root++) {
    if (!expands(g, root) || at(color, root)) continue;
    uint32_t top = 0;
    set_int_array(stack, top++, (int32_t)root);
    set_int_array(color, root, 1);
    set_int_array(rule, root, at(g->first_rule, root));
    set_int_array(item, root, 0);
    while (top && cycle < 0) {
      uint32_t s = (uint32_t)at(stack, top - 1);
      int32_t r = at(rule, s);
      if (r < 0) {
        set_int_array(color, s, 2);
        top--;
        continue;
      }
      uint32_t k = (uint32_t)at(item, s);
      if (k >= (uint32_t)at(g->rule_length, (uint32_t)r)) {
        set_int_array(rule, s, at(g->next_rule, (uint32_t)r));
        set_int_array(item, s, 0);
        continue;
      }
      set_int_array(item, s, (int32_t)k + 1);
      int32_t t = leads_to(g, (uint32_t)at(g->items, (uint32_t)at(g->rule_start, (uint32_t)r) + 2 * k));
      if (t < 0) continue;
      // Color 1 means t is still open further down the stack. With *A=*B and *B=*A, a walk from *A
      // pushes *B and then meets *A again at color 1.
      if (at(color, (uint32_t)t) == 1) {
        cycle = t;
      } else if (at(color, (uint32_t)t) == 0) {
        set_int_array(color, (uint32_t)t, 1);
        set_int_array(rule, (uint32_t)t, at(g->first_rule, (uint32_t)t));
        set_int_array(item, (uint32_t)t, 0);
        set_int_array(stack, top++, (int32_t)t);
      }
    }
  }
  if (cycle >= 0) {
    d_string* name = new_d_string(32);
    if (name) str_alph_o(g->symbols, name, (uint32_t)cycle);
    report_located_error(ERR_ERROR, __FILE__, __LINE__, "build_grammar_fso_fpat",
                         new_printf_d_string("Recursive grammar rule for %s.\n", name ? name->buf : ""));
    free_d_string(name);
  }
  free_array(color);
  free_array(rule);
  free_array(item);
  free_array(stack);
  return ok && cycle < 0;
}

// The work graph: transitions as (from, symbol, number, to), EMPTY symbol for
// an empty transition; the final states are listed.
struct graph {
  int_array* trans;
  uint32_t nb_trans;
  uint32_t nb_states;
  int_array* finals;
  uint32_t nb_finals;
  bool too_large;
};

bool add_edge(graph* w, uint32_t from, int32_t symbol, uint32_t number, uint32_t to) {
  // States are limited too, since expand_pass numbers new ones before their edges are added. The
  // limit keeps 4 * nb_trans at 4 * 4194304 = 16777216 or less, well inside a 32-bit index.
  if (w->nb_trans >= EXPANSION_LIMIT || w->nb_states >= EXPANSION_LIMIT) {
    w->too_large = true;
    return false;
  }
  uint32_t k = 4 * w->nb_trans;
  if (!reserve_doubling_int_array(w->trans, k + 4)) return false;
  set_int_array(w->trans, k, (int32_t)from);
  set_int_array(w->trans, k + 1, symbol);
  set_int_array(w->trans, k + 2, (int32_t)number);
  set_int_array(w->trans, k + 3, (int32_t)to);
  w->nb_trans++;
  return true;
}

// The bracket symbols of marker m, made once; false when no memory.
bool brackets_of(fpat_grammar* g, uint32_t m, uint32_t* open, uint32_t* close) {
  // open_of is -1 until the brackets exist, so a marker used on many edges gets the same pair each
  // time.
  if (at(g->open_of, m) >= 0) {
    *open = (uint32_t)at(g->open_of, m);
    *close = (uint32_t)at(g->close_of, m);
    return true;
  }
  d_string* name = new_d_string(32);
  if (!name || str_alph_o(g->symbols, name, m) == NONE) {
    free_d_string(name);
    return false;
  }
  // The marker's first byte is dropped: "@NP" gives "(NP" and "NP)".
  d_string* open_name = new_printf_d_string("(%s", name->buf + 1);
  d_string* close_name = new_printf_d_string("%s)", name->buf + 1);
  free_d_string(name);
  bool ok = open_name && close_name;
  uint32_t ids[2] = {NONE, NONE};
  d_string* names[2] = {open_name, close_name};
  for (int i = 0; ok && i < 2; i++) {
    uint32_t s = g->symbols->find(g->symbols, names[i]->buf, nullptr);
    if (s == NONE) s = g->symbols->add(g->symbols, names[i]->buf);
    ok = s != NONE && add_symbol_entry(g, s);
    if (!ok) break;
    // Brackets are letters of the result, never expanded.
    set_int_array(g->terminal, s, 1);
    set_int_array(g->marker, s, 0);
    // The bracket also gets an id in the separate brackets alphabet; to_bracket and from_bracket
    // translate between the two numberings.
    uint32_t b = g->brackets->add(g->brackets, names[i]->buf);
    ok = b != NONE && set_int_array(g->to_bracket, s, (int32_t)b) && set_int_array(g->from_bracket, b, (int32_t)s);
    ids[i] = s;
  }
  free_d_string(open_name);
  free_d_string(close_name);
  if (!ok) return false;
  set_int_array(g->open_of, m, (int32_t)ids[0]);
  set_int_array(g->close_of, m, (int32_t)ids[1]);
  set_int_array(g->open_to_close, ids[0], (int32_t)ids[1]);
  set_int_array(g->close_to_open, ids[1], (int32_t)ids[0]);
  *open = ids[0];
  *close = ids[1];
  return true;
}

// One pass from w into next; *changed when a transition was replaced.
bool expand_pass(fpat_grammar* g, graph* w, graph* next, bool* changed, bool* markers) {
  clear_int_array(next->trans);
  next->nb_trans = 0;
  // States keep their numbers from one pass to the next and new ones are added behind, so copied
  // edges and the final state 1 stay valid.
  next->nb_states = w->nb_states;
  bool ok = true;
  for (uint32_t t = 0; ok && t < w->nb_trans; t++) {
    uint32_t from = (uint32_t)at(w->trans, 4 * t);
    int32_t symbol = at(w->trans, 4 * t + 1);
    uint32_t number = (uint32_t)at(w->trans, 4 * t + 2);
    uint32_t to = (uint32_t)at(w->trans, 4 * t + 3);
    if (symbol == EMPTY || at(g->terminal, (uint32_t)symbol)) {
      ok = add_edge(next, from, symbol, number, to);
      continue;
    }
    *changed = true;
    uint32_t s = (uint32_t)symbol;
    if (at(g->marker, s)) {
      *markers = true;
      uint32_t open, close;
      // One marker edge becomes three: open bracket, marked nonterminal, close bracket, through
      // new states a and b. The marker's number goes on the open bracket; the other two get 0. The
      // nonterminal is left for the next pass.
      uint32_t a = next->nb_states++, b = next->nb_states++;
      ok = brackets_of(g, s, &open, &close) && add_edge(next, from, (int32_t)open, number, a) &&
           add_edge(next, a, at(g->marked, s), 0, b) && add_edge(next, b, (int32_t)close, 0, to);
      continue;
    }
    // Each rule a path from the source to the arrival; no rule, no path.
    for (int32_t r = at(g->first_rule, s); ok && r >= 0; r = at(g->next_rule, (uint32_t)r)) {
      uint32_t start = (uint32_t)at(g->rule_start, (uint32_t)r);
      uint32_t length = (uint32_t)at(g->rule_length, (uint32_t)r);
      if (length == 0) {
        ok = add_edge(next, from, EMPTY, 0, to);
        continue;
      }
      uint32_t p = from;
      for (uint32_t k = 0; ok && k < length; k++) {
        // The last item arrives at the old target and the earlier ones at new states: a rule of
        // three items adds three edges and two states. Nonterminals among the items wait for the
        // next pass.
        uint32_t q = k + 1 == length ? to : next->nb_states++;
        ok = add_edge(next, p, at(g->items, start + 2 * k), (uint32_t)at(g->items, start + 2 * k + 1), q);
        p = q;
      }
    }
  }
  return ok;
}

// The automaton of the work graph with its empty transitions closed over:
// a state gets the transitions and the finality of every state it reaches
// by empty transitions.
fsobject* graph_automaton(fpat_grammar* g, graph* w) {
  alph_o* bands[2] = {g->symbols, g->numbers};
  fsobject* f = new_fso_from_alphs(2, bands, 1);
  if (!f) return nullptr;
  uint32_t n = w->nb_states;
  int_array* first = new_int_array(n + 1);  // per state: first outgoing transition, -1 none
  int_array* link = new_int_array(w->nb_trans + 1);
  int_array* final = new_int_array(n + 1);
  int_array* seen = new_int_array(n + 1);
  int_array* stack = new_int_array(n + 1);
  bool ok = first && link && final && seen && stack;
  // seen holds the last start state whose walk reached each state, so it need not be cleared for
  // every s. It starts at -1 because 0 is a valid state.
  for (uint32_t s = 0; ok && s < n; s++) ok = set_int_array(first, s, -1) && set_int_array(seen, s, -1);
  for (uint32_t t = w->nb_trans; ok && t-- > 0;) {
    uint32_t from = (uint32_t)at(w->trans, 4 * t);
    set_int_array(link, t, at(first, from));
    set_int_array(first, from, (int32_t)t);
  }
  for (uint32_t i = 0; ok && i < w->nb_finals; i++) set_int_array(final, (uint32_t)at(w->finals, i), 1);
  for (uint32_t s = 0; ok && s < n; s++) ok = f->addState(f) != 0;
  for (uint32_t s = 0; ok && s < n; s++) {
    uint32_t top = 0;
    set_int_array(stack, top++, (int32_t)s);
    set_int_array(seen, s, (int32_t)s);
    bool is_final = false;
    while (ok && top) {
      uint32_t c = (uint32_t)at(stack, --top);
      is_final = is_final || at(final, c);
      for (int32_t t = at(first, c); ok && t >= 0; t = at(link, (uint32_t)t)) {
        int32_t symbol = at(w->trans, 4 * (uint32_t)t + 1);
        uint32_t to = (uint32_t)at(w->trans, 4 * (uint32_t)t + 3);
        // The empty edge is not copied; its target joins the walk and lends s its own edges and
        // finality. If state 0 has an empty edge to state 1 and 1 is final, state 0 becomes final
        // as well.
        if (symbol == EMPTY) {
          if (at(seen, to) != (int32_t)s) {
            set_int_array(seen, to, (int32_t)s);
            set_int_array(stack, top++, (int32_t)to);
          }
          continue;
        }
        uint32_t labels[2] = {(uint32_t)symbol, (uint32_t)at(w->trans, 4 * (uint32_t)t + 2)};
        ok = f->addTrans(f, s, labels, to) != 0;
      }
    }
    if (is_final) f->setStateType(f, s, FINAL_TYPE);
  }
  free_array(first);
  free_array(link);
  free_array(final);
  free_array(seen);
  free_array(stack);
  fso_props* p = f->props(f);
  if (p) {
    // Empty edges are gone by now, but two rules that start with the same symbol can leave one
    // state with two equal labels, so determinism is left open.
    p->epsilon_trans = FSO_NO;
    p->deterministic = FSO_UNKNOWN;
  }
  if (!ok) {
    release(f);
    return nullptr;
  }
  return f;
}

// Determinized, minimized and pruned f (released); acyclic, as the grammar is.
fsobject* normalized(fsobject* f) {
  fsobject* out = normalize_fso_fpat(f, 0);
  fso_props* p = out ? out->props(out) : nullptr;
  if (p) p->acyclic = FSO_YES;
  return out;
}

// The letter automaton of f: each symbol becomes the first byte of its name.
fsobject* to_letters(fpat_grammar* g, fsobject* f) {
  alph_o* bands[2] = {new_alph_o_ascii(0), new_alph_o_int()};
  fsobject* out = bands[0] && bands[1] ? new_fso_from_alphs(2, bands, 0) : nullptr;
  if (bands[0]) release_alph_o(bands[0], 0);
  if (bands[1]) release_alph_o(bands[1], 0);
  if (!out) return nullptr;
  d_string* name = new_d_string(32);
  fso_iter* it = f->getTransX(f);
  bool ok = name && it;
  for (uint32_t s = 0; ok && s < f->nb_states; s++) ok = out->addState(out) != 0;
  for (uint32_t s = 0; ok && s < f->nb_states; s++) {
    out->setStateType(out, s, f->stateType(f, s));
    for (fso_iter* t = f->firstTransX(f, it, s); t && ok; t = f->nextTransX(f, t)) {
      uint32_t labels[2];
      f->labelsX(f, labels, t);
      ok = str_alph_o(g->symbols, name, labels[0]) != NONE && name->len > 0;
      // The cast keeps bytes from 0x80 up in the range 128 to 255, where a signed char would give
      // a negative label. The number in labels[1] goes over unchanged.
      labels[0] = ok ? (uint8_t)name->buf[0] : 0;
      ok = ok && out->addTrans(out, s, labels, f->arrStateX(f, t)) != 0;
    }
  }
  if (it) f->freeTransX(f, it);
  free_d_string(name);
  fso_props* po = out->props(out);
  fso_props* pf = f->props(f);
  if (po && pf) copy_flags_props_fso(po, pf);
  if (!ok) {
    release(out);
    return nullptr;
  }
  return out;
}

}  // namespace

int32_t build_grammar_fso_fpat(fpat_grammar* g, int32_t use_letters) {
  if (!g) return 0;
  if (!use_letters) {
    report_error_text(ERR_ERROR, "option use_letters=0 is not implemented yet.\n");
    return 0;
  }
  if (!check_not_recursive(g)) return 0;
  graph a = {}, b = {};
  a.trans = new_int_array(64);
  b.trans = new_int_array(64);
  a.finals = new_int_array(4);
  bool ok = a.trans && b.trans && a.finals;
  if (ok) {
    // State 0 is the start and state 1 the only final one; a single edge between them carries the
    // root.
    a.nb_states = 2;
    set_int_array(a.finals, 0, 1);
    a.nb_finals = 1;
    ok = add_edge(&a, 0, (int32_t)g->root, g->root_number, 1);
  }
  bool markers = false;
  // Each pass opens up one level of nesting, and the loop ends with a pass that only copies; the
  // recursion check above guarantees that this comes. The two buffers change places after a pass,
  // failed or not, so each stays owned by one graph and is freed once.
  for (bool changed = true; ok && changed;) {
    changed = false;
    ok = expand_pass(g, &a, &b, &changed, &markers);
    graph t = a;
    a.trans = b.trans;
    a.nb_trans = b.nb_trans;
    a.nb_states = b.nb_states;
    b.trans = t.trans;
  }
  // expand_pass writes into b, so the limit is recorded there. Other failures end the loop without
  // this message.
  if (!ok && b.too_large) report_error_text(ERR_ERROR, "Grammar automaton too large\n");
  fsobject* f = ok ? normalized(graph_automaton(g, &a)) : nullptr;
  free_array(a.trans);
  free_array(b.trans);
  free_array(a.finals);
  // With markers the grammar's own symbols are kept, because one letter could not stand for a
  // bracket: "(NP" would become "(" and "NP)" would become "N".
  if (f && !markers) {
    fsobject* letters = to_letters(g, f);
    release(f);
    f = letters;
  }
  if (!f) return 0;
  // The former result is let go only when the new one exists, so a failed build leaves it in
  // place.
  release(g->result);
  g->result = f;
  return 1;
}

// ---- dictionaries from grammar files

namespace {

// The parsed grammar of path; null after a report.
fpat_grammar* open_grammar(const char* path) {
  named_stream* s = path ? open_named_stream(path, "r") : nullptr;
  if (!s) {
    report_located_error(ERR_ERROR, __FILE__, __LINE__, "build_from_grammar_fpat",
                         new_printf_d_string("Unable to open %s.\n", path ? path : ""));
    return nullptr;
  }
  d_string* message = new_d_string(32);
  fpat_grammar* g = parse_grammar_file_fpat(s, message);
  free_d_string(message);
  close_named_stream(s);
  return g;
}

}  // namespace

fpat* build_from_grammar_fpat(const char* path, int32_t use_letters) {
  fpat_grammar* g = open_grammar(path);
  if (!g) return nullptr;
  fpat* d = build_grammar_fso_fpat(g, use_letters) ? new_from_fso_fpat(g->result) : nullptr;
  // This also lets go of g->result, so it has to come after the dictionary is made from it.
  free_grammar_fpat(g, 0);
  return d;
}

fpat* build_from_grammar_no_letters_fpat(const char* path, int32_t flag) {
  (void)flag;
  // The file is opened and parsed before the refusal, so a bad path or root is reported in place
  // of the option. Each way out returns null.
  fpat_grammar* g = open_grammar(path);
  if (!g) return nullptr;
  report_error_text(ERR_ERROR, "option use_letters=0 is not implemented yet.\n");
  free_grammar_fpat(g, 0);
  return nullptr;
}
