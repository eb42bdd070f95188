// Compiling an rtn grammar from rule text: one path per rule line in an
// at_l44 over a new dictionary alphabet, minimized and pruned, then the
// record's tables and the root rule NROOT.
#include "grammar/rtn/rtn_build.h"

#include "grammar/rtn/rtn.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/at_l44/at_l44.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fso_minimize.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/stream/stream.h"

#include <string.h>

namespace {

// Room for states and symbols of the automaton being built.
constexpr uint32_t BUILD_ROOM = 1000;
// Type of the states that end a rule.
constexpr uint32_t FINAL_TYPE = 5;

bool blank(char c) { return c == ' ' || c == '\t'; }

// Adds the ids of the rule line's name and symbols to path (ended by
// 100000001). False when the line has no "=".
bool parse_rule_line(const d_string* line, alph_o* alph, int_array* path, d_string* symbol) {
  const char* p = line->buf;
  uint64_t n = line->len, e = 0;
  while (e < n && p[e] != ' ' && p[e] != '=') e++;
  uint64_t q = e;
  while (q < n && p[q] != '=') q++;
  // A line without "=" is refused here, before its name is added, so it leaves neither new ids in
  // the alphabet nor entries in path.
  if (q == n) return false;
  uint32_t count = 0;
  set_n_d_string(symbol, p, e);
  // The name becomes the first label of the path, so each rule starts as a transition from state
  // 0. new_rtn_from_fso and rule_starts look for the rule names there.
  set_int_array(path, count++, (int32_t)add_alph_o(alph, symbol->buf));
  for (q++;;) {
    while (q < n && blank(p[q])) q++;
    // Trailing blanks run q to n and end the loop here, so they add no empty symbol.
    if (q >= n) break;
    reset_d_string(symbol);
    while (q < n && !blank(p[q])) {
      if (p[q] == '!' && q + 1 < n && p[q + 1] == '{') {
        append_char_d_string(symbol, '!');
        // Blanks are copied here instead of ending the symbol: "!{New York}" gives "!New York".
        // Text right after the brace still belongs to the symbol, so "!{a b}c" gives "!a bc".
        for (q += 2; q < n && p[q] != '}'; q++) append_char_d_string(symbol, p[q]);
        if (q < n) q++;
      } else {
        append_char_d_string(symbol, p[q++]);
      }
    }
    set_int_array(path, count++, (int32_t)add_alph_o(alph, symbol->buf));
  }
  // path is reused from line to line and is not shortened, so this end mark is what cuts off the
  // ids left by a longer earlier line.
  set_int_array(path, count, (int32_t)QB_LIST_END);
  return true;
}

// The automaton of the rule lines of stream (null when no memory); *failed
// tells whether a line was refused.
fsobject* read_rules(FILE* stream, bool* failed) {
  at_l44* a = init_at_l44(BUILD_ROOM);
  fsobject* fso = a ? fso_from_at_l44(a) : nullptr;
  alph_o* alph = init_alph_o_from_type(ALPH_DICTIONARY);
  d_string* line = new_d_string(256);
  d_string* symbol = new_d_string(64);
  int_array* path = new_int_array(32);
  bool ok = fso && alph && line && symbol && path;
  if (ok) {
    // Id 0 is the empty text.
    add_alph_o(alph, "");
    fso->setAlph(fso, 0, alph);
    // State 0 has to exist before the first add_path_fso, since every rule path starts there.
    fso->addState(fso);
    while (read_line_d_string(line, stream)) {
      if (line->len == 0 || line->buf[0] != '*') continue;
      if (!parse_rule_line(line, alph, path, symbol)) {
        REPORT_ERROR(ERR_ERROR, "Incorrect syntax on line: %s.", line->buf);
        *failed = true;
        // Reading goes on after a refused line, so one run reports all of them; the caller drops
        // the automaton because of *failed.
        continue;
      }
      add_path_fso(fso, 0, (const uint32_t*)path->items, FINAL_TYPE);
    }
  }
  // Once wrapped, the at_l44 goes with its fsobject; it is released by itself only when the
  // wrapping failed.
  if (!fso && a) release_at_l44(a, 0);
  // Until it is set on the automaton, the alphabet is ours alone.
  if (!ok && alph) release_alph_o(alph, 0);
  free_d_string(line);
  free_d_string(symbol);
  if (path) free_array(path);
  if (!ok) {
    FSO_release(fso);
    return nullptr;
  }
  return fso;
}

}  // namespace

uint32_t test_pruned_fso(fsobject* fso) {
  if ((fso->isDirectBand && fso->isDirectBand(fso, 0)) || fso->nb_states == 0) return 1;
  // This comes after the direct band test, so an object with a directly looked up band 0 gives 1
  // even when its state count is unknown.
  if (fso->nb_states == QB_ABSENT) return 0;
  uint32_t n = fso->nb_states;
  bool any_final = false;
  for (uint32_t s = 0; s < n && !any_final; s++) any_final = fso->stateType(fso, s) != 0;
  fso_iter* it = fso->getTransX(fso);
  if (!it) return 0;
  uint32_t result = 0;
  if (!any_final) {
    result = fso->firstTransX(fso, it, 0) ? 0 : 1;
  } else {
    // Depth first from state 0 until a final state shows up.
    uint8_t* seen = (uint8_t*)alloc_zeroed_mem(n);
    int_array* stack = new_int_array(16);
    // Without memory for either table the search is skipped and the result stays 0, which makes
    // new_rtn_from_fso leave the flag unknown.
    if (seen && stack) {
      uint32_t depth = 0;
      set_int_array(stack, depth++, 0);
      seen[0] = 1;
      while (depth && !result) {
        uint32_t s = (uint32_t)get_int_array(stack, --depth);
        if (fso->stateType(fso, s)) result = 1;
        for (fso_iter* t = fso->firstTransX(fso, it, s); t && !result; t = fso->nextTransX(fso, t)) {
          uint32_t to = fso->arrStateX(fso, t);
          if (to < n && !seen[to]) {
            // States are marked when pushed, not when popped, so each is stacked at most once and
            // cycles such as 0 to 1 to 0 come to an end.
            seen[to] = 1;
            set_int_array(stack, depth++, (int32_t)to);
          }
        }
      }
    }
    free_mem(seen);
    if (stack) free_array(stack);
  }
  fso->freeTransX(fso, it);
  return result;
}

rtn* new_rtn_from_fso(fsobject* fso, const char* root) {
  fso_props* props = fso->props(fso);
  // Only an unknown flag is changed, and only to yes: a 0 from the test may also mean lack of
  // memory or an unknown state count, so it is not recorded as no.
  if (props->trimmed == FSO_UNKNOWN && test_pruned_fso(fso)) props->trimmed = FSO_YES;
  alph_o* alph = fso->getAlph(fso, 0);
  rtn* r = (rtn*)alloc_zeroed_mem(sizeof(rtn));
  d_string* text = new_d_string(64);
  d_string* name = new_d_string(64);
  int_array* rules = new_int_array(16);  // rule id, close id, open id, ...
  fso_iter* it = fso->getTransX(fso);
  bool ok = r && text && name && rules && it && alph;
  uint32_t size = 0, count = 0;
  if (ok) {
    r->root_symbol = add_alph_o(alph, root);
    r->any_symbol = add_alph_o(alph, "?");
    // The size is read after root and "?" are added, so that flags has an entry for both.
    size = alph->size(alph);
    r->flags = (uint8_t*)alloc_mem((uint64_t)size + 3);
    ok = r->flags != nullptr;
  }
  if (ok) {
    memset(r->flags, 1, size);
    r->flags_length = size;
    if (fso->nb_states)
      for (fso_iter* t = fso->firstTransX(fso, it, 0); t; t = fso->nextTransX(fso, t)) {
        uint32_t label = fso->labelX(fso, t, 0);
        if (label < size) r->flags[label] = 0;
      }
    // The bound stays at the old size although the body adds bracket symbols, so those symbols get
    // no brackets of their own and flags is not read past its end.
    for (uint32_t i = 0; i < size && ok; i++) {
      if (r->flags[i]) continue;
      str_alph_o(alph, text, i);
      append_char_d_string(text, ')');
      uint32_t close = add_alph_o(alph, text->buf);
      // The ")" is cut off again so the bare name can be used for the opening bracket: "*NP" gives
      // "*NP)" first, then "(*NP".
      set_len_d_string(text, text->len - 1);
      text->buf[text->len] = 0;
      ok = set_int_array(rules, count++, (int32_t)i) && set_int_array(rules, count++, (int32_t)close);
      set_d_string(name, "(");
      append_n_d_string(name, text->buf, text->len);
      ok = ok && set_int_array(rules, count++, (int32_t)add_alph_o(alph, name->buf));
    }
  }
  if (ok) {
    // The size is taken again because the bracket symbols have enlarged the alphabet, and the
    // tables are indexed by symbol id.
    uint32_t final_size = alph->size(alph);
    r->symbol_count = final_size;
    r->table_entries = final_size + 2;
    r->first_table = (uint32_t*)alloc_mem((uint64_t)r->table_entries * 4);
    r->second_table = (uint32_t*)alloc_mem((uint64_t)r->table_entries * 4);
    ok = r->first_table && r->second_table;
  }
  if (ok) {
    for (uint32_t i = 0; i < r->table_entries; i++) r->first_table[i] = r->second_table[i] = QB_ABSENT;
    for (uint32_t k = 0; k + 2 < count; k += 3) {
      uint32_t i = (uint32_t)get_int_array(rules, k);
      r->first_table[i] = (uint32_t)get_int_array(rules, k + 1);
      r->second_table[i] = (uint32_t)get_int_array(rules, k + 2);
    }
    // The reference is taken only when nothing can fail any more, so on failure the caller's hold
    // on fso is unchanged.
    fso->refcount++;
    r->automaton = fso;
  }
  if (it) fso->freeTransX(fso, it);
  free_d_string(text);
  free_d_string(name);
  if (rules) free_array(rules);
  if (!ok && r) {
    release_rtn(r, 0);
    return nullptr;
  }
  return r;
}

namespace {

// Grows a heap table of *n entries to at least n2, the new ones fill.
template <class T>
bool grow_to(T** table, uint32_t* n, uint32_t n2, T fill) {
  if (n2 <= *n) return true;
  // *table changes only on success and *n not at all. The caller raises the lengths in the record
  // after all three tables have grown.
  T* grown = (T*)realloc_mem(*table, (uint64_t)n2 * sizeof(T) + 3);
  if (!grown) return false;
  for (uint32_t i = *n; i < n2; i++) grown[i] = fill;
  *table = grown;
  return true;
}

}  // namespace

uint32_t add_root_rule_rtn(rtn* grammar, const char* name, const char* end) {
  fsobject* fso = grammar->automaton;
  if (!fso || !fso->addState || !fso->addTrans || grammar->owner == -1) return 0;
  alph_o* alph = fso->getAlph(fso, 0);
  uint32_t e = add_alph_o(alph, end);
  uint32_t root = add_alph_o(alph, name);
  if (e == QB_ABSENT || root == QB_ABSENT) return 0;
  grammar->symbol_count += 2;
  // The larger id decides the size. If "*NP = DET N" gave 5 flags and 9 table entries, and "$" and
  // "NROOT" get ids 7 and 8, need is 9: flags grows by four entries of 1 and the tables stay as
  // they are.
  uint32_t need = (e > root ? e : root) + 1;
  uint32_t flags_n = grammar->flags_length, close_n = grammar->table_entries, open_n = grammar->table_entries;
  if (!grow_to<uint8_t>(&grammar->flags, &flags_n, need, 1) ||
      !grow_to<uint32_t>(&grammar->first_table, &close_n, need, QB_ABSENT) ||
      !grow_to<uint32_t>(&grammar->second_table, &open_n, need, QB_ABSENT))
    return 0;
  if (need > grammar->flags_length) grammar->flags_length = need;
  if (need > grammar->table_entries) grammar->table_entries = need;
  // These entries are written even when nothing grew, since either text may have been in the
  // alphabet already with another flag.
  grammar->flags[e] = 1;
  grammar->flags[root] = 0;
  grammar->first_table[root] = grammar->second_table[root] = QB_ABSENT;

  // The rule ends in the first final state without transitions.
  fso_iter* it = fso->getTransX(fso);
  if (!it) return 0;
  // n is the state count before any state is added, so the new states are n, n + 1 and, if needed,
  // n + 2.
  uint32_t n = fso->nb_states, f = QB_ABSENT;
  for (uint32_t s = 0; s < n && f == QB_ABSENT; s++)
    if (fso->stateType(fso, s) && !fso->firstTransX(fso, it, s)) f = s;
  fso->freeTransX(fso, it);
  fso->addState(fso);
  fso->addState(fso);
  if (f == QB_ABSENT) {
    fso->addState(fso);
    f = n + 2;
    fso->setStateType(fso, f, FINAL_TYPE);
  }
  uint32_t label = root;
  // For root "*A" the path is 0 -NROOT-> n -*A-> n + 1 -$-> f. The old root_symbol is the middle
  // label, so it may be overwritten only after that transition is added.
  fso->addTrans(fso, 0, &label, n);
  label = grammar->root_symbol;
  fso->addTrans(fso, n, &label, n + 1);
  label = e;
  fso->addTrans(fso, n + 1, &label, f);
  grammar->root_symbol = root;
  return 1;
}

rtn* build_from_gram_file_rtn(FILE* stream, const char* root) {
  bool failed = false;
  fsobject* rules = read_rules(stream, &failed);
  if (!rules) return nullptr;
  // After a refused line minimization is skipped, but the raw automaton is still released below.
  fsobject* minimal = failed ? nullptr : gmnm_fso(rules);
  FSO_release(rules);
  if (!minimal) return nullptr;
  rtn* r = new_rtn_from_fso(minimal, root);
  if (!r) {
    // The failed record took no reference, so the automaton has to be released here; after
    // success, releasing the record is enough.
    FSO_release(minimal);
    return nullptr;
  }
  if (!add_root_rule_rtn(r, "NROOT", "$")) {
    release_rtn(r, 0);
    return nullptr;
  }
  return r;
}
