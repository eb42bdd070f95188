// Rule morphology: building from rule text, compiling, applying, release.
#include "morphology/mdic_alg/mdic_alg.h"

#include <string.h>

#include "platform/native_path.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/load/load.h"
#include "base/stream/stream.h"

namespace {

// Reduces words by prefix and suffix rules read from text, either one rule after another or
// through two automata. Reading a rule text fills parallel lists in which one index stands for one
// rule. Compiling turns the patterns into a prefix and a reversed suffix automaton whose values
// lead back to those indexes. apply_mdic_alg then picks the way by the compiled flag, and the two
// ways can give different results for the same word. Rules and work buffers start with owner 0 and
// count 0, which the release functions treat as a last reference.
constexpr uint32_t DEFAULT_MIN_ROOT = 3;

// Frees what a holds but not a itself. Members may be null, as after a failed allocation or a
// broken read; the null tests keep the owner key from being read through a null pointer. Passing
// each member's own key makes the release match whoever owns it.
void free_members(mdic_alg* a) {
  free_d_strings(a->lines, a->lines ? a->lines->owner : 0);
  free_d_strings(a->patterns, a->patterns ? a->patterns->owner : 0);
  free_d_strings(a->replacements, a->replacements ? a->replacements->owner : 0);
  free_array(a->removals);
  free_d_string(a->kinds);
  if (a->prefixes) release_at_dir_13(a->prefixes, a->prefixes->owner);
  if (a->suffixes) release_at_dir_13(a->suffixes, a->suffixes->owner);
}

// Adds one rule; false when no memory.
bool add_rule(mdic_alg* a, const char* line, uint8_t kind, const char* pattern, uint32_t pattern_len,
              const char* replacement) {
  // The new entry must land at index count in each list, so count grows only after the lists have
  // theirs. A failure midway leaves some lists one entry longer, and the rule set must then be
  // thrown away, as build_from_stream_mdic_alg does.
  if (append_d_strings(a->lines, line) == 100000000) return false;
  if (append_n_d_strings(a->patterns, pattern, pattern_len) == 100000000) return false;
  if (append_d_strings(a->replacements, replacement) == 100000000) return false;
  if (!set_int_array(a->removals, a->count, (int32_t)pattern_len)) return false;
  append_char_d_string(a->kinds, (char)kind);
  a->count++;
  return true;
}

// The automaton of the patterns of one kind (reversed for suffixes), or null
// when there is none; *ok false when the conversion failed.
at_dir_13* compile_kind(mdic_alg* a, at_l13* l, uint8_t kind, d_string* scratch, bool* ok) {
  // The same builder serves both kinds in turn, so the paths of the previous kind must go first.
  // The state added next is number 0, from which the paths start.
  clear_at_l13(l);
  add_state_atl13(l);
  bool any = false;
  for (uint32_t r = 0; r < a->count; r++) {
    if ((uint8_t)a->kinds->buf[r] != kind) continue;
    const char* pattern = get_d_strings(nullptr, a->patterns, r);
    // Such a rule therefore has no effect once compiled, while apply_rule_mdic_alg applies it to
    // any word of at least the minimum root length.
    if (!*pattern) continue;  // an empty pattern adds no path
    const char* path = pattern;
    if (kind == MDIC_ALG_SUFFIX) {
      // Reversed, a suffix can be matched from the word's end: "ing" is stored as "gni".
      set_reversed_d_string(scratch, pattern);
      path = scratch->buf;
    }
    // The value is the rule number plus 1, which leaves 0 to name no rule; rule_of_value undoes
    // the shift.
    add_path_tree_atl13(l, 0, path, r + 1);
    any = true;
  }
  // Null with *ok still true means that there are no patterns of this kind, which is no failure.
  if (!any) return nullptr;
  at_dir_13* d = at_l13_to_at_dir_13(l, nullptr, 0);
  if (!d) {
    *ok = false;
    return nullptr;
  }
  d->refcount = 1;
  return d;
}

// The rule a compiled automaton names by value v of kind, or 100000000 when v
// names none (a corrupt file may pair any value with any rule).
uint32_t rule_of_value(const mdic_alg* a, uint32_t v, uint8_t kind) {
  // With 5 rules, value 3 names rule 2 and value 6 names none. The last test keeps the no-match
  // value out even if count were that large.
  if (v == 0 || v > a->count || v == 100000000) return 100000000;
  return (uint8_t)a->kinds->buf[v - 1] == kind ? v - 1 : 100000000;
}

uint32_t removal_of(const mdic_alg* a, uint32_t r) {
  int32_t n = get_int_array(a->removals, r);
  // Counts read from a file are not checked for sign, and a negative one would turn into a huge
  // unsigned length.
  return n < 0 ? 0 : (uint32_t)n;
}

uint32_t apply_compiled(d_string* out, const char* word, const mdic_alg* a) {
  uint64_t len = strlen(word);
  uint32_t matched = 0;
  uint32_t suffix = 100000000, prefix = 100000000;
  // Both lookups see the unchanged word, so the prefix rule does not work on the result of the
  // suffix rule.
  if (a->suffixes) suffix = rule_of_value(a, longest_suffix_at_dir_13(&matched, word, a->suffixes), MDIC_ALG_SUFFIX);
  if (a->prefixes) prefix = rule_of_value(a, longest_prefix_at_dir_13(&matched, word, a->prefixes), MDIC_ALG_PREFIX);
  uint64_t from = prefix == 100000000 ? 0 : removal_of(a, prefix);
  uint64_t cut = suffix == 100000000 ? 0 : removal_of(a, suffix);
  // A stored removal count may exceed the word; without the test the subtraction would wrap
  // around.
  uint64_t to = cut > len ? 0 : len - cut;
  const char* head = prefix == 100000000 ? "" : get_d_strings(nullptr, a->replacements, prefix);
  const char* tail = suffix == 100000000 ? "" : get_d_strings(nullptr, a->replacements, suffix);
  // out is overwritten here, before the middle of word is read, so word must not be out's own
  // text.
  set_d_string(out, head);
  // With "PREF:un" and "SUF:ing", "undoing" has from 2 and to 7 - 3 = 4, which keeps "do". Where
  // the two removals overlap, as "ab" and "ba" do in "aba" (from 2, to 1), no middle is left and
  // the result is the two replacements.
  if (from < to) append_n_d_string(out, word + from, to - from);
  append_d_string(out, tail);
  // Counts removed letters and non-empty replacements; the new text is not compared with the word.
  return (from != 0 || cut != 0 || *head || *tail) ? 1 : 0;
}

}  // namespace

mdic_alg* new_mdic_alg(void) {
  // Zeroed memory gives owner 0, count 0, compiled 0 and null automata, so only the other members
  // need setting.
  mdic_alg* a = (mdic_alg*)alloc_zeroed_mem(sizeof(mdic_alg));
  if (!a) return nullptr;
  a->min_suffix_root = DEFAULT_MIN_ROOT;
  a->min_prefix_root = DEFAULT_MIN_ROOT;
  a->lines = new_d_strings(16);
  a->patterns = new_d_strings(16);
  a->replacements = new_d_strings(16);
  a->removals = new_int_array(16);
  a->kinds = new_d_string(16);
  if (!a->lines || !a->patterns || !a->replacements || !a->removals || !a->kinds) {
    free_members(a);
    free_mem(a);
    return nullptr;
  }
  return a;
}

mdic_alg* build_from_stream_mdic_alg(FILE* f) {
  mdic_alg* a = new_mdic_alg();
  d_string* line = new_d_string(256);
  if (!a || !line) {
    free_d_string(line);
    free_mdic_alg(a, 0);
    return nullptr;
  }
  while (read_line_d_string(line, f)) {
    const char* text = line->buf;
    uint8_t kind;
    const char* pattern;
    if (strncmp(text, "PREF:", 5) == 0) {
      kind = MDIC_ALG_PREFIX;
      pattern = text + 5;
    } else if (strncmp(text, "SUF:", 4) == 0) {
      kind = MDIC_ALG_SUFFIX;
      pattern = text + 4;
    } else {
      continue;
    }
    const char* comma = strchr(pattern, ',');
    // For "SUF:ies,y" the comma lies 3 bytes into the pattern, so the pattern is "ies", 3 bytes
    // are removed and the replacement is "y": "ponies" becomes "pony".
    uint32_t pattern_len = (uint32_t)(comma ? (uint64_t)(comma - pattern) : strlen(pattern));
    if (!add_rule(a, text, kind, pattern, pattern_len, comma ? comma + 1 : "")) {
      free_d_string(line);
      free_mdic_alg(a, 0);
      return nullptr;
    }
  }
  free_d_string(line);
  return a;
}

mdic_alg* build_mdic_alg(const char* path) {
  FILE* f = path ? fopen_native(path, "rb") : nullptr;
  if (!f) return nullptr;
  mdic_alg* a = build_from_stream_mdic_alg(f);
  close_file_cookies(f);
  return a;
}

uint32_t compile_mdic_alg(mdic_alg* a) {
  if (!a) return 0;
  at_l13* l = init_at_l13(100);
  d_string* scratch = new_d_string(64);
  if (!l || !scratch) {
    if (l) free_at_l13(l);
    free_d_string(scratch);
    return 0;
  }
  bool ok = true;
  at_dir_13* prefixes = compile_kind(a, l, MDIC_ALG_PREFIX, scratch, &ok);
  at_dir_13* suffixes = ok ? compile_kind(a, l, MDIC_ALG_SUFFIX, scratch, &ok) : nullptr;
  free_at_l13(l);
  free_d_string(scratch);
  // The automata already in a are still untouched here, so after a failure the rules work as
  // before.
  if (!ok) {
    if (prefixes) release_at_dir_13(prefixes, 0);
    return 0;
  }
  if (a->prefixes) release_at_dir_13(a->prefixes, a->prefixes->owner);
  if (a->suffixes) release_at_dir_13(a->suffixes, a->suffixes->owner);
  a->prefixes = prefixes;
  a->suffixes = suffixes;
  // From here on apply_mdic_alg uses the automata, even if both are null because no rule has a
  // pattern; a word then comes out unchanged.
  a->compiled = 1;
  return 1;
}

uint32_t apply_rule_mdic_alg(d_string* out, const char* word, const mdic_alg* a, uint32_t r) {
  uint64_t len = strlen(word);
  const char* pattern = get_d_strings(nullptr, a->patterns, r);
  uint64_t plen = strlen(pattern);
  uint64_t cut = removal_of(a, r);
  // The cut equals the pattern length for rules built from text, but a stored count may differ and
  // must not reach past the word.
  if (cut > len) cut = len;
  uint8_t kind = r < a->kinds->len ? (uint8_t)a->kinds->buf[r] : 0;
  // The length test comes first, because it keeps word + len - plen inside the word. With a
  // minimum root of 3, "SUF:ing" turns "string" (6 bytes) into "str" but leaves "sing" (4 bytes)
  // alone.
  if (kind == MDIC_ALG_SUFFIX && len >= plen + (uint64_t)a->min_suffix_root &&
      memcmp(word + len - plen, pattern, plen) == 0) {
    set_n_d_string(out, word, len - cut);
    append_d_string(out, get_d_strings(nullptr, a->replacements, r));
    return 1;
  }
  if (kind == MDIC_ALG_PREFIX && len >= plen + (uint64_t)a->min_prefix_root && memcmp(word, pattern, plen) == 0) {
    // The replacement goes into out before the rest of word is read, so the two must be different
    // buffers; the cascade ensures this by alternating.
    set_d_string(out, get_d_strings(nullptr, a->replacements, r));
    append_n_d_string(out, word + cut, len - cut);
    return 1;
  }
  set_n_d_string(out, word, len);
  return 0;
}

uint32_t apply_mdic_alg(d_string* out, const char* word, mdic_alg* a, mdic_alg_work* work) {
  if (!out || !a) return 0;
  if (!word) word = "";
  if (a->compiled) {
    if (work && word == out->buf) {  // the output would overwrite its own input
      set_d_string(work->second, word);
      word = work->second->buf;
    }
    return apply_compiled(out, word, a);
  }
  if (!work) return 0;
  // The cascade alternates between the two work buffers; the input may be
  // the output's own buffer, so it is copied first.
  d_string* cur = work->first;
  d_string* next = work->second;
  set_d_string(cur, word);
  uint32_t changed = 0;
  for (uint32_t r = 0; r < a->count; r++) {
    // A rule that did not apply has only copied the word into next. Without a swap, the following
    // rule overwrites that copy.
    if (!apply_rule_mdic_alg(next, cur->buf, a, r)) continue;
    // A rule can apply and yield the same text, as "SUF:s,s" does, so the texts are compared. Once
    // set, changed stays set even if a later rule restores the word.
    if (next->len != cur->len || memcmp(next->buf, cur->buf, cur->len) != 0) changed = 1;
    d_string* t = cur;
    cur = next;
    next = t;
  }
  set_n_d_string(out, cur->buf, cur->len);
  return changed;
}

void free_mdic_alg(mdic_alg* a, int32_t owner) {
  if (!a || a->owner != owner) return;
  // A count of 0, as new_mdic_alg leaves it, is freed at once just like a count of 1.
  if (a->refcount > 1) {
    a->refcount--;
    return;
  }
  free_members(a);
  free_mem(a);
}

mdic_alg_work* new_mdic_alg_work(void) {
  // Zeroed, so the buffers start with owner 0 and count 0, and free_mdic_alg_work(w, 0) frees them
  // on the first call.
  mdic_alg_work* w = (mdic_alg_work*)alloc_zeroed_mem(sizeof(mdic_alg_work));
  if (!w) return nullptr;
  w->first = new_d_string(100);
  w->second = new_d_string(100);
  if (!w->first || !w->second) {
    free_d_string(w->first);
    free_d_string(w->second);
    free_mem(w);
    return nullptr;
  }
  return w;
}

void free_mdic_alg_work(mdic_alg_work* w, int32_t owner) {
  if (!w || w->owner != owner) return;
  if (w->refcount > 1) {
    w->refcount--;
    return;
  }
  free_d_string(w->first);
  free_d_string(w->second);
  free_mem(w);
}
